// The system calls of Linux and other POSIX systems that fxbank-studio
// alone makes.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // accept4; renameat2, where the C library has it
#endif
#include <dirent.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "sys/files.h"
#include "sys/posix_signals.h"
#include "sys/studio.h"

namespace sys {

void share_memory_among_threads() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 2);
  // Large blocks, such as a listing's answer, always mapped apart, so that
  // they go back to the system once freed: a threshold that is set stays
  // where it is, where glibc's own rises with every large block freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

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

// The path of the file that sends the browser on, for tag; empty without
// a runtime folder of the user's own.
std::string browser_file(const std::string& tag) {
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
  if (runtime == nullptr || runtime[0] != '/' || !is_folder(runtime)) return "";
  return std::string(runtime) + "/fxbank-studio-" + tag + ".html";
}

// The soft limit of descriptors that the process began with, once
// raise_descriptor_limit has raised it.
rlimit first_limit{};
bool limit_raised = false;

// Gives a child the soft limit that the process began with: programs that
// wait with select() cannot take descriptors above 1024.
void restore_descriptor_limit() {
  if (limit_raised) (void)::setrlimit(RLIMIT_NOFILE, &first_limit);
}

}  // namespace

void catch_interrupts() {
  sigset_t set;
  interrupt_signals(set);
  (void)::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_interrupt() {
  sigset_t set;
  interrupt_signals(set);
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
    restore_descriptor_limit();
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

bool stamp_of(const std::string& path, std::uint64_t& time, std::uint64_t& size, bool& link) {
  struct stat st;
  int r = ::lstat(path.c_str(), &st);
  link = r == 0 && (S_ISLNK(st.st_mode) || (!S_ISDIR(st.st_mode) && st.st_nlink > 1));
  if (r == 0 && S_ISLNK(st.st_mode)) r = ::stat(path.c_str(), &st);
  if (r != 0) {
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

// Watches the folder name in path on fd, noting the watch's name in names:
// true if it is watched, or if nothing is there any more (its removal is
// told in the folder above); false if the system refused, as at its limit
// of watches.
bool watch_subfolder(int fd, const std::string& path, const std::string& name,
                     std::map<int, std::vector<std::string>>& names) {
  const int wd = ::inotify_add_watch(fd, (path + "/" + name).c_str(), watched | IN_ONLYDIR);
  if (wd < 0) return errno == ENOENT || errno == ENOTDIR;
  std::vector<std::string>& of = names[wd];
  if (std::find(of.begin(), of.end(), name) == of.end()) of.push_back(name);
  return true;
}

}  // namespace
#endif

// On Linux, one inotify watch for the folder and one for each folder in
// it; a folder made or moved in later gets its own as it is told.
// Elsewhere there is no watch, and every call says that something changed.
FolderWatch::FolderWatch(const std::string& path) : path_(path.empty() ? "." : path) { watch(); }

FolderWatch::~FolderWatch() { unwatch(); }

void FolderWatch::watch() {
#ifdef __linux__
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  // The folder first: a folder made in it after this is told, and one made
  // before is listed.
  root_ = ::inotify_add_watch(fd, path_.c_str(), watched | IN_ONLYDIR);
  std::vector<std::string> names;
  bool ok = root_ >= 0 && list_subfolders(path_, names);
  for (std::size_t i = 0; ok && i < names.size(); ++i)
    ok = watch_subfolder(fd, path_, names[i], names_);
  if (!ok) {
    ::close(fd);
    names_.clear();
    return;
  }
  handle_ = fd;
  pending_ = false;
  pending_names_.clear();
#endif
}

void FolderWatch::unwatch() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  names_.clear();
  pending_names_.clear();
}

bool FolderWatch::changed() {
  WatchNews news;
  return changed(news);
}

bool FolderWatch::changed(WatchNews& news) {
  news = WatchNews();
  if (handle_ < 0) {
    watch();
    news.everywhere = true;
    return true;
  }
  bool any = pending_;
  pending_ = false;
  news.names.swap(pending_names_);
#ifdef __linux__
  const int fd = static_cast<int>(handle_);
  bool lost = false;
  alignas(struct inotify_event) char buf[16384];
  // At rest, one read that finds nothing. Once the watch is lost, the rest
  // of the queue is left unread: it is closed with it.
  while (!lost) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      lost = true;
      break;
    }
    any = true;
    for (ssize_t at = 0; at < n && !lost;) {
      struct inotify_event e;
      std::memcpy(&e, buf + at, sizeof e);
      const char* name = buf + at + sizeof e;
      at += static_cast<ssize_t>(sizeof e + e.len);
      // Notices were dropped: what they told is not known.
      if ((e.mask & IN_Q_OVERFLOW) != 0) lost = true;
      if (e.wd != root_) {
        // In a folder of the folder: told by that folder's names.
        const auto of = names_.find(e.wd);
        if (of == names_.end()) {
          news.everywhere = true;
          continue;
        }
        news.names.insert(news.names.end(), of->second.begin(), of->second.end());
        if ((e.mask & IN_IGNORED) != 0) names_.erase(of);
        continue;
      }
      // The folder itself moved or removed: the watch follows it, not the
      // path, where another folder may come.
      if ((e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) lost = true;
      if (e.len == 0) {
        // The folder's own attributes.
        news.everywhere = true;
        continue;
      }
      news.names.emplace_back(name);
      if ((e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0)
        news.entries = true;
      // A folder made or moved in: watched from now on, and what was
      // written in it before that is told at the next call.
      if ((e.mask & IN_ISDIR) != 0 && (e.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        if (!watch_subfolder(fd, path_, name, names_)) lost = true;
        pending_ = true;
        pending_names_.emplace_back(name);
      }
    }
  }
  if (lost) {
    unwatch();
    watch();
    news = WatchNews();
    news.everywhere = true;
    return true;
  }
#else
  news.everywhere = true;
#endif
  return any;
}

std::size_t raise_descriptor_limit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  const rlimit began = rl;
  if (rl.rlim_cur != rl.rlim_max) {
    // An unlimited hard limit is not taken as such: Linux allows at most
    // fs.nr_open, 1048576 unless raised.
    rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &rl) == 0) {
      first_limit = began;
      limit_raised = true;
    } else {
      rl = began;
    }
  }
  if (rl.rlim_cur == RLIM_INFINITY) return std::size_t{1} << 20;
  return static_cast<std::size_t>(rl.rlim_cur);
}

Accepted accept_connection(std::uintptr_t listener, std::uintptr_t& connection) {
#ifdef SOCK_CLOEXEC
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
#else
  const int fd = ::accept(static_cast<int>(listener), nullptr, nullptr);
#endif
  if (fd >= 0) {
#ifndef SOCK_CLOEXEC
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
    connection = static_cast<std::uintptr_t>(fd);
    return Accepted::connection;
  }
  switch (errno) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return Accepted::out_of_descriptors;
    case EBADF:
    case EINVAL:
    case ENOTSOCK:
    case EFAULT:
    case EOPNOTSUPP:
      return Accepted::broken;
    default:
      // EAGAIN, EINTR, ECONNABORTED, and the network's errors that Linux
      // passes on for a connection that failed before it was taken.
      return Accepted::nothing;
  }
}

}  // namespace sys
