// The calls on the system that differ between Linux and Windows for files
// and folders: paths as typed, opening, reading, writing, syncing, moves
// that never replace, listing, and holding interrupts off while a bank is
// put in place.
//
// Files are plain descriptors, always in binary: line ends are the text
// reader's and the txt writer's business, the same code on both systems.
//
// Every path and name given to these calls, or returned by them, is UTF-8
// (on Linux: the bytes the file system holds, which are UTF-8 by custom).
// On Windows this unit alone converts: it calls the wide form of every file
// and folder call, and gives it an absolute path in the \\?\ form, so that
// a folder deeper than 260 characters works too.
//
// sys/posix.cc and sys/win32.cc each implement all of the sys unit: this
// header, sys_console.h and sys_studio.h; the build picks one. They are the
// only code that knows which of the two systems it runs on.
#ifndef FXBANK_SYS_FILES_H_
#define FXBANK_SYS_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// The character between a folder and a name in it: '/' or '\'.
extern const char separator;

// True if c separates the folders of a path that a user typed.
bool is_separator(char c);

// True where the system's file names match whatever the letter case of
// A to Z (Windows).
extern const bool names_ignore_case;

// The length of the folder part of a path as typed, up to and including
// its last separator, and on Windows a drive's colon ("C:MIX.cfg" is
// MIX.cfg in the working folder of drive C): 0 if it names a file in the
// working folder.
std::size_t folder_part(const std::string& path);

// The line end of the system's text files: "\n" or "\r\n".
extern const char* const line_end;

// True where a CR LF in a text file stands for one line end (Windows).
extern const bool folds_crlf;

// True where bytes from a file that are not UTF-8 stand for text in the
// ANSI code page (Windows); elsewhere a file's bytes are names as they are.
extern const bool reads_ansi;

// Bytes read from a file (a config's bank name, a txt line) as the UTF-8
// text that names and texts use. On Windows: the bytes themselves where
// they are UTF-8, otherwise their characters in code_page, 0 meaning the
// system's ANSI code page (what older Notepad's "ANSI" writes). Elsewhere:
// the bytes unchanged.
std::string as_utf8(const std::string& bytes, unsigned code_page = 0);

enum class OpenFile { opened, missing, no_descriptor, not_a_file, failed };

// Opens path for reading, whatever it is, waiting as opening a FIFO does.
// no_descriptor where the process or the system has no descriptor left
// for it; fd is set when opened.
OpenFile open_read(const std::string& path, int& fd);

// Opens path for reading, never waiting on what it opens (O_NONBLOCK on
// Linux), and reads nothing: what it is, a regular file or not, is told
// by reading it with read_at and, where that leaves it open, is_regular.
// not_a_file only where the open itself tells (Windows: a device or a
// pipe); no_descriptor as for open_read. fd is set when opened.
OpenFile open_file(const std::string& path, int& fd);

// Reads up to cap bytes of fd, opened by open_file, from offset at, which
// is the count read from it so far: the count, 0 at the end of the file,
// -1 on error. It never waits, and it fails on a FIFO and a folder (on
// Linux a read at an offset, which a FIFO refuses at once, whether or not
// anything waits in it, so that no bytes of one are ever taken for a
// file's).
long read_at(int fd, char* dst, std::size_t cap, std::uint64_t at);

// True if fd is open on a regular file: one call, for what a read leaves
// open (nothing at all, or as many bytes as were asked for).
bool is_regular(int fd);

enum class Create { made, taken, no_descriptor, failed };

// Creates path for writing, failing if anything at all is there already (a
// link included, which is never followed). -1 on failure, with result
// taken where the name is in use, no_descriptor where the process or the
// system has no descriptor left for it, failed otherwise; made on success.
int create_new(const std::string& path, Create& result);

// Reads up to cap bytes: the count, 0 at the end of the file, -1 on error.
long read(int fd, char* dst, std::size_t cap);

// Writes up to n bytes: the count written, or -1 on error.
long write(int fd, const char* src, std::size_t n);

