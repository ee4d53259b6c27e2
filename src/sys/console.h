// The calls on the system that differ between Linux and Windows for the
// console programs: the command line (as UTF-8; on Windows from UTF-16),
// the shell's words, the texts written to standard output and standard
// error, and the window of a program started from Explorer.
//
// sys/posix.cc and sys/win32.cc each implement all of the sys unit: this
// header, sys_files.h and sys_studio.h; the build picks one. They are the
// only code that knows which of the two systems it runs on.
#ifndef FXBANK_SYS_CONSOLE_H_
#define FXBANK_SYS_CONSOLE_H_

#include <cstdarg>
#include <string>
#include <vector>

namespace sys {

// The argument that asks a program for its help besides --help: "/?" on
// Windows; nullptr elsewhere.
extern const char* const help_switch;

// The command, as typed in the system's shell, that renames the file from
// to the name to in the same folder: "ren" or "mv", each name quoted
// where that shell needs it.
std::string rename_command(const std::string& from, const std::string& to);

// The program's arguments, argv[0] first, as UTF-8: on Windows from the
// UTF-16 command line, elsewhere argv itself.
std::vector<std::string> arguments(int argc, char** argv);

enum class Stream { out, err };

// Writes text (UTF-8, "\n" line ends) to standard output or standard error.
// Standard output is flushed before standard error is written, so that the
// two keep their order in one file. On Windows a console gets the text
// through the console's wide call, whatever its code page; a file or pipe
// gets UTF-8 with CR LF line ends and no byte-order mark. Elsewhere the
// bytes go out as they are. A failure to write is not reported: there is
// nowhere left to report it.
void write_text(Stream stream, const std::string& text);

// The same for what vprintf makes of format and args (on Linux through the
// C library's own buffer, with no copy of its own).
void write_format(Stream stream, const char* format, va_list args);

// Sets up the process for a run: a write to a closed pipe, or past a
// file-size limit, fails like any other write instead of ending the run.
void start_run();

enum class Output { written, failed, reader_gone };

// Hands everything written to standard output so far to its reader and
// says how all of it went: failed if any of it could not be written;
// reader_gone if the reader had closed its pipe (as `| head` leaves it),
// which is no failure of the run. On Linux from the C library's buffer and
// the pipe itself; on Windows from what write_text met.
Output end_output();

// On Windows, when the program has a console window of its own (started
// from Explorer rather than from a command prompt), the number of
// processes attached to it is 1. Here: that count, and whether standard
// output goes to that console. Elsewhere: 0 and false.
unsigned console_processes();
bool output_is_console();

// Waits until a key is pressed on the console.
void wait_for_key();

}  // namespace sys

#endif  // FXBANK_SYS_CONSOLE_H_
