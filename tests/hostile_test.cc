// fxbank-studio against hostile local clients, over real sockets: endless
// heads, Range headers made to crash or amplify, slow, idle and many
// connections, framing tricks, and the port and address it must keep to.
// Through all of it a ping from another connection is answered within a
// second, and memory stays bounded.
//
// Arguments: --studio=PATH, --fxbank=PATH, --launcher="CMD ...",
// --target=linux|windows, as the studio's tests take them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "raw_http.h"
#include "skips.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Scratch;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string studio_program;

// --- Sockets.

using raw_http::Answer;
using raw_http::closed_by_server;
using raw_http::connect_to;
using raw_http::parse;
using raw_http::read_to_end;
using raw_http::send_all;

// A request on a connection of its own, its answer waited for at most wait.
Answer send_raw(int port, const std::string& raw, milliseconds wait = seconds(10)) {
  return raw_http::send_raw(port, raw, wait);
}

// The resident memory of process pid in KiB, or -1.
long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The descriptors that process pid holds open.
std::size_t open_descriptors(pid_t pid) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  return n;
}

// True if process pid holds descriptor fd open.
bool descriptor_open(pid_t pid, rlim_t fd) {
  std::error_code ec;
  return fs::exists("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec) ||
         fs::is_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
}

// How many descriptor numbers below n process pid has free.
std::size_t free_below(pid_t pid, rlim_t n) {
  std::size_t free = 0;
  for (rlim_t fd = 0; fd < n; ++fd) free += descriptor_open(pid, fd) ? 0 : 1;
  return free;
}

// --- The program under test.

class Studio {
 public:
  // Starts the studio in dir with --no-browser and args (by default --port
  // 0), under wrapper (such as strace).
  explicit Studio(const fs::path& dir, std::vector<std::string> args = {"--port", "0"})
      : out_(dir.parent_path() / "studio.out") {
    std::vector<std::string> words = target.launcher;
    words.push_back(studio_program);
    words.emplace_back("--no-browser");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
          chdir(dir.c_str()) != 0)
        _exit(127);
#if defined(__SANITIZE_ADDRESS__)
      // AddressSanitizer keeps what is freed for a while, and its own
      // caches: its memory would be measured, not the studio's.
      static std::string asan =
          "ASAN_OPTIONS=quarantine_size_mb=0:allocator_release_to_os_interval_ms=0:" +
          std::string(getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "");
      putenv(asan.data());
#endif
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // Wine's first start in a prefix takes a while.
    const auto deadline = Clock::now() + seconds(60);
    while (port == 0 && Clock::now() < deadline && alive()) {
      const std::string text = read_file(out_);
      const std::size_t at = text.find("http://127.0.0.1:");
      const std::size_t end = text.find('\n', at);
      if (at == std::string::npos || end == std::string::npos) {
        std::this_thread::sleep_for(milliseconds(20));
        continue;
      }
      std::string address = text.substr(at, end - at);
      port = static_cast<int>(std::strtol(address.c_str() + 17, nullptr, 10));
      token = address.substr(address.find("#token=") + 7);
      if (!token.empty() && token.back() == '\r') token.pop_back();
    }
  }
  ~Studio() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

  // False once the program has ended.
  bool alive() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  pid_t pid() const { return pid_; }
  std::string output() const { return read_file(out_); }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
  std::string ping_request() const {
    return "GET /api/ping HTTP/1.1\r\n" + host() + "X-Fxbank-Token: " + token + "\r\n\r\n";
  }

  // A ping on a connection of its own: true if it is answered 204 within
  // a second.
  bool pings() const {
    const auto began = Clock::now();
    const Answer a = send_raw(port, ping_request(), seconds(1));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began).count();
    EXPECT_EQ(a.status, 204) << "after " << took << " ms: " << a.raw;
    EXPECT_LT(took, 1000);
    return a.status == 204 && took < 1000;
  }

  int port = 0;
  std::string token;

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::make_tree(scratch.dir, fixtures::sources);
    studio = std::make_unique<Studio>(scratch.dir);
    ASSERT_NE(studio->port, 0) << studio->output();
  }
  void TearDown() override {
    if (studio != nullptr) {
      EXPECT_TRUE(studio->alive()) << studio->output();
    }
  }
  Scratch scratch;
  std::unique_ptr<Studio> studio;
};

// --- Memory.

// Eight clients that send an endless head, header line after header line
// or one line that never ends, reconnecting whenever they are cut off:
// the studio stays under 64 MiB (on Linux; the Windows program under Wine
// grows by less than that), answers pings meanwhile, and is back near its
// idle size after they have gone.
TEST_F(Hostile, EndlessHeadsLeaveMemoryBounded) {
  const std::string header_line = "X-Fill: " + std::string(100, 'x') + "\r\n";
  struct Case {
    const char* what;
    std::string repeated;
  };
  const Case cases[] = {{"header lines", header_line}, {"one endless line", std::string(100, 'x')}};
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator keeps caches of its own for every thread.
  const long near_kib = 32L * 1024;
  const bool sanitized = true;
#else
  const bool sanitized = false;
  // Wine keeps more of what the Windows program's heap has had.
  const long near_kib = target.windows ? 16L * 1024 : 8L * 1024;
#endif
  const long idle = resident_kib(studio->pid());
  ASSERT_GT(idle, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fill;
    while (fill.size() < 65536) fill += c.repeated;
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    clients.reserve(8);
    const std::string opening = "GET / HTTP/1.1\r\n" + studio->host();
    for (int i = 0; i < 8; ++i) {
      clients.emplace_back([&] {
        while (!done) {
          const int fd = connect_to(studio->port);
          if (fd < 0) continue;
          if (send_all(fd, opening)) {
            while (!done && send_all(fd, fill)) {
            }
          }
          close(fd);
        }
      });
    }
    long most = 0;
    const auto until = Clock::now() + seconds(3);
    while (Clock::now() < until) {
      EXPECT_TRUE(studio->pings());
      most = std::max(most, resident_kib(studio->pid()));
      std::this_thread::sleep_for(milliseconds(100));
    }
    done = true;
    for (std::thread& t : clients) t.join();
    if (target.windows || sanitized) {
      // Wine, and AddressSanitizer's shadow memory and caches, are much of
      // the studio's size before a byte arrives: what the heads add is
      // what is bounded.
      EXPECT_LT(most - idle, 64 * 1024) << "idle " << idle << " KiB";
    } else {
      EXPECT_LT(most, 64 * 1024) << "idle " << idle << " KiB";
    }
    // Back near idle once the extra threads have ended.
    long now = resident_kib(studio->pid());
    for (const auto back = Clock::now() + seconds(6); now > idle + near_kib && Clock::now() < back;
         now = resident_kib(studio->pid()))
      std::this_thread::sleep_for(milliseconds(100));
    EXPECT_LT(now, idle + near_kib) << "idle " << idle << " KiB, most " << most << " KiB";
    EXPECT_TRUE(studio->pings());
  }
}

// --- Ranges.

