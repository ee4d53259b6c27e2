// The calls on the system that differ between Linux and Windows for
// fxbank-studio's process, the local server: random bytes for its token,
// its port, its memory, the full path it shows, the legacy code page of
// text that is not UTF-8, waiting for an interrupt, the user's browser,
// the cheap tests of change of the banks folder, its limit of descriptors
// and the connections it accepts.
//
// sys/posix_studio.cc and sys/win32_studio.cc implement this header, for
// fxbank-studio alone; the build picks one. With sys/posix.cc and
// sys/win32.cc, which implement files.h and console.h for every program,
// they are the only code that knows which of the two systems it runs on.
#ifndef FXBANK_SYS_STUDIO_H_
#define FXBANK_SYS_STUDIO_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sys {

// Keeps what the server's threads free from being held apart for each
// thread: on glibc, whose malloc keeps an arena of memory per thread, two
// arenas at most, and blocks of 1 MiB or more given back once freed. Called at the start, before
// any thread. Elsewhere nothing.
void share_memory_among_threads();

// Fills dst with n bytes from the system's generator of random numbers
// (getrandom, BCryptGenRandom); false if it cannot.
bool random_bytes(unsigned char* dst, std::size_t n);

// The absolute form of the folder path (empty: the working folder), or
// path itself if it cannot be had.
std::string full_path(const std::string& path);

// Text of the system's 8-bit code page as UTF-8: the ANSI code page on
// Windows, cp1252 elsewhere. For text that is not valid UTF-8.
std::string legacy_to_utf8(const std::string& bytes);

// Sets up a listening socket (a descriptor, or a Windows SOCKET) so that no
// other socket can take its port beside it: a second server on the same
// port fails to bind instead of sharing the connections.
void own_port(std::uintptr_t socket);

// Holds the interrupts (Ctrl-C, a closing terminal or console window, a
// polite kill) for wait_for_interrupt to take in turn. Called before any
// thread starts, so that every thread holds them.
void catch_interrupts();

// Waits until an interrupt comes. On Windows, when the console window
// closes, the system ends the process a few seconds after the interrupt
// at most: the caller must finish by then.
void wait_for_interrupt();

// Opens address in the user's default browser and waits for the opener:
// true if it says that it did. On Linux the address, which may hold a
// secret, never goes on a command line, which any local user can read: a
// file of the user's own (mode 0600, in the runtime folder) named after
// tag sends the browser on, and xdg-open's output goes nowhere. On Windows
// ShellExecuteW is given the address.
bool open_browser(const std::string& address, const std::string& tag);

// Removes what open_browser left for tag.
void forget_browser(const std::string& tag);

// The modification time (in the system's own units) and size of what is at
// path, following links, and whether path itself is a link (a symbolic
// link, or a file of more than one hard link; on Windows any reparse
// point, a junction too), whose changes a watch on its folder does not
// see: false, with both 0, when nothing is there or the link leads
// nowhere. One system call where path is no symbolic link, for a cheap
// test of change.
bool stamp_of(const std::string& path, std::uint64_t& time, std::uint64_t& size, bool& link);

// Where a watch saw its changes, so that a caller looks again only there.
struct WatchNews {
  // Where is not known: the watch was lost or set up afresh, the folder's
  // own attributes changed, or the system names nothing (Windows).
  bool everywhere = false;
  // Entries were made, removed or renamed in the folder itself.
  bool entries = false;
  // The names in the folder on whose entry, or in which (for a folder),
  // something changed; in no order, a name maybe more than once, and maybe
  // no longer there.
  std::vector<std::string> names;
};

// A watch on a folder and the folders in it, asked without waiting: the
// system's own notices (inotify on Linux, change notifications on
// Windows), so that a folder at rest costs one read of them to watch.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& path);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // True if anything in the folder or in a folder in it was made,
  // removed, renamed or written since the last call. A watch that is lost
  // (Linux: the queue of notices overflowed, a folder's watch was refused
  // at the system's limit, the folder itself was moved or removed;
  // Windows: a folder was made, removed or renamed beside the folder, or
  // a notification failed) is set up afresh on the folder at its path,
  // and the call says true; so does every call while it cannot be set
  // up. The caller looks at the folder after the call, never before it,
  // so that nothing made meanwhile is missed. Nothing is followed into a
  // link that is made later, nor into the file that a link names: what a
  // link leads to is the caller's to look at.
  bool changed();
  // The same, and where, in news.
  bool changed(WatchNews& news);

 private:
  // Sets up the watch; it stays lost if it cannot.
  void watch();
  void unwatch();
  // Each system uses the fields of its own.
  [[maybe_unused]] std::string path_;
  [[maybe_unused]] std::intptr_t handle_ = -1;  // Linux: the inotify descriptor
  [[maybe_unused]] int root_ = -1;              // Linux: the folder's own watch
  [[maybe_unused]] void* notice_ = nullptr;     // Windows: the folder's change notification
  [[maybe_unused]] void* beside_ = nullptr;     // Windows: its parent's, of folders' names
  [[maybe_unused]] bool pending_ = false;       // Linux: a change to tell at the next call
  // Linux: the names of each watch of a folder in the folder (one folder
  // can have several names, through links), and the folders whose change
  // is told at the next call.
  [[maybe_unused]] std::map<int, std::vector<std::string>> names_;
  [[maybe_unused]] std::vector<std::string> pending_names_;
};

// Raises the process's soft limit of open descriptors to its hard limit,
// for the connections that the studio holds: the number of descriptors it
// may then hold open, 0 where the system sets no such limit (Windows, whose
// sockets are handles that no per-process table bounds). A program that
// open_browser starts has the limit that the process began with.
std::size_t raise_descriptor_limit();

// What accept_connection found on a listening socket.
enum class Accepted {
  connection,          // a connection, in the socket given
  nothing,             // none after all (it was reset, or the call was interrupted)
  out_of_descriptors,  // the process or the system can hold no more
  broken,              // the listening socket is closed or shut down
};

// Takes the next connection that waits on the listening socket, as a
// socket that no child process inherits; the caller has seen it readable.
Accepted accept_connection(std::uintptr_t listener, std::uintptr_t& connection);

}  // namespace sys

#endif  // FXBANK_SYS_STUDIO_H_
