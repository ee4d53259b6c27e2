// The system calls of Linux and other POSIX systems.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // renameat2, where the C library has it
#endif
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "sys/console.h"
#include "sys/files.h"
#include "sys/posix_signals.h"

namespace sys {

const char separator = '/';
const char* const line_end = "\n";
const bool folds_crlf = false;

bool is_separator(char c) { return c == '/'; }

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::size_t folder_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

const bool reads_ansi = false;

std::string as_utf8(const std::string& bytes, unsigned /*code_page*/) { return bytes; }

void write_text(Stream stream, const std::string& text) {
  if (stream == Stream::err) {
    (void)std::fflush(stdout);
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
  } else {
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

void write_format(Stream stream, const char* format, va_list args) {
  if (stream == Stream::err) {
    (void)std::fflush(stdout);
    (void)std::vfprintf(stderr, format, args);
  } else {
    (void)std::vfprintf(stdout, format, args);
  }
}

const bool names_ignore_case = false;
const char* const help_switch = nullptr;

namespace {

// A word as the shell reads it back: as it is if it holds nothing the
// shell treats specially, else in single quotes.
std::string quoted(const std::string& word) {
  bool plain = !word.empty();
  for (const char c : word) {
    const auto b = static_cast<unsigned char>(c);
    plain = plain && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                      b >= 0x80 || (b != 0 && std::strchr("._+-,@%^", b) != nullptr));
  }
  if (plain) return word;
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string rename_command(const std::string& from, const std::string& to) {
  return "mv " + quoted(from) + " " + quoted(to);
}

namespace {

// What a failed open met: no descriptor left, in the process or in the
// system, nothing there, or anything else.
OpenFile open_failure() {
  if (errno == EMFILE || errno == ENFILE) return OpenFile::no_descriptor;
  return errno == ENOENT ? OpenFile::missing : OpenFile::failed;
}

OpenFile open_with(const std::string& path, int flags, int& fd) {
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? OpenFile::opened : open_failure();
}

}  // namespace

OpenFile open_read(const std::string& path, int& fd) { return open_with(path, O_RDONLY, fd); }

// O_NONBLOCK: opening a FIFO with no writer would wait for one.
OpenFile open_file(const std::string& path, int& fd) {
  return open_with(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, fd);
}

// pread fails on a FIFO (ESPIPE) and a folder (EISDIR) at once.
long read_at(int fd, char* dst, std::size_t cap, std::uint64_t at) {
  ssize_t n;
  do {
    n = ::pread(fd, dst, cap, static_cast<off_t>(at));
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool is_regular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

int create_at(int dir, const std::string& path, Create& result) {
  // O_EXCL never follows a link: one at path is a name in use like any other.
  const int fd = ::openat(dir, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    result = Create::made;
  } else if (errno == EEXIST) {
    result = Create::taken;
  } else {
    result = errno == EMFILE || errno == ENFILE ? Create::no_descriptor : Create::failed;
  }
  return fd;
}

// Where the system cannot rename without replacing, or the file system
// refuses to, a hard link and an unlink do the same and fail the same way.
// A file system that has no hard links either (FAT through FUSE says EPERM)
// can make neither move.
Move move_at(int dir, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return Move::done;
  if (errno == EEXIST) return Move::taken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Move::failed;
#endif
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) {
    if (errno == EEXIST) return Move::taken;
    return errno == EPERM || errno == ENOSYS || errno == ENOTSUP ? Move::unsupported : Move::failed;
  }
  ::unlinkat(dir, from.c_str(), 0);
  return Move::done;
}

int at(long long handle) { return handle < 0 ? AT_FDCWD : static_cast<int>(handle); }

}  // namespace

int create_new(const std::string& path, Create& result) {
  return create_at(AT_FDCWD, path, result);
}

long read(int fd, char* dst, std::size_t cap) {
  ssize_t n;
  do {
    n = ::read(fd, dst, cap);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long write(int fd, const char* src, std::size_t n) {
  ssize_t w;
  do {
    w = ::write(fd, src, n);
  } while (w < 0 && errno == EINTR);
  return static_cast<long>(w);
}

bool sync(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// A close that is interrupted has still closed the descriptor on Linux, so
// it is not repeated.
bool close(int fd) { return ::close(fd) == 0; }

MakeFolder make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return MakeFolder::made;
  return errno == EEXIST ? MakeFolder::exists : MakeFolder::failed;
}

SyncFolder sync_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == EMFILE || errno == ENFILE ? SyncFolder::no_descriptor : SyncFolder::cannot_open;
  }
  const bool synced = sync(fd);
  return close(fd) && synced ? SyncFolder::done : SyncFolder::failed;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Move move_new(const std::string& from, const std::string& to) {
  return move_at(AT_FDCWD, from, to);
}

void remove(const std::string& path) { ::unlink(path.c_str()); }

void remove_folder(const std::string& path) { ::rmdir(path.c_str()); }

Folder::~Folder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Folder::Open Folder::open(const std::string& path) {
  // Nothing there, right after the folder was made or found, means that
  // it was moved away meanwhile, as when it is swapped for a link.
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? Open::link : Open::failed;
  if (S_ISLNK(named.st_mode)) return Open::link;
  if (!S_ISDIR(named.st_mode)) {
    handle_ = -2;
    return Open::opened;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // What is there now is a link, or something else than the folder that
  // was under the name a moment before: it was swapped meanwhile.
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) return Open::no_descriptor;
    return errno == ELOOP || errno == ENOTDIR || errno == ENOENT ? Open::link : Open::failed;
  }
  struct stat held;
  if (::fstat(fd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(fd);
    return Open::link;
  }
  handle_ = fd;
  return Open::opened;
}

int Folder::create_new(const std::string& name, Create& result) const {
  result = Create::failed;
  return handle_ == -2 ? -1 : create_at(at(handle_), name, result);
}

Move Folder::move_new(const std::string& from, const std::string& to) const {
  return handle_ == -2 ? Move::failed : move_at(at(handle_), from, to);
}

void Folder::remove(const std::string& name) const {
  if (handle_ != -2) ::unlinkat(at(handle_), name.c_str(), 0);
}

SyncFolder Folder::sync() const {
  if (handle_ < 0) return SyncFolder::done;
  return sys::sync(static_cast<int>(handle_)) ? SyncFolder::done : SyncFolder::failed;
}

namespace {

enum class Entries { all, folders };

// The one walk of a folder: the names in path, "." and ".." left out, of
// every entry or only of the folders and links to folders; false if it
// cannot be read.
bool list_entries(const std::string& path, Entries which, std::vector<std::string>& names,
                  bool& no_descriptor) {
  DIR* dir = ::opendir(path.c_str());
  no_descriptor = dir == nullptr && (errno == EMFILE || errno == ENFILE);
  if (dir == nullptr) return false;
  names.clear();
  errno = 0;
  // readdir_r is deprecated, and one thread reads the folder.
  // cppcheck-suppress readdirCalled
  for (const dirent* e = ::readdir(dir); e != nullptr; e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The listing says what most names are; links, and file systems that
    // do not say, need a look of their own.
    bool taken = which == Entries::all || e->d_type == DT_DIR;
    if (!taken && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)) {
      struct stat st;
      taken = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (taken) names.emplace_back(e->d_name);
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(dir);
  return ok;
}

}  // namespace

bool list_folder(const std::string& path, std::vector<std::string>& names) {
  bool no_descriptor = false;
  return list_entries(path, Entries::all, names, no_descriptor);
}

bool list_subfolders(const std::string& path, std::vector<std::string>& names) {
  bool no_descriptor = false;
  return list_entries(path, Entries::folders, names, no_descriptor);
}

bool list_subfolders(const std::string& path, std::vector<std::string>& names,
                     bool& no_descriptor) {
  return list_entries(path, Entries::folders, names, no_descriptor);
}

namespace {

// Blocks the signals listed in the calling thread, one system call, and
// keeps the mask it had in saved where that is given. A blocked signal
// stays pending; a write that would raise SIGPIPE or SIGXFSZ fails with
// EPIPE or EFBIG instead.
void block(std::initializer_list<int> signals, sigset_t* saved) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : signals) sigaddset(&set, sig);
  (void)::pthread_sigmask(SIG_BLOCK, &set, saved);
}

}  // namespace

void start_run() { block({SIGPIPE, SIGXFSZ}, nullptr); }

static_assert(sizeof(sigset_t) <= sizeof(InterruptHold), "room for the saved signal mask");

void interrupt_signals(sigset_t& set) {
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
}

InterruptHold::InterruptHold() : saved_() {
  sigset_t set;
  interrupt_signals(set);
  (void)::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

InterruptHold::~InterruptHold() {
  (void)::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

// The error of an earlier write may be long gone from errno: whether the
// reader has gone is asked of the pipe too, which polls as an error for its
// writer once its reader has closed it.
Output end_output() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return Output::written;
  if (!flushed && error == EPIPE) return Output::reader_gone;
  pollfd p = {1, POLLOUT, 0};
  if (::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0) return Output::reader_gone;
  return Output::failed;
}

unsigned console_processes() { return 0; }
bool output_is_console() { return false; }
void wait_for_key() {}

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace sys