// No Range header crashes the studio or makes it answer more than the
// file: a request with one gets the whole file or a refusal, never parts,
// and a refusal never comes in parts either.
TEST_F(Hostile, RangesAreNeverServed) {
  const Answer whole =
      send_raw(studio->port, "GET /js/main.mjs HTTP/1.1\r\n" + studio->host() + "\r\n");
  ASSERT_EQ(whole.status, 200) << whole.raw;
  std::string zero_zero = "bytes=0-0";
  while (zero_zero.size() < 8000) zero_zero += ",0-0";
  std::string open_ended = "bytes=0-";
  for (int i = 1; i < 2700; ++i) open_ended += ",0-";
  struct Case {
    const char* what;
    std::string range;
  };
  const Case cases[] = {
      {"8 KB of 0-0", zero_zero},
      {"2,700 ranges of 0-", open_ended},
      {"one range", "bytes=0-9"},
      {"the last bytes", "bytes=-10"},
      {"beyond the end", "bytes=999999999-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string range = "Range: " + c.range + "\r\n";
    // Eight of each in a row: one that hangs a thread shows.
    for (int i = 0; i < 8; ++i) {
      const Answer a =
          send_raw(studio->port, "GET /js/main.mjs HTTP/1.1\r\n" + studio->host() + range + "\r\n");
      EXPECT_NE(a.status, 0);
      EXPECT_NE(a.status, 206) << a.head;
      EXPECT_FALSE(a.has("content-range")) << a.head;
      if (a.status == 200) {
        EXPECT_TRUE(a.body == whole.body)
            << a.body.size() << " bytes, not the file's " << whole.body.size();
      } else {
        EXPECT_GE(a.status, 400) << a.head;
        EXPECT_LT(a.body.size(), 1000u) << a.head;
      }
    }
    const Answer refused = send_raw(
        studio->port, "GET /js/main.mjs HTTP/1.1\r\nHost: evil.example\r\n" + range + "\r\n");
    EXPECT_GE(refused.status, 400) << refused.head;
    EXPECT_NE(refused.status, 206);
    EXPECT_FALSE(refused.has("content-range")) << refused.head;
    EXPECT_TRUE(studio->pings());
  }
  const Answer wrong_host = send_raw(
      studio->port, "GET /api/ping HTTP/1.1\r\nHost: evil.example\r\nRange: bytes=0-3\r\n\r\n");
  EXPECT_EQ(wrong_host.status, 421) << wrong_host.head;
  EXPECT_FALSE(wrong_host.has("content-range")) << wrong_host.head;
}

// --- Slow, idle and many connections.

// Raises this process's descriptor limit (which the studio started after
// it inherits on Linux) to at least n: false if the hard limit is lower.
bool descriptors_for(rlim_t n) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  if (rl.rlim_cur >= n) return true;
  if (rl.rlim_max < n) return false;
  rl.rlim_cur = n;
  return setrlimit(RLIMIT_NOFILE, &rl) == 0;
}

// The soft limit of open files of process pid, or 0.
unsigned long descriptor_limit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 14, "Max open files") == 0)
      return std::strtoul(line.c_str() + 14, nullptr, 10);
  }
  return 0;
}

// The words of line, as the blanks between them part them.
std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The wineserver of the prefix that the Windows program runs in: the
// process that holds the lock on the lock file of the server's folder
// (server-DEV-INODE of WINEPREFIX, under TMPDIR), or -1.
pid_t wineserver_pid() {
  const char* prefix = std::getenv("WINEPREFIX");
  struct stat st {};
  if (prefix == nullptr || stat(prefix, &st) != 0) return -1;
  char server[64];
  (void)std::snprintf(server, sizeof server, "server-%lx-%lx",
                      static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino));
  const char* tmp = std::getenv("TMPDIR");
  std::vector<fs::path> folders = {"/tmp/.wine-" + std::to_string(getuid())};
  std::error_code ec;
  if (tmp != nullptr) {
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
      folders.push_back(it->path());
  }
  for (const fs::path& folder : folders) {
    struct stat lock {};
    if (stat((folder / server / "lock").c_str(), &lock) != 0) continue;
    // "1: POSIX  ADVISORY  WRITE PID MAJ:MIN:INODE START END"
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(lock.st_ino);
    for (std::string line; std::getline(locks, line);) {
      const std::vector<std::string> f = fields(line);
      if (f.size() > 5 && f[5].size() > inode.size() &&
          f[5].compare(f[5].size() - inode.size(), inode.size(), inode) == 0) {
        return static_cast<pid_t>(std::strtol(f[4].c_str(), nullptr, 10));
      }
    }
  }
  return -1;
}

// The connections waiting to be accepted on the socket that listens on
// port, as /proc/net/tcp counts them, or -1 if there is no such socket.
long accept_queue(int port) {
  std::ifstream in("/proc/net/tcp");
  for (std::string line; std::getline(in, line);) {
    // "0: 0100007F:1000 00000000:0000 0A 00000000:00000000 ...": the
    // local address and port, the remote ones, the state (0A: listening),
    // then the queues, the second of which is the accept queue there.
    const std::vector<std::string> f = fields(line);
    if (f.size() < 5) continue;
    const std::size_t colon = f[1].find(':');
    const std::size_t second = f[4].find(':');
    if (colon == std::string::npos || second == std::string::npos) continue;
    if (std::strtoul(f[1].c_str() + colon + 1, nullptr, 16) == static_cast<unsigned long>(port) &&
        std::strtoul(f[3].c_str(), nullptr, 16) == 0x0A) {
      return static_cast<long>(std::strtoul(f[4].c_str() + second + 1, nullptr, 16));
    }
  }
  return -1;
}

// Connections to a studio that send nothing, opened until it has taken
// in n of them at once: each accepted (the listening socket's queue is
// empty) and none closed. The studio closes one at once while its queue
// of connections waiting for a thread is full, and each after a second of
// silence: those are opened anew, so that the state is reached while the
// machine brings the studio more than n connections a second.
class IdleConnections {
 public:
  IdleConnections() = default;
  ~IdleConnections() {
    for (const int fd : fds) close(fd);
  }
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;

  // False if the studio on port has not held n at once within bound.
  bool fill(int port, std::size_t n, Clock::duration bound) {
    const auto began = Clock::now();
    for (;;) {
      drop_closed();
      if (fds.size() == n && accepted(port) && drop_closed() == 0) return true;
      if (Clock::now() - began > bound) return false;
      // A batch at a time, well within the studio's queue of 64.
      for (const std::size_t batch = std::min(n, fds.size() + 32); fds.size() < batch;) {
        const int fd = connect_to(port);
        if (fd < 0) break;
        fds.push_back(fd);
        ++opened;
      }
      (void)accepted(port);
    }
  }

  // Closes those that the studio has closed: how many.
  std::size_t drop_closed() {
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), 0) <= 0) return 0;
    std::size_t kept = 0;
    for (const pollfd& p : polled) {
      if (p.revents != 0) {
        close(p.fd);
      } else {
        fds[kept++] = p.fd;
      }
    }
    const std::size_t dropped = fds.size() - kept;
    fds.resize(kept);
    return dropped;
  }

  std::vector<int> fds;
  std::size_t opened = 0;  // every connection opened, the dropped ones too

 private:
  // Waits a while for the listening socket's queue to be empty: false if
  // it is not.
  static bool accepted(int port) {
    long queued = accept_queue(port);
    for (const auto until = Clock::now() + milliseconds(100); queued != 0 && Clock::now() < until;
         queued = accept_queue(port))
      std::this_thread::sleep_for(milliseconds(1));
    return queued == 0;
  }
};

