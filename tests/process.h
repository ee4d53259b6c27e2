// Starting the program under test in a working directory of its own, with
// its output captured into files, for the end-to-end and race tests.
#ifndef FXBANK_TESTS_PROCESS_H_
#define FXBANK_TESTS_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The program under test, set from the test binary's arguments.
struct Target {
  std::string program;                // absolute path
  std::string list_program;           // fxbank-list, absolute path; may be empty
  std::vector<std::string> launcher;  // words before it, such as an emulator
  bool windows = false;               // built for Windows: '\' and CR LF
};
extern Target target;

// Reads --fxbank=PATH, --fxbank-list=PATH, --launcher="CMD ..." and
// --target=linux|windows.
// False, with a message, on anything else or without --fxbank.
bool parse_target(int argc, char** argv);

struct Launch {
  std::filesystem::path dir;  // the working directory
  std::vector<std::string> args;
  std::vector<std::string> wrapper;  // words before the launcher, such as strace
  bool list = false;                 // run fxbank-list rather than fxbank
  rlim_t file_size_limit = RLIM_INFINITY;
  bool die_of_file_size = false;  // keep SIGXFSZ, which kills at the limit
  bool one_file = false;          // standard error goes to the output file too
  bool broken_pipe = false;       // standard output is a pipe that no one reads
  // Standard input, output and error are a terminal (a pseudo-terminal,
  // whose output is read into the output file), as in a console window.
  bool terminal = false;
  std::string typed;  // with terminal: typed on it every tenth of a second while the program runs
  // If set, the child waits until every writer of the pipe gate has closed
  // it; gate_writer is its write end, which the child closes for itself.
  int gate = -1;
  int gate_writer = -1;
};

struct Child {
  pid_t pid = -1;
  std::filesystem::path out, err;
  int terminal = -1;  // the pseudo-terminal's master, read while the child runs
  std::string typed;
};

struct Result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// Starts the program as launch says; output goes to files beside the dir.
Child start(const Launch& launch);

// Waits for child (killing it after two minutes) and collects its output.
Result finish(Child& child);

inline Result run(const Launch& launch) {
  Child c = start(launch);
  return finish(c);
}

// The whole contents of a file, or empty if it cannot be read.
std::string read_file(const std::filesystem::path& path);

// err without the lines that strace writes of its own on the same stream
// (they start "strace: ").
std::string without_strace_lines(const std::string& err);

#endif  // FXBANK_TESTS_PROCESS_H_
