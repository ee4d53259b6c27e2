// What the programs print on the console: error texts, and the names and
// paths that they show in their texts.
#ifndef FXBANK_CONSOLE_PRINTING_H_
#define FXBANK_CONSOLE_PRINTING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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

// Ends a run whose exit status is status: hands standard output to its
// reader and, if any of it could not be written, prints text on standard
// error and gives 1. A reader that has gone (a closed pipe, as `| head`
// leaves) is no failure: the status stays as it was.
int finish_output(int status, const char* text);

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

// True if a program should wait for a key before it ends, so that its
// window stays to be read: when it is the only process on its console (it
// was started from Explorer, which closes that console with it) and its
// output goes to that console.
bool keeps_window_open(unsigned console_processes, bool output_is_console);

// Where keeps_window_open says so, asks for a key and waits for it.
void hold_own_window();

// An option of a program's own, besides those that every program knows:
// a switch, or one that takes a value, given as "--port N" or "--port=N".
struct ProgramOption {
  const char* name;  // as typed, "--port"
  bool takes_value;
};

// What a command line asks for. The options may stand anywhere before a
// "--", which ends them; the first of -h, --help, --version, an unknown
// option and an option without its value decides. An argument that begins
// with '-' and is more than "-" is an option, known or not, unless it is
// the value of the option before it, which takes the next argument whole.
struct CommandLine {
  enum Ask { run, help, version, bad_option, missing_value };
  Ask ask = run;
  std::string bad;  // with bad_option: the argument as given; missing_value: the option
  // With run: the program's own options given, each with its value (empty
  // for a switch), in order.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;  // with run: the other arguments, in order
};

// Reads the arguments after the program's name: -h, --help (and /? on
// Windows) ask for help, --version for the version; own lists the
// program's own options.
CommandLine read_command_line(const std::vector<std::string>& args,
                              const std::vector<ProgramOption>& own = {});

// The exit status of a run whose command line is wrong.
constexpr int usage_status = 2;

// "PROGRAM VERSION", then the copyright and the licence, each line ending
// in a newline.
std::string version_text(const char* program);

// The two lines that refuse arg, an option that program does not know,
// each ending in a newline: they name it and point to --help.
std::string bad_option_text(const char* program, const std::string& arg);

// The line that points to program's --help, after a text that refuses its
// command line.
std::string help_hint(const char* program);

// text with every '/' as the system's folder separator, for texts of the
// program's own that show paths.
std::string with_separators(std::string text);

#endif  // FXBANK_CONSOLE_PRINTING_H_