// Eight connections that send a byte every half second hold off no ping,
// and each is dropped once its request has not come whole within 5 s.
TEST_F(Hostile, SlowClientsAreDroppedAndHoldNoPingUp) {
  const std::string request = studio->ping_request();
  std::vector<int> slow;
  slow.reserve(8);
  for (int i = 0; i < 8; ++i) slow.push_back(connect_to(studio->port));
  const auto began = Clock::now();
  std::size_t sent = 0;
  std::vector<double> dropped(slow.size(), -1);
  while (Clock::now() - began < seconds(8)) {
    const double at = std::chrono::duration<double>(Clock::now() - began).count();
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (dropped[i] >= 0) continue;
      if (closed_by_server(slow[i]) || !send_all(slow[i], request.substr(sent % request.size(), 1)))
        dropped[i] = at;
    }
    ++sent;
    EXPECT_TRUE(studio->pings()) << "at " << at << " s";
    std::this_thread::sleep_until(began + milliseconds(500) * sent);
  }
  for (std::size_t i = 0; i < slow.size(); ++i) {
    EXPECT_GE(dropped[i], 4.5) << "connection " << i;
    EXPECT_LE(dropped[i], 7.5) << "connection " << i;
    close(slow[i]);
  }
}

// Many connections that send nothing hold off no ping: 300, and on Linux
// enough of them that the ping's descriptor in the studio is above 1024
// (select() could not wait on it; the Windows program's sockets are not
// numbered so, and under Wine a round of 1200 would only measure how fast
// Wine accepts: on two busy cores, slower than 1200 a second, so that they
// were never all held within the second each is kept). The pings come
// once the studio holds them all: a connection still waiting to be
// accepted holds up the ones behind it in any server.
TEST(HostileMany, IdleConnectionsHoldNoPingUp) {
  const std::vector<std::size_t> rounds =
      target.windows ? std::vector<std::size_t>{300} : std::vector<std::size_t>{300, 1200};
  // The test's own descriptors (the connections, and a margin for the
  // rest), and the studio's, which on Linux inherits the limit.
  const std::size_t margin = 256;
  const rlim_t need = rounds.back() + margin;
  if (!descriptors_for(need)) {
    GTEST_SKIP() << "the hard limit of open files here is below the " << need << " that "
                 << rounds.back() << " connections need (ulimit -Hn)";
  }
  Scratch scratch;
  fixtures::make_tree(scratch.dir, fixtures::sources);
  Studio studio(scratch.dir);
  ASSERT_NE(studio.port, 0) << studio.output();
  // The process that holds the studio's sockets: under Wine, wineserver.
  const pid_t holder = target.windows ? wineserver_pid() : studio.pid();
  ASSERT_GT(holder, 0) << "no wineserver holds the lock of the prefix in WINEPREFIX";
  const std::size_t holds = open_descriptors(holder);
  // What it holds already, the connections, and a margin for the pings.
  if (descriptor_limit(holder) < holds + rounds.back() + margin / 4) {
    GTEST_SKIP() << (target.windows ? "wineserver" : "the studio") << " may open "
                 << descriptor_limit(holder) << " files, holds " << holds << ": too few for "
                 << rounds.back() << " connections more"
                 << (target.windows ? " (wine.sh start gives it the hard limit, ulimit -Hn)" : "");
  }
  ASSERT_TRUE(studio.pings());
  for (const std::size_t n : rounds) {
    SCOPED_TRACE(std::to_string(n) + " idle connections");
    IdleConnections idle;
    const auto began = Clock::now();
    if (!idle.fill(studio.port, n, seconds(10))) {
      // Taking in n a second, a studio that keeps each for its second
      // holds n at once: one that did not has closed some before.
      const double took = std::chrono::duration<double>(Clock::now() - began).count();
      const auto rate = static_cast<std::size_t>(static_cast<double>(idle.opened) / took);
      if (rate < n) {
        GTEST_SKIP() << "the studio never held " << n << " idle connections at once here: it "
                     << "took in " << rate << " a second, and closes each after a second";
      }
      FAIL() << "the studio took in " << rate << " connections a second, yet never held " << n
             << " at once: it closed idle ones before their second was up";
    }
    if (!target.windows && n > 1024) {
      EXPECT_GT(open_descriptors(studio.pid()), 1030u);
    }
    EXPECT_TRUE(studio.pings());
    EXPECT_TRUE(studio.pings());
    // Each is closed after its second of silence.
    std::size_t open = 0;
    const auto until = Clock::now() + seconds(3);
    for (const int fd : idle.fds) {
      std::string got;
      const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
      if (!read_to_end(fd, got, std::max(left, milliseconds(1)))) ++open;
    }
    EXPECT_EQ(open, 0u);
    EXPECT_TRUE(studio.pings());
  }
  EXPECT_TRUE(studio.alive()) << studio.output();
}

// Attaches strace to the running studio, tracing calls and injecting
// inject into them, its log in log: the tracer's pid once strace holds
// every thread of the studio, or -1 (the tracer gone), with what strace
// said in said.
pid_t attach_strace(pid_t studio, const std::string& calls, const std::string& inject,
                    const fs::path& log, std::string& said) {
  const fs::path err = log.parent_path() / "strace.err";
  const std::string pid = std::to_string(studio);
  const std::string trace = "trace=" + calls;
  const std::string injection = "inject=" + calls + ":" + inject;
  const pid_t tracer = fork();
  if (tracer == 0) {
    const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 2) < 0) _exit(127);
    execlp("strace", "strace", "-f", "-p", pid.c_str(), "-e", trace.c_str(), "-e",
           injection.c_str(), "-o", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // strace says "Process N attached with M threads" once it holds them all.
  for (const auto until = Clock::now() + seconds(10); Clock::now() < until;
       std::this_thread::sleep_for(milliseconds(20))) {
    if (read_file(err).find(" attached") != std::string::npos) return tracer;
  }
  said = read_file(err);
  kill(tracer, SIGKILL);
  waitpid(tracer, nullptr, 0);
  return -1;
}

