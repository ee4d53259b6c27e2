// The command line of the programs: its arguments, the options that every
// program knows and each program's own, and the texts that answer it.
#ifndef FXBANK_CONSOLE_COMMAND_LINE_H_
#define FXBANK_CONSOLE_COMMAND_LINE_H_

#include <string>
#include <utility>
#include <vector>

// The program's arguments, its own name first, as UTF-8 on every system.
std::vector<std::string> command_line(int argc, char** argv);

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

#endif  // FXBANK_CONSOLE_COMMAND_LINE_H_
