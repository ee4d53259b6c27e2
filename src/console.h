// What the programs print on the console: error texts, and the names and
// paths that they show in their texts.
#ifndef FXBANK_CONSOLE_H_
#define FXBANK_CONSOLE_H_

#include <string>
#include <vector>

// Sets the process up for a run on the console: a write to a closed pipe,
// or past a file-size limit, fails like any other write instead of ending
// the run.
void start_console();

// Prints one error text on standard error and gives the exit status of a
// failed run. What went to standard output before is flushed first, so that
// the two streams keep their order when both go to one file. A failure to
// print is not reported: there is nowhere left to report it. It takes a
// printf format, so that the compiler checks every format against its values.
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
int fail(const char* format, ...);  // NOLINT(cert-dcl50-cpp)

// The text of a printf format and its values, of any length.
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
std::string format_text(const char* format, ...);  // NOLINT(cert-dcl50-cpp)

// A name or path from a file or the command line, as a text may show it.
// Every text shows such names through this, and only through this.
std::string shown(const std::string& name);

// True if a program should wait for a key before it ends, so that its
// window stays to be read: when it is the only process on its console (it
// was started from Explorer, which closes that console with it) and its
// output goes to that console.
bool keeps_window_open(unsigned console_processes, bool output_is_console);

// Where keeps_window_open says so, asks for a key and waits for it.
void hold_own_window();

// What a command line asks for. The options may stand anywhere before a
// "--", which ends them; the first of them decides. An argument that
// begins with '-' and is more than "-" is an option, known or not.
struct CommandLine {
  enum Ask { run, help, version, bad_option };
  Ask ask = run;
  std::string bad;                    // with bad_option: the argument, as given
  std::vector<std::string> operands;  // with run: the other arguments, in order
};

// Reads the arguments after the program's name: -h, --help (and /? on
// Windows) ask for help, --version for the version.
CommandLine read_command_line(int argc, const char* const* argv);

// The exit status of a run whose command line is wrong.
constexpr int usage_status = 2;

// "PROGRAM VERSION", then the copyright and the licence, each line ending
// in a newline.
std::string version_text(const char* program);

// The two lines that refuse arg, an option that program does not know,
// each ending in a newline: they name it and point to --help.
std::string bad_option_text(const char* program, const std::string& arg);

// text with every '/' as the system's folder separator, for texts of the
// program's own that show paths.
std::string with_separators(std::string text);

#endif  // FXBANK_CONSOLE_H_