// With the system refusing every new thread (strace's injection on the
// running studio), the studio does without: sixteen requests whose bodies
// come slowly hold its eight threads, yet it stays up, and a ping is
// answered once the deadline has dropped them.
TEST_F(Hostile, StraceARefusedThreadIsDoneWithout) {
  if (sh("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // The studio prints its address before it starts its threads: once it
  // answers, they are all there, and only threads asked for later are
  // refused.
  ASSERT_TRUE(studio->pings());
  const fs::path log = scratch.dir.parent_path() / "strace.log";
  std::string said;
  const pid_t tracer = attach_strace(studio->pid(), "clone,clone3", "error=EAGAIN", log, said);
  if (tracer < 0) GTEST_SKIP() << "strace cannot attach to the studio here: " << said;
  const std::string request = studio->ping_request();
  const std::string body = R"({"name":"NEW"})";
  const std::string head =
      "POST /api/check HTTP/1.1\r\n" + studio->host() + "X-Fxbank-Token: " + studio->token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  std::vector<int> slow;
  slow.reserve(16);
  for (int i = 0; i < 16; ++i) {
    slow.push_back(connect_to(studio->port));
    send_all(slow.back(), head);
  }
  const auto began = Clock::now();
  for (std::size_t sent = 0; sent < 4; ++sent) {
    for (const int fd : slow) send_all(fd, body.substr(sent, 1));
    std::this_thread::sleep_until(began + milliseconds(500) * (sent + 1));
  }
  // Each of the sixteen holds a thread for at most the 5 s deadline of a
  // request, eight at a time: two deadlines, and a margin.
  const Answer a = send_raw(studio->port, request, seconds(12));
  EXPECT_EQ(a.status, 204) << a.raw;
  EXPECT_TRUE(studio->alive()) << studio->output();
  kill(tracer, SIGTERM);
  waitpid(tracer, nullptr, 0);
  EXPECT_NE(read_file(log).find("(INJECTED)"), std::string::npos)
      << "no thread was refused: " << read_file(log);
  for (const int fd : slow) close(fd);
  EXPECT_TRUE(studio->pings());
}

// --- Protocol edges.

// Framing that could be read two ways is refused, and the head's limits
// hold to the byte.
TEST_F(Hostile, ProtocolEdges) {
  const std::string token = "X-Fxbank-Token: " + studio->token + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string check = R"({"name":"NEW"})";
  const std::string length = "Content-Length: " + std::to_string(check.size()) + "\r\n";
  const auto lines = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "X-Line-" + std::to_string(i) + ": x\r\n";
    return s;
  };
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"Transfer-Encoding with a space before its colon",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json + length +
           "Transfer-Encoding : chunked\r\n\r\n" + check,
       400},
      {"the same, chunked as it says",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json +
           "Transfer-Encoding : chunked\r\n\r\ne\r\n" + check + "\r\n0\r\n\r\n",
       400},
      {"32 header lines",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json + length + lines(28) +
           "\r\n" + check,
       200},
      {"33 header lines",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json + length + lines(29) +
           "\r\n" + check,
       400},
      {"a header line of 8 KiB",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json + length +
           "X-Long: " + std::string(8192 - 10, 'x') + "\r\n\r\n" + check,
       200},
      {"a header line over 8 KiB",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json + length +
           "X-Long: " + std::string(8192, 'x') + "\r\n\r\n" + check,
       400},
      {"a request as it should be",
       "POST /api/check HTTP/1.1\r\n" + studio->host() + token + json + length + "\r\n" + check,
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = send_raw(studio->port, c.request);
    EXPECT_EQ(a.status, c.status) << a.raw;
  }
}

// A refused request that asks for 100-continue gets its refusal and no
// "100 Continue" first; one that passes the rules gets it, then its answer.
TEST_F(Hostile, ExpectContinueOnlyWhenTheRulesPass) {
  const std::string check = R"({"name":"NEW"})";
  const std::string head =
      "POST /api/check HTTP/1.1\r\n" + studio->host() +
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(check.size()) +
      "\r\nExpect: 100-continue\r\n";
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"no token", head + "\r\n", 403},
      {"a wrong Host",
       "POST /api/check HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 14\r\n"
       "Expect: 100-continue\r\n\r\n",
       421},
      {"a token", head + "X-Fxbank-Token: " + studio->token + "\r\n\r\n", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = connect_to(studio->port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, c.head));
    // What comes before the body is sent: the interim answer whole, or
    // the refusal.
    std::string first;
    raw_http::read_until(fd, first, "\r\n\r\n", seconds(5));
    EXPECT_EQ(first.compare(0, 12, "HTTP/1.1 " + std::to_string(c.status)), 0) << first;
    if (c.status == 100) {
      const std::size_t end = first.find("\r\n\r\n");
      ASSERT_NE(end, std::string::npos) << first;
      std::string rest = first.substr(end + 4);
      EXPECT_TRUE(send_all(fd, check));
      read_to_end(fd, rest, seconds(5));
      EXPECT_EQ(parse(rest).status, 200) << rest;
    } else {
      EXPECT_EQ(first.find("100 Continue"), std::string::npos) << first;
    }
    close(fd);
  }
}

// A path longer than the library's routes take gets the studio's own
// answer, as a short one does.
TEST_F(Hostile, ALongPathIsTheStudiosToAnswer) {
  const std::string token = "X-Fxbank-Token: " + studio->token + "\r\n";
  const Answer a =
      send_raw(studio->port, "GET /api/nothing HTTP/1.1\r\n" + studio->host() + token + "\r\n");
  const Answer b = send_raw(studio->port, "GET /api/" + std::string(3000, 'n') + " HTTP/1.1\r\n" +
                                              studio->host() + token + "\r\n");
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(b.status, 404);
  EXPECT_EQ(b.body, a.body);
  const Answer c = send_raw(studio->port, "GET /" + std::string(5000, 'n') + " HTTP/1.1\r\n" +
                                              studio->host() + token + "\r\n");
  EXPECT_EQ(c.status, 414) << c.raw;
}

// --- The connection, the address and the port.

// An answer's connection is closed as soon as it is written.
TEST_F(Hostile, AnswersCloseTheirConnectionAtOnce) {
  for (int i = 0; i < 5; ++i) {
    const int fd = connect_to(studio->port);
    ASSERT_GE(fd, 0);
    const auto began = Clock::now();
    ASSERT_TRUE(send_all(fd, studio->ping_request()));
    std::string got;
    EXPECT_TRUE(read_to_end(fd, got, seconds(2)));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began).count();
    EXPECT_LT(took, 500) << got;
    EXPECT_EQ(parse(got).status, 204) << got;
    close(fd);
  }
}

// It listens on 127.0.0.1 alone: another loopback address is refused.
TEST_F(Hostile, ListensOnLoopbackAlone) {
  const int fd = connect_to(studio->port, "127.0.0.2");
  EXPECT_LT(fd, 0) << "127.0.0.2 was accepted";
  if (fd >= 0) close(fd);
  EXPECT_TRUE(studio->pings());
}

// Without --port it tries 4096 and the 20 after it: with 4096 to 4115
// taken, it serves on 4116.
TEST(HostilePorts, TheLastDefaultPortIsTried) {
  std::vector<int> taken;
  for (int port = 4096; port < 4116; ++port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As the studio binds: a port that only closed connections hold is free.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        listen(fd, 1) == 0) {
      taken.push_back(fd);
    } else {
      close(fd);  // taken already, by someone else
    }
  }
  const int probe = connect_to(4116);
  if (probe >= 0) {
    close(probe);
    for (const int fd : taken) close(fd);
    GTEST_SKIP() << "port 4116 is in use here";
  }
  Scratch scratch;
  fixtures::make_tree(scratch.dir, fixtures::sources);
  {
    Studio studio(scratch.dir, {});
    EXPECT_EQ(studio.port, 4116) << studio.output();
    if (studio.port != 0) {
      EXPECT_TRUE(studio.pings());
    }
  }
  for (const int fd : taken) close(fd);
}

// --- Descriptors, a full lobby, and heads that come slowly.

// The CPU time that process pid has taken, user and system, in seconds;
// -1 if it cannot be read.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  // After the name: the state, the third field; utime and stime are the
  // 14th and 15th.
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;
  long long utime = -1;
  long long stime = -1;
  fields >> utime >> stime;
  if (utime < 0 || stime < 0) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The soft limit of descriptors of process pid, or 0 if it cannot be read.
unsigned long descriptor_limit_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 14, "Max open files") == 0)
      return std::strtoul(line.c_str() + 14, nullptr, 10);
  }
  return 0;
}

