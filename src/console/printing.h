// What the programs print on the console, and how a run on the console
// starts and ends.
#ifndef FXBANK_CONSOLE_PRINTING_H_
#define FXBANK_CONSOLE_PRINTING_H_

#include <string>

// Sets the process up for a run on the console: a write to a closed pipe,
// or past a file-size limit, fails like any other write instead of ending
// the run.
void start_console();

// Every text of the programs goes out through these, as sys::write_text
// writes it: on a console in its characters whatever the console's code
// page, into a file or pipe as UTF-8 (on Linux as the bytes they are).
// What went to standard output before an error is flushed first, so that
// the two streams keep their order when both go to one file. A failure to
// print is not reported: there is nowhere left to report it.
void print_out(const std::string& text);
void print_err(const std::string& text);

// Hands what print_out wrote so far to the reader of standard output.
void flush_out();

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

// True if a program should wait for a key before it ends, so that its
// window stays to be read: when it is the only process on its console (it
// was started from Explorer, which closes that console with it) and its
// output goes to that console.
bool keeps_window_open(unsigned console_processes, bool output_is_console);

// Where keeps_window_open says so, asks for a key and waits for it.
void hold_own_window();

#endif  // FXBANK_CONSOLE_PRINTING_H_
