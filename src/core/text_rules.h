// Text files read the same way on every system: their bytes, with the
// byte-order marks and the line ends that editors write handled here
// rather than by the C runtime.
#ifndef FXBANK_CORE_TEXT_RULES_H_
#define FXBANK_CORE_TEXT_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/byte_reader.h"

// The whitespace that separates the words of a config file and of a txt
// line: that of the C locale, whatever locale the system runs in.
inline bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// c with A to Z as a to z and every other byte as it is, whatever the
// locale: the one letter-case folding of names, extensions and headers.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True if a and b hold the same bytes once ascii_lower folds each.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The length of the control character that starts at s[i] (i within s):
// 1 for a C0 control or DEL, 2 for a C1 control in UTF-8 (C2 80 to C2 9F),
// 0 where none starts.
inline std::size_t control_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  const bool c1 =
      c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80;
  return c1 ? 2 : 0;
}

enum class Encoding { utf8, utf16 };

// Looks at the start of a text. utf16 if its first two bytes are a UTF-16
// byte-order mark (FF FE or FE FF); otherwise a UTF-8 byte-order mark
// there is skipped and every other byte is left to be read.
Encoding read_text_start(ByteReader& in);

// No bound on the length of a line.
constexpr std::size_t any_length = static_cast<std::size_t>(-1);

enum class Line { ok, end, too_long };

// Reads the next line of in into line, which then ends in exactly one
// newline: the line's own, or one added where the data ends without it.
// With fold_crlf a CR LF ending counts as one newline; any other CR is an
// ordinary byte. too_long if the line holds more than max bytes before its
// line end, a CR right before the newline not counted whether it is kept
// or folded (line is then partly read); end if the data had ended already.
// Never holds more than max + 2 bytes of a line.
Line read_line(ByteReader& in, std::string& line, std::size_t max, bool fold_crlf);

// The length of the well-formed UTF-8 sequence that starts at s[i] (i
// within s), or 0 if none does.
std::size_t utf8_sequence(std::string_view s, std::size_t i);

// True if s is well-formed UTF-8: no stray or missing continuation byte,
// no overlong form, no surrogate and nothing above U+10FFFF.
bool is_utf8(std::string_view s);

// The characters of a name: its code points where its bytes are UTF-8,
// otherwise its bytes, each one character.
std::size_t characters(const std::string& s);

// s with spaces after it up to width characters (as characters() counts
// them); s itself if it has that many already. Characters, not screen
// columns: a wide (CJK) character counts one.
std::string padded(const std::string& s, std::size_t width);

// s cut after its first most characters (as characters() counts them),
// with an ellipsis (U+2026) in place of the rest; s itself if it has no
// more. Never cuts inside a character of UTF-8.
std::string cut_after(const std::string& s, std::size_t most);

#endif  // FXBANK_CORE_TEXT_RULES_H_