// A connection begun without waiting for it to be accepted; -1 if no
// socket can be had.
int connect_without_waiting(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
      errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// n connections that send nothing, kept up: every period, each that the
// server has closed is opened again. For as long as it lives.
class IdleCrowd {
 public:
  IdleCrowd(int port, std::size_t n, milliseconds period)
      : thread_([this, port, n, period] { run(port, n, period); }) {}
  ~IdleCrowd() {
    done_ = true;
    thread_.join();
  }
  IdleCrowd(const IdleCrowd&) = delete;
  IdleCrowd& operator=(const IdleCrowd&) = delete;
  // Connections opened so far, the first n included.
  std::size_t opened() const { return opened_; }

 private:
  void run(int port, std::size_t n, milliseconds period) {
    std::vector<pollfd> fds;
    char buf[256];
    for (auto next = Clock::now(); !done_; next += period) {
      for (std::size_t i = 0; i < fds.size();) {
        if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
          ++i;
          continue;
        }
        const ssize_t got = fds[i].fd < 0 ? 0 : recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got < 0 && errno == EAGAIN) {
          ++i;
          continue;
        }
        if (fds[i].fd >= 0) close(fds[i].fd);
        fds[i] = fds.back();
        fds.pop_back();
      }
      while (fds.size() < n && !done_) {
        const int fd = connect_without_waiting(port);
        if (fd < 0) break;
        fds.push_back({fd, POLLIN, 0});
        ++opened_;
      }
      for (pollfd& p : fds) p.revents = 0;
      std::this_thread::sleep_until(next + period);
      poll(fds.data(), fds.size(), 0);
    }
    for (const pollfd& p : fds) close(p.fd);
  }

  std::atomic<bool> done_{false};
  std::atomic<std::size_t> opened_{0};
  std::thread thread_;
};

// A ping on a connection of its own: its time in ms if it is answered 204
// within a second, else -1.
long ping_ms(const Studio& studio, seconds within = seconds(1)) {
  const auto began = Clock::now();
  const Answer a = send_raw(studio.port, studio.ping_request(), within);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
  return a.status == 204 && took < within ? static_cast<long>(took.count()) : -1;
}

// Pings sent one after another, and what became of them.
struct Pings {
  int sent = 0;
  int answered = 0;   // within the bound, a second unless told
  long slowest = -1;  // of those answered, in ms; -1: none
  long within_s = 1;
  void add(long ms) {
    ++sent;
    if (ms >= 0) ++answered;
    slowest = std::max(slowest, ms);
  }
  // Prints the figures, which docs/DEVELOPING.md keeps.
  void print(const char* under) const {
    (void)std::printf("  figures, %s: %d of %d pings answered within %ld s", under, answered, sent,
                      within_s);
    if (answered > 0) (void)std::printf(", the slowest in %ld ms", slowest);
    (void)std::printf("\n");
  }
};

// Studios started in its scope have at most n descriptors, soft and hard
// limits both, so that they cannot raise their own.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int n) : saved_(target.launcher) {
    target.launcher = {"sh", "-c", "ulimit -n " + std::to_string(n) + " && exec \"$@\"", "sh"};
    target.launcher.insert(target.launcher.end(), saved_.begin(), saved_.end());
  }
  ~DescriptorLimit() { target.launcher = saved_; }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  std::vector<std::string> saved_;
};

// With 256 descriptors, which it cannot raise, and 400 connections that
// send nothing kept up around it, the studio answers pings within a
// second, lists every bank as it does at rest (its lobby leaves room for
// the files of a listing), and takes under a fifth of a core, rather
// than trying to accept at once, again and again, while no descriptor is
// left.
TEST(HostileLimits, FewDescriptorsLeaveRoomForTheListing) {
  if (target.windows)
    GTEST_SKIP() << "a Windows program's sockets are handles that no table of descriptors bounds";
  if (!descriptors_for(1024)) GTEST_SKIP() << "the hard limit of descriptors here is below 1024";
  Scratch scratch;
  fixtures::make_tree(scratch.dir, fixtures::sources);
  const DescriptorLimit limit(256);
  Studio studio(scratch.dir);
  ASSERT_NE(studio.port, 0) << studio.output();
  ASSERT_EQ(descriptor_limit_of(studio.pid()), 256u);
  const std::string listing = "GET /api/banks HTTP/1.1\r\n" + studio.host() +
                              "X-Fxbank-Token: " + studio.token + "\r\n\r\n";
  const Answer calm = send_raw(studio.port, listing);
  ASSERT_EQ(calm.status, 200) << calm.raw;
  {
    const IdleCrowd idle(studio.port, 400, milliseconds(250));
    for (const auto until = Clock::now() + seconds(2); idle.opened() < 400 && Clock::now() < until;)
      std::this_thread::sleep_for(milliseconds(10));
    EXPECT_GE(idle.opened(), 400u);
    const double cpu_before = cpu_seconds(studio.pid());
    const auto began = Clock::now();
    Pings pings;
    int listed = 0;
    for (int i = 0; i < 8; ++i) {
      pings.add(ping_ms(studio));
      const Answer now = send_raw(studio.port, listing, seconds(1));
      EXPECT_EQ(now.status, 200) << now.raw;
      EXPECT_TRUE(now.body == calm.body) << now.body;
      if (now.status == 200 && now.body == calm.body) ++listed;
      std::this_thread::sleep_until(began + milliseconds(250) * (i + 1));
    }
    const double cpu = cpu_seconds(studio.pid()) - cpu_before;
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    pings.print("256 descriptors, 400 idle connections");
    (void)std::printf("  figures: %d of 8 listings as at rest; %.0f%% of a core\n", listed,
                      100 * cpu / wall);
    EXPECT_EQ(pings.answered, pings.sent);
    EXPECT_LT(cpu, 0.2 * wall) << cpu << " s of CPU in " << wall << " s, with " << idle.opened()
                               << " connections opened";
  }
  EXPECT_TRUE(studio.alive()) << studio.output();
}

