// How a text shows what comes from outside: names and paths from files and
// the command line never reach a terminal raw, and texts are formatted
// whole, whatever their length.
#ifndef FXBANK_CORE_SHOWN_TEXT_H_
#define FXBANK_CORE_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

// The text of a printf format and its values, of any length.
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
std::string
format_text(const char* format, ...);  // NOLINT(cert-dcl50-cpp)

// A name or path from a file or the command line, as a text may show it.
// Every text shows such names through this, and only through this. Bytes
// from a file are first taken as sys::as_utf8 reads them (on Windows a
// name that is not UTF-8 shows its characters in the ANSI code page); then
// every control character becomes '?'.
std::string shown(const std::string& name);

// Appends name to out as shown() shows it, with no copy of its own where
// name needs no change: for texts that show many names.
void append_shown(std::string& out, std::string_view name);

// name as shown() shows it, with spaces after it up to width characters.
std::string shown_padded(const std::string& name, std::size_t width);

// text with every '/' as the system's folder separator, for texts of the
// program's own that show paths.
std::string with_separators(std::string text);

#endif  // FXBANK_CORE_SHOWN_TEXT_H_
