// What the programs print on the console: error texts, and the names and
// paths that they show in their texts.
#ifndef FXBANK_CONSOLE_H_
#define FXBANK_CONSOLE_H_

#include <cstddef>
#include <string>
#include <vector>

// Sets the process up for a run on the console: a write to a closed pipe,
// or past a file-size limit, fails like any other write instead of ending
// the run.
void start_console();

// The program's arguments, its own name first, as UTF-8 on every system.
std::vector<std::string> command_line(int argc, char** argv);

// Every text of the programs goes out through these, as sys::write_text
// writes it: on a console in its characters whatever the console's code
// page, into a file or pipe as UTF-8 (on Linux as the bytes they are).
// What went to standard output before an error is flushed first, so that
// the two streams keep their order when both go to one file. A failure to
// print is not reported: there is nowhere left to report it.
void print_out(const std::string& text);
void print_err(const std::string& text);

// name as shown() shows it, with spaces after it up to width characters.
std::string shown_padded(const std::string& name, std::size_t width);

// Hands what print_out wrote so far to the reader of standard output.
void flush_out();

// The same, from a printf format, so that the compiler checks every format
// against its values.
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
void printf_out(const char* format, ...);  // NOLINT(cert-dcl50-cpp)

// Prints one error text on standard error, as print_err does, and gives the
// exit status of a failed run.
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
int fail(const char* format, ...);  // NOLINT(cert-dcl50-cpp)

// A name or path from a file or the command line, as a text may show it.
// Every text shows such names through this, and only through this. Bytes
// from a file are first taken as sys::as_utf8 reads them (on Windows a
// name that is not UTF-8 shows its characters in the ANSI code page); then
// every control character becomes '?'.
std::string shown(const std::string& name);

// True if a program should wait for a key before it ends, so that its
// window stays to be read: when it is the only process on its console (it
// was started from Explorer, which closes that console with it) and its
// output goes to that console.
bool keeps_window_open(unsigned console_processes, bool output_is_console);

// Where keeps_window_open says so, asks for a key and waits for it.
void hold_own_window();

#endif  // FXBANK_CONSOLE_H_