// Every descriptor of the studio taken by connections that send nothing
// (its limit lowered, once it is up, to a few more than it holds): a
// listing after a change and a build each say that too many files are
// open, with the system's status, and the build leaves the folder as it
// was. Once the connections have gone, the next listing is made afresh
// (the failed one was not kept, though the folder's stamp is the same)
// and the build is made.
TEST(HostileLimits, NoDescriptorLeftIsSaidSo) {
  if (target.windows)
    GTEST_SKIP() << "a Windows program's sockets are handles that no table of descriptors bounds";
  Scratch scratch;
  fixtures::make_tree(scratch.dir, fixtures::sources);
  Studio studio(scratch.dir);
  ASSERT_NE(studio.port, 0) << studio.output();
  const std::string head = studio.host() + "X-Fxbank-Token: " + studio.token + "\r\n";
  const std::string listing = "GET /api/banks HTTP/1.1\r\n" + head + "\r\n";
  const std::string body =
      R"({"name":"NEW","entries":[{"bank":"BANKA","program":3},{"bank":"BANKB","program":1},)"
      R"({"bank":"BANKA","program":8},{"bank":"BANKB","program":8},{"bank":"BANKA","program":1},)"
      R"({"bank":"BANKA","program":1},{"bank":"BANKB","program":5},{"bank":"BANKA","program":2}]})";
  const std::string build =
      "POST /api/build HTTP/1.1\r\n" + head +
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  ASSERT_EQ(send_raw(studio.port, listing).status, 200);
  // The limit bounds the numbers of new descriptors, not their count: it
  // is put where six numbers below it are free.
  rlim_t n = 0;
  for (int free = 0; free < 6; ++n) free += descriptor_open(studio.pid(), n) ? 0 : 1;
  const rlimit low = {n, n};
  ASSERT_EQ(prlimit(studio.pid(), RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);
  // Connections that send nothing, opened until every number below the
  // limit is taken, whatever the studio closes meanwhile to make room.
  std::vector<int> idle;
  const auto fill = [&] {
    for (const auto until = Clock::now() + seconds(3);
         free_below(studio.pid(), n) > 0 && Clock::now() < until;) {
      idle.push_back(connect_to(studio.port));
      std::this_thread::sleep_for(milliseconds(10));
    }
    return free_below(studio.pid(), n) == 0;
  };
  ASSERT_TRUE(fill()) << idle.size() << " connections opened";
  const auto before = fixtures::snapshot(scratch.dir);
  // A bank added, so that the listing is made again.
  fs::create_directory(scratch.dir / "LATER");
  std::ofstream(scratch.dir / "LATER" / "LATER.bin") << std::string(4096, 'L');
  std::ofstream(scratch.dir / "LATER" / "LATER.txt") << "later\n";
  const auto after_change = fixtures::snapshot(scratch.dir);
  const std::string too_many = ": too many files are open; close some programs and try again.";
  // The build first: a build drops the listing held, whatever it met.
  const Answer built = send_raw(studio.port, build, seconds(5));
  EXPECT_EQ(built.status, 500) << built.raw;
  EXPECT_NE(built.body.find("Error: Could not open BANKA/BANKA.bin" + too_many), std::string::npos)
      << built.body;
  // The build's connection, closed, is taken again.
  for (const auto until = Clock::now() + seconds(1);
       free_below(studio.pid(), n) == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(5));
  ASSERT_TRUE(fill()) << idle.size() << " connections opened";
  const Answer listed = send_raw(studio.port, listing, seconds(5));
  EXPECT_EQ(listed.status, 500) << listed.raw;
  EXPECT_NE(listed.body.find("Error: Could not read the banks folder" + too_many),
            std::string::npos)
      << listed.body;
  EXPECT_EQ(fixtures::snapshot(scratch.dir), after_change);
  EXPECT_NE(before, after_change);

  for (const int fd : idle) {
    if (fd >= 0) close(fd);
  }
  for (const auto until = Clock::now() + seconds(2);
       free_below(studio.pid(), n) == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(10));
  const Answer again = send_raw(studio.port, listing);
  EXPECT_EQ(again.status, 200) << again.raw;
  EXPECT_NE(again.body.find("LATER"), std::string::npos) << again.body;
  EXPECT_EQ(send_raw(studio.port, build).status, 200);
  EXPECT_TRUE(fs::exists(scratch.dir / "NEW" / "NEW.bin"));
  EXPECT_TRUE(studio.alive()) << studio.output();
}

// When the system has no descriptor left for a connection waiting to be
// accepted (strace's injection of EMFILE on the running studio), the
// studio tries again after a pause rather than at once: fewer than 200
// tries in 2 s, under a fifth of a core. Once descriptors are there again,
// the waiting ping is answered.
TEST_F(Hostile, StraceNoDescriptorLeftIsWaitedFor) {
  if (sh("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const fs::path log = scratch.dir.parent_path() / "strace.log";
  std::string said;
  const pid_t tracer = attach_strace(studio->pid(), "accept,accept4", "error=EMFILE", log, said);
  if (tracer < 0) GTEST_SKIP() << "strace cannot attach to the studio here: " << said;
  const int fd = connect_to(studio->port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, studio->ping_request()));
  const double cpu_before = cpu_seconds(studio->pid());
  std::this_thread::sleep_for(seconds(2));
  const double cpu = cpu_seconds(studio->pid()) - cpu_before;
  kill(tracer, SIGTERM);
  waitpid(tracer, nullptr, 0);
  std::size_t tries = 0;
  const std::string traced = read_file(log);
  for (std::size_t at = traced.find("(INJECTED)"); at != std::string::npos;
       at = traced.find("(INJECTED)", at + 1))
    ++tries;
  if (tries == 0) {
    close(fd);
    GTEST_SKIP() << "the studio made no accept call of its own to refuse (Wine accepts in its "
                    "server): "
                 << traced.substr(0, 2000);
  }
  (void)std::printf("  figures: %zu accepts refused in 2 s; %.0f%% of a core\n", tries, 50 * cpu);
  EXPECT_LT(tries, 200u);
  EXPECT_LT(cpu, 0.4) << "s of CPU in 2 s";
  std::string got;
  EXPECT_TRUE(read_to_end(fd, got, seconds(1)));
  EXPECT_EQ(parse(got).status, 204) << got;
  close(fd);
  EXPECT_TRUE(studio->pings());
}

// 4,200 connections that send nothing, kept up: more than the lobby's
// 4,096. The one silent the longest makes room for each new one, so that
// a ping, whose request comes at once, is served: at least 90% of them
// within a second.
TEST(HostileMany, AFullLobbyMakesRoomForANewConnection) {
  constexpr std::size_t crowd = 4200;
  if (!descriptors_for(crowd + 1024)) {
    GTEST_SKIP() << "the hard limit of descriptors here is below " << crowd + 1024
                 << " (ulimit -Hn)";
  }
  Scratch scratch;
  fixtures::make_tree(scratch.dir, fixtures::sources);
  Studio studio(scratch.dir);
  ASSERT_NE(studio.port, 0) << studio.output();
  // It has raised its own limit to the hard one, as this process has
  // raised its own soft limit (which it inherited) to this test's need.
  if (!target.windows) {
    ASSERT_GE(descriptor_limit_of(studio.pid()), crowd + 1024);
  }
  const IdleCrowd idle(studio.port, crowd, milliseconds(100));
  for (const auto until = Clock::now() + seconds(10);
       idle.opened() < crowd && Clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_GE(idle.opened(), crowd);
  std::this_thread::sleep_for(milliseconds(500));
  Pings pings;
  for (int i = 0; i < 20; ++i) {
    pings.add(ping_ms(studio));
    std::this_thread::sleep_for(milliseconds(100));
  }
  pings.print("4,200 idle connections");
  EXPECT_GE(pings.answered * 10, pings.sent * 9) << idle.opened() << " connections opened";
  EXPECT_TRUE(studio.alive()) << studio.output();
}

// 500 connections that each send their request line at once, then the
// rest of their head a byte every 200 ms, hold off no ping: their heads are
// read by the lobby, not by threads waiting on them.
TEST_F(Hostile, TrickledHeadsHoldNoPingUp) {
  if (!descriptors_for(2048)) GTEST_SKIP() << "the hard limit of descriptors here is below 2048";
  const std::string request = studio->ping_request();
  const std::size_t line = request.find("\r\n") + 2;
  std::vector<int> slow;
  slow.reserve(500);
  for (int i = 0; i < 500; ++i) {
    const int fd = connect_to(studio->port);
    if (fd >= 0 && send_all(fd, request.substr(0, line))) slow.push_back(fd);
  }
  EXPECT_EQ(slow.size(), 500u);
  Pings pings;
  const auto began = Clock::now();
  for (std::size_t sent = 0; Clock::now() - began < seconds(3); ++sent) {
    for (const int fd : slow) send_all(fd, request.substr(line + sent, 1));
    pings.add(ping_ms(*studio));
    std::this_thread::sleep_until(began + milliseconds(200) * (sent + 1));
  }
  for (const int fd : slow) close(fd);
  pings.print("500 trickled heads");
  EXPECT_EQ(pings.answered, pings.sent);
}

// A head read in pieces, as the lobby reads what has come, is taken as a
// whole one would be, and the head's limits hold to the byte: each line at
// most 8 KiB with its CRLF (the request line's closed unanswered beyond
// that, a header line's refused), at most 32 header lines; one that stops
// coming, whether its sender goes silent or closes its side, is answered
// as the library answers a head that ends there.
TEST_F(Hostile, HeadsInPiecesKeepTheirLimits) {
  const std::string token = "X-Fxbank-Token: " + studio->token + "\r\n";
  const std::string check = R"({"name":"NEW"})";
  const std::string post =
      "POST /api/check HTTP/1.1\r\n" + studio->host() + token +
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(check.size()) + "\r\n";
  std::string lines;
  for (int i = 0; i < 28; ++i) lines += "X-Line-" + std::to_string(i) + ": x\r\n";
  const std::string ping = studio->ping_request();
  std::vector<std::string> sevens;
  for (std::size_t at = 0; at < ping.size(); at += 7) sevens.push_back(ping.substr(at, 7));
  enum Then { nothing, close_side };
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int status;  // 0: closed unanswered
    Then then;
  };
  const Case cases[] = {
      {"a header line of 8 KiB and one byte",
       {post + "X-Long: " + std::string(8192 - 9, 'x') + "\r\n\r\n" + check},
       400,
       nothing},
      {"a header line of 8 KiB, its LF in the next piece",
       {post + "X-Long: " + std::string(8192 - 10, 'x') + "\r", "\n\r\n" + check},
       200,
       nothing},
      {"a header line of 8 KiB and one byte, its LF in the next piece",
       {post + "X-Long: " + std::string(8192 - 9, 'x') + "\r", "\n\r\n" + check},
       400,
       nothing},
      {"a request line of 8 KiB",
       {"GET /" + std::string(8192 - 16, 'n') + " HTTP/1.1\r\n" + studio->host() + token + "\r\n"},
       414,
       nothing},
      {"a request line of 8 KiB and one byte",
       {"GET /" + std::string(8192 - 15, 'n') + " HTTP/1.1\r\n" + studio->host() + token + "\r\n"},
       0,
       nothing},
      {"32 header lines in two pieces", {post + lines, "\r\n" + check}, 200, nothing},
      {"33 header lines, the last in a piece of its own",
       {post + lines, "X-Last: x\r\n\r\n" + check},
       400,
       nothing},
      {"a ping in pieces of 7 bytes", sevens, 204, nothing},
      {"a head that goes silent before its blank line", {post}, 400, nothing},
      {"a head whose sender closes its side before the blank line", {post}, 400, close_side},
      {"a request line that goes silent", {"GET /api/ping HTTP/1.1"}, 0, nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = connect_to(studio->port);
    ASSERT_GE(fd, 0);
    for (const std::string& piece : c.pieces) {
      EXPECT_TRUE(send_all(fd, piece));
      std::this_thread::sleep_for(milliseconds(30));
    }
    if (c.then == close_side) shutdown(fd, SHUT_WR);
    std::string got;
    EXPECT_TRUE(read_to_end(fd, got, seconds(3))) << "still open";
    close(fd);
    const Answer a = parse(got);
    EXPECT_EQ(a.status, c.status) << a.raw;
    if (c.status == 0) {
      EXPECT_EQ(got, "");
    }
  }
  EXPECT_TRUE(studio->pings());
}

// One request a connection: a second one sent behind the first on the same
// connection gets no answer, the answer says "Connection: close", and the
// connection is closed as soon as it is written.
TEST_F(Hostile, OneRequestAConnection) {
  const int fd = connect_to(studio->port);
  ASSERT_GE(fd, 0);
  const auto began = Clock::now();
  ASSERT_TRUE(send_all(fd, studio->ping_request() + studio->ping_request()));
  std::string got;
  EXPECT_TRUE(read_to_end(fd, got, seconds(2))) << "still open: " << got;
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began).count();
  close(fd);
  EXPECT_LT(took, 500) << got;
  const Answer a = parse(got);
  EXPECT_EQ(a.status, 204) << got;
  EXPECT_NE(a.head.find("\r\nConnection: close\r\n"), std::string::npos) << a.head;
  EXPECT_EQ(got.find("HTTP/1.1 ", 1), std::string::npos) << "a second answer: " << got;
}

// A request whose body comes a byte every half second is dropped by the
// deadline, 5 s from the request's first byte, as a head that comes so
// is: the thread that reads a body waits no longer.
TEST_F(Hostile, SlowBodiesAreDroppedByTheDeadline) {
  const std::string body = R"({"name":"NEW","padding":")" + std::string(40, 'x') + "\"}";
  const std::string head =
      "POST /api/check HTTP/1.1\r\n" + studio->host() + "X-Fxbank-Token: " + studio->token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  std::vector<int> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(connect_to(studio->port));
    EXPECT_TRUE(send_all(slow.back(), head));
  }
  const auto began = Clock::now();
  std::vector<double> dropped(slow.size(), -1);
  for (std::size_t sent = 0; sent < body.size() && Clock::now() - began < seconds(8); ++sent) {
    const double at = std::chrono::duration<double>(Clock::now() - began).count();
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (dropped[i] < 0 && (closed_by_server(slow[i]) || !send_all(slow[i], body.substr(sent, 1))))
        dropped[i] = at;
    }
    if (std::count(dropped.begin(), dropped.end(), -1.0) == 0) break;
    std::this_thread::sleep_until(began + milliseconds(500) * (sent + 1));
  }
  for (std::size_t i = 0; i < slow.size(); ++i) {
    EXPECT_GE(dropped[i], 4.5) << "connection " << i;
    EXPECT_LE(dropped[i], 7.5) << "connection " << i;
    close(slow[i]);
  }
  EXPECT_TRUE(studio->pings());
}