// Makes what was written to fd durable on the disk.
bool sync(int fd);

// Closes fd; false if the close reported an error.
bool close(int fd);

enum class MakeFolder { made, exists, failed };

// Creates the folder path, one level. exists if anything at all is already
// under that name.
MakeFolder make_folder(const std::string& path);

enum class SyncFolder { done, cannot_open, no_descriptor, failed };

// Makes the names in the folder path durable on the disk: cannot_open if
// the folder cannot be opened for it (as when it cannot be read),
// no_descriptor where the process or the system has none left, failed
// if the sync fails. Always done on Windows, whose moves write through
// instead.
SyncFolder sync_folder(const std::string& path);

// True if anything at all is at path: a file of any kind, a folder or a
// link, readable or not, even a link that leads nowhere.
bool exists(const std::string& path);

// True if path is a folder, or a link to one.
bool is_folder(const std::string& path);

// True if path is a regular file, or a link to one; never a folder, FIFO
// or device.
bool is_file(const std::string& path);

enum class Move { done, taken, failed, unsupported };

// Moves the file from to the name to, which it never replaces: taken if
// anything is at to. unsupported where the file system can make no move
// that never replaces (FAT through FUSE): nothing was moved.
Move move_new(const std::string& from, const std::string& to);

// Removes the file at path, if it can.
void remove(const std::string& path);

// Removes the folder at path if it is empty, and never what a link there
// leads to.
void remove_folder(const std::string& path);

// The names in the folder path, "." and ".." left out; false if it cannot
// be read.
bool list_folder(const std::string& path, std::vector<std::string>& names);

// The names in the folder path that are folders, or links to folders;
// false if it cannot be read.
bool list_subfolders(const std::string& path, std::vector<std::string>& names);

// As list_subfolders, with no_descriptor set where the folder could not be
// opened because the process or the system had no descriptor left.
bool list_subfolders(const std::string& path, std::vector<std::string>& names, bool& no_descriptor);

// While one lives, interrupts (Ctrl-C, a terminal that closes, a polite
// kill) are held off, so that what is being put in place is finished or
// undone; then they are given back as they were. On Linux one that came
// meanwhile is delivered then, to this thread; on Windows Ctrl-C and
// Ctrl-Break are dropped, and a closing console waits for the hold to end.
// In fxbank-studio, which waits for its interrupts itself (studio.h), a hold
// changes nothing: its stop decides what is finished or given up.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the system's record of the signals held before
};

// True if path itself is a symbolic link, or on Windows any reparse point
// (a junction too), whether or not it leads anywhere; false if nothing is
// there. The link is never followed.
bool is_link(const std::string& path);

// A folder that files are made, moved, removed and synced in. One made by
// default is no folder held: the names given are paths, reached as typed,
// links and all. One opened with open() is that very folder, reached
// without a link, whatever is renamed or linked under its name meanwhile:
// the names given are names in it. On Linux it is a descriptor and the
// calls are made relative to it; on Windows a handle that keeps the folder
// from being moved or removed while it is open, and the calls are made by
// path.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  enum class Open { opened, link, no_descriptor, failed };

  // Holds the folder path, which must be a folder itself: link if a link
  // (or any reparse point) is there, or anything but the folder found under
  // that name a moment before; no_descriptor where the process or the
  // system has no descriptor left for it; failed if it cannot be opened. Where a file
  // that is no folder is there, it is opened, holding nothing, and every
  // file made in it fails, as it would under that path.
  Open open(const std::string& path);

  // As create_new, move_new and remove, for names in this folder.
  int create_new(const std::string& name, Create& result) const;
  Move move_new(const std::string& from, const std::string& to) const;
  void remove(const std::string& name) const;

  // As sync_folder, on the folder held; done where none is held.
  SyncFolder sync() const;

 private:
  long long handle_ = -1;  // -2: no folder, where nothing can be made
  std::string prefix_;     // Windows: the folder's path and a separator
};

}  // namespace sys

#endif  // FXBANK_SYS_FILES_H_
