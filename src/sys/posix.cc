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
#include "sys/studio.h"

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

int open_read(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

OpenFile open_file(const std::string& path, int& fd) {
  // O_NONBLOCK: opening a FIFO with no writer would wait for one.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? OpenFile::missing : OpenFile::failed;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return OpenFile::opened;
  ::close(fd);
  fd = -1;
  return OpenFile::not_a_file;
}

int create_new(const std::string& path, bool& taken) {
  // O_EXCL never follows a link: one at path is a name in use like any other.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  taken = fd < 0 && errno == EEXIST;
  return fd;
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
  if (fd < 0) return SyncFolder::cannot_open;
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

// Where the system cannot rename without replacing, or the file system
// refuses to, a hard link and an unlink do the same and fail the same way.
// A file system that has no hard links either (FAT through FUSE says EPERM)
// can make neither move.
Move move_new(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return Move::done;
  if (errno == EEXIST) return Move::taken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Move::failed;
#endif
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return Move::taken;
    return errno == EPERM || errno == ENOSYS || errno == ENOTSUP ? Move::unsupported : Move::failed;
  }
  ::unlink(from.c_str());
  return Move::done;
}

void remove(const std::string& path) { ::unlink(path.c_str()); }

bool list_folder(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  names.clear();
  errno = 0;
  // readdir_r is deprecated, and one thread reads the folder.
  // cppcheck-suppress readdirCalled
  for (const dirent* e = ::readdir(dir); e != nullptr; e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  const bool ok = errno == 0;
  ::closedir(dir);
  return ok;
}

bool list_subfolders(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  names.clear();
  errno = 0;
  // cppcheck-suppress readdirCalled
  for (const dirent* e = ::readdir(dir); e != nullptr; e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The listing says what most names are; links, and file systems that
    // do not say, need a look of their own.
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) names.emplace_back(e->d_name);
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(dir);
  return ok;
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

InterruptHold::InterruptHold() : saved_() {
  block({SIGINT, SIGTERM, SIGHUP, SIGQUIT}, reinterpret_cast<sigset_t*>(saved_));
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

bool random_bytes(unsigned char* dst, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::getrandom(dst, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    dst += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string full_path(const std::string& path) {
  char* full = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (full == nullptr) return path;
  std::string out = full;
  ::free(full);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own
  return out;
}

// cp1252: 0x80 to 0x9F as Windows has them (five unassigned bytes are
// taken as the C1 controls of the same value), the rest as Latin-1.
std::string legacy_to_utf8(const std::string& bytes) {
  static const unsigned short high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const unsigned u = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// SO_REUSEADDR lets a new server take a port whose old connections are
// still closing, but never one that a socket listens on; SO_REUSEPORT,
// which would, is left off.
void own_port(std::uintptr_t socket) {
  const int yes = 1;
  (void)::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

namespace {

void interrupt_set(sigset_t& set) {
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
}

// The path of the file that sends the browser on, for tag; empty without
// a runtime folder of the user's own.
std::string browser_file(const std::string& tag) {
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
  if (runtime == nullptr || runtime[0] != '/' || !is_folder(runtime)) return "";
  return std::string(runtime) + "/fxbank-studio-" + tag + ".html";
}

}  // namespace

void catch_interrupts() {
  sigset_t set;
  interrupt_set(set);
  (void)::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_interrupt() {
  sigset_t set;
  interrupt_set(set);
  int sig = 0;
  while (::sigwait(&set, &sig) != 0) {
  }
}

bool open_browser(const std::string& address, const std::string& tag) {
  const std::string path = browser_file(tag);
  if (path.empty()) return false;
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" +
      address +
      "\">"
      "<title>fxbank-studio</title></head>\n<body><p><a href=\"" +
      address + "\">Open fxbank-studio</a></p></body></html>\n";
  const bool written = write(fd, page.data(), page.size()) == static_cast<long>(page.size());
  if (!close(fd) || !written) {
    ::unlink(path.c_str());
    return false;
  }
  const std::string url = "file://" + path;
  // Made before the fork: the child makes only calls that are safe there.
  // cppcheck-suppress variableScope
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(argv[0],
             const_cast<char* const*>(argv));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    ::_exit(127);
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void forget_browser(const std::string& tag) {
  const std::string path = browser_file(tag);
  if (!path.empty()) ::unlink(path.c_str());
}

bool stamp_of(const std::string& path, std::uint64_t& time, std::uint64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    time = size = 0;
    return false;
  }
  time = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

#ifdef __linux__
namespace {
constexpr std::uint32_t watched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                  IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace
#endif

// On Linux, one inotify watch for the folder and one for each folder in
// it; a folder made or moved in later gets its own as it is told. Elsewhere
// there is no watch, and every call says that something changed.
FolderWatch::FolderWatch(const std::string& path) : path_(path.empty() ? "." : path) {
#ifdef __linux__
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  root_ = ::inotify_add_watch(fd, path_.c_str(), watched);
  std::vector<std::string> names;
  bool ok = root_ >= 0 && list_subfolders(path_, names);
  for (std::size_t i = 0; ok && i < names.size(); ++i)
    ok = ::inotify_add_watch(fd, (path_ + "/" + names[i]).c_str(), watched) >= 0;
  if (!ok) {
    ::close(fd);
    return;
  }
  handle_ = fd;
#endif
}

FolderWatch::~FolderWatch() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool FolderWatch::changed() {
  if (handle_ < 0) return true;
  bool any = pending_;
  pending_ = false;
#ifdef __linux__
  const int fd = static_cast<int>(handle_);
  bool lost = false;
  alignas(struct inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lost = n < 0 && errno != EAGAIN;
      break;
    }
    any = true;
    for (ssize_t at = 0; at < n;) {
      struct inotify_event e;
      std::memcpy(&e, buf + at, sizeof e);
      const char* name = buf + at + sizeof e;
      at += static_cast<ssize_t>(sizeof e + e.len);
      if ((e.mask & IN_Q_OVERFLOW) != 0) lost = true;
      if (e.wd != root_) continue;
      if ((e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) lost = true;
      // A folder made or moved in: watched from now on, and what was
      // written in it before that is told at the next call.
      if ((e.mask & IN_ISDIR) != 0 && (e.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && e.len > 0) {
        if (::inotify_add_watch(fd, (path_ + "/" + name).c_str(), watched) < 0) lost = true;
        pending_ = true;
      }
    }
  }
  if (lost) {
    ::close(fd);
    handle_ = -1;
    return true;
  }
#endif
  return any;
}

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace sys