// A connection whose receive buffer is the smallest the system gives, so
// that what it does not read stays with the server; -1 if it cannot be had.
int connect_reading_little(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// An answer that the client does not read is given up once it cannot be
// written for 2 s (a send that would wait longer returns), so that the
// thread writing it is freed: read 6 s later, less than the whole answer
// comes. The answer is a listing larger than the socket's send buffer can
// grow to here (tcp_wmem), and the client's receive buffer is small.
TEST(HostileBig, AnAnswerNotReadIsGivenUp) {
  std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
  long least = 0;
  long usual = 0;
  long most = 0;
  if (!(wmem >> least >> usual >> most) || most <= 0)
    GTEST_SKIP() << "the largest send buffer cannot be read from /proc/sys/net/ipv4/tcp_wmem";
  // About 500 bytes a bank in the listing; a quarter more than the buffer.
  const long banks = most / 400 + 1000;
  if (banks > 40000) {
    GTEST_SKIP() << "a send buffer of " << most << " bytes needs a listing of " << banks
                 << " banks, too many to make here";
  }
  Scratch scratch;
  std::vector<fixtures::Node> tree;
  for (long i = 0; i < banks; ++i) {
    const std::string name = "S" + std::to_string(100000 + i);
    for (fixtures::Node& n : fixtures::bank(name)) tree.push_back(std::move(n));
  }
  fixtures::make_tree(scratch.dir, tree);
  Studio studio(scratch.dir);
  ASSERT_NE(studio.port, 0) << studio.output();
  const std::string listing = "GET /api/banks HTTP/1.1\r\n" + studio.host() +
                              "X-Fxbank-Token: " + studio.token + "\r\n\r\n";
  // The bytes that come on fd until the server closes it, within 30 s:
  // more than read_to_end takes.
  const auto bytes_to_end = [](int fd) {
    std::size_t n = 0;
    char buf[65536];
    pollfd p = {fd, POLLIN, 0};
    for (const auto until = Clock::now() + seconds(30); Clock::now() < until;) {
      if (poll(&p, 1, 1000) <= 0) continue;
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got <= 0) break;
      n += static_cast<std::size_t>(got);
    }
    return n;
  };
  const int first = connect_to(studio.port);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(send_all(first, listing));
  const std::size_t whole = bytes_to_end(first);
  close(first);
  ASSERT_GT(whole, static_cast<std::size_t>(most)) << "the listing fits the send buffer";
  const int fd = connect_reading_little(studio.port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, listing));
  std::this_thread::sleep_for(seconds(6));
  const std::size_t got = bytes_to_end(fd);
  close(fd);
  EXPECT_LT(got, whole) << "the whole answer was written after 6 s unread";
  EXPECT_TRUE(studio.pings());
}

