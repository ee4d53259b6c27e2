// What the programs print on the console: error texts, and the names and
// paths that they show in their texts.
#ifndef FXBANK_CONSOLE_H_
#define FXBANK_CONSOLE_H_

#include <string>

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

#endif  // FXBANK_CONSOLE_H_