// An answer that the client takes slowly comes whole although the client
// sent more than the request (here 20 KB after it, never read): the
// connection is closed once what the client still sends has been read,
// not with a reset that would throw away what is still to be sent.
TEST_F(Hostile, AnAnswerOutlivesWhatIsLeftUnread) {
  const std::string request = "GET /js/main.mjs HTTP/1.1\r\n" + studio->host() + "\r\n";
  const Answer whole = send_raw(studio->port, request);
  ASSERT_EQ(whole.status, 200) << whole.raw;
  const int fd = connect_reading_little(studio->port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, request + std::string(20000, 'x')));
  std::this_thread::sleep_for(milliseconds(300));
  std::string got;
  EXPECT_TRUE(read_to_end(fd, got, seconds(2)));
  close(fd);
  EXPECT_EQ(got.size(), whole.raw.size());
  EXPECT_TRUE(got == whole.raw);
}

// The studio raises its soft limit of descriptors to the hard one at its
// start, for the connections its lobby holds: started with a soft limit of
// 1024 under a higher hard one, it runs with the hard one.
TEST(HostileLimits, TheSoftLimitIsRaisedToTheHard) {
  if (target.windows)
    GTEST_SKIP() << "a Windows program's sockets are handles that no table of descriptors bounds";
  rlimit rl{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max <= 1024)
    GTEST_SKIP() << "the hard limit of descriptors here is not above 1024 (ulimit -Hn)";
  Scratch scratch;
  fixtures::make_tree(scratch.dir, fixtures::sources);
  const std::vector<std::string> saved = target.launcher;
  target.launcher = {"sh", "-c", "ulimit -Sn 1024 && exec \"$@\"", "sh"};
  target.launcher.insert(target.launcher.end(), saved.begin(), saved.end());
  Studio studio(scratch.dir);
  target.launcher = saved;
  ASSERT_NE(studio.port, 0) << studio.output();
  const unsigned long soft = descriptor_limit_of(studio.pid());
  if (rl.rlim_max == RLIM_INFINITY) {
    EXPECT_GT(soft, 1024u);
  } else {
    EXPECT_EQ(soft, rl.rlim_max);
  }
  EXPECT_TRUE(studio.pings());
}

// A Range header that the library can read is ignored, as any other is:
// the answer is the one without it, 200 and the whole file, even for a
// range beyond the file's end.
TEST_F(Hostile, ARangeIsIgnored) {
  const std::string request = "GET /js/main.mjs HTTP/1.1\r\n" + studio->host();
  const Answer plain = send_raw(studio->port, request + "\r\n");
  ASSERT_EQ(plain.status, 200) << plain.raw;
  for (const char* range : {"bytes=0-9", "bytes=-10", "bytes=999999999-"}) {
    SCOPED_TRACE(range);
    const Answer a = send_raw(studio->port, request + "Range: " + range + "\r\n\r\n");
    EXPECT_EQ(a.status, 200) << a.head;
    EXPECT_TRUE(a.raw == plain.raw) << a.head;
  }
}

// 300 connections that each send 31 header lines of 8 KiB and most of a
// 32nd, then the rest of it a byte every half second: their heads would
// take 78 MB, but the lobby keeps heads within 16 MiB together (the
// connection whose head takes the most is closed), and the studio grows
// by less than 48 MiB, answering pings meanwhile.
TEST_F(Hostile, HeldHeadsLeaveMemoryBounded) {
  if (!descriptors_for(2048)) {
    GTEST_SKIP() << "the hard limit of descriptors here is below 2048";
  }
  const long idle = resident_kib(studio->pid());
  ASSERT_GT(idle, 0);
  std::string head = "GET /api/ping HTTP/1.1\r\n" + studio->host();
  for (int i = 0; i < 30; ++i)
    head += "X-Fill-" + std::to_string(i) + ": " + std::string(8170, 'x') + "\r\n";
  head += "X-Last: " + std::string(8000, 'x');
  std::vector<int> heavy;
  heavy.reserve(300);
  for (int i = 0; i < 300; ++i) {
    const int fd = connect_to(studio->port);
    if (fd < 0) continue;
    heavy.push_back(fd);
    send_all(fd, head);
  }
  EXPECT_EQ(heavy.size(), 300u);
  long most = 0;
  Pings pings;
  // Under Wine each of the lobby's socket calls is a trip to Wine's server:
  // reading 78 MB of heads from 300 connections, on two busy cores, has
  // held a ping for more than a second (2 of 6, once in 8 runs).
  pings.within_s = target.windows ? 3 : 1;
  const auto began = Clock::now();
  for (std::size_t sent = 0; Clock::now() - began < seconds(3); ++sent) {
    for (const int fd : heavy) (void)send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    most = std::max(most, resident_kib(studio->pid()));
    pings.add(ping_ms(*studio, seconds(pings.within_s)));
    std::this_thread::sleep_until(began + milliseconds(500) * (sent + 1));
  }
  for (const int fd : heavy) close(fd);
  pings.print("300 heads of 256 KiB");
  (void)std::printf("  figures: %ld KiB resident at most, %ld at rest\n", most, idle);
  EXPECT_EQ(pings.answered, pings.sent);
  EXPECT_LT(most - idle, 48 * 1024) << "idle " << idle << " KiB";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--studio=", 9) == 0) {
      studio_program = fs::absolute(argv[i] + 9).string();
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (studio_program.empty() || !parse_target(static_cast<int>(rest.size()), rest.data())) {
    (void)std::fprintf(stderr,
                       "usage: %s --studio=PATH --fxbank=PATH [--launcher=CMD] "
                       "[--target=linux|windows]\n",
                       argv[0]);
    return 2;
  }
  (void)signal(SIGPIPE, SIG_IGN);
  return skips::run_all_tests();
}
