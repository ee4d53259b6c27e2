/*
 * Runs a program as a child process and captures what it prints. The parsed arguments fill one
 * global target, which start reads to build the command line, so parse_target has to run first.
 * start forks, sets up the child's streams, signals and limits, and returns a Child that finish
 * polls until the process ends. The output travels through two files beside the working directory,
 * which finish reads into the Result and then deletes.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

Target target;

bool parse_target(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--fxbank=", 0) == 0) {
      // Made absolute here because the child changes its directory before exec, where a relative
      // path would no longer lead to the program.
      target.program = fs::absolute(a.substr(9)).string();
    } else if (a.rfind("--fxbank-list=", 0) == 0) {
      target.list_program = fs::absolute(a.substr(14)).string();
    } else if (a.rfind("--launcher=", 0) == 0) {
      std::istringstream words(a.substr(11));
      // Splits at whitespace without regard to quotes, so "emu -q" becomes two words.
      for (std::string w; words >> w;) target.launcher.push_back(w);
    } else if (a == "--target=windows") {
      target.windows = true;
    } else if (a != "--target=linux") {
      (void)std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
      return false;
    }
  }
  if (target.program.empty()) {
    (void)std::fprintf(
        stderr, "usage: %s --fxbank=PATH [--launcher=CMD] [--target=linux|windows]\n", argv[0]);
    return false;
  }
  return true;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Child start(const Launch& launch) {
  static std::atomic<int> serial{0};
  Child child;
  // The serial keeps apart two children started in one directory: for a dir ending in "w" they
  // write w.1.out and w.2.out.
  const std::string base = launch.dir.filename().string() + "." + std::to_string(++serial);
  child.out = launch.dir.parent_path() / (base + ".out");
  child.err = launch.dir.parent_path() / (base + ".err");
  std::vector<std::string> words = launch.wrapper;
  words.insert(words.end(), target.launcher.begin(), target.launcher.end());
  words.push_back(launch.list ? target.list_program : target.program);
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // argv points into the strings of words, so words must not change from here until exec.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int terminal_slave = -1;
  if (launch.terminal) {
    child.terminal = posix_openpt(O_RDWR | O_NOCTTY);
    const char* name = child.terminal < 0 ? nullptr : ptsname(child.terminal);
    if (name == nullptr || grantpt(child.terminal) != 0 || unlockpt(child.terminal) != 0 ||
        (terminal_slave = open(name, O_RDWR | O_NOCTTY)) < 0) {
      if (child.terminal >= 0) close(child.terminal);
      child.terminal = -1;
      // The pid is still -1, by which finish knows that nothing was started.
      return child;
    }
    // Nothing typed comes back as output.
    termios mode;
    if (tcgetattr(terminal_slave, &mode) == 0) {
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      (void)tcsetattr(terminal_slave, TCSANOW, &mode);
    }
    (void)fcntl(child.terminal, F_SETFL, O_NONBLOCK);
    child.typed = launch.typed;
  }
  child.pid = fork();
  if (child.pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup shares the file offset, so the two streams follow one another in the file instead of
    // overwriting each other.
    const int err =
        launch.one_file ? dup(out) : open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(launch.dir.c_str()) != 0)
      _exit(127);
    if (terminal_slave >= 0) {
      // Replaces the files just put on 0 to 2; terminal output reaches child.out through drain in
      // the parent.
      if (setsid() < 0 || dup2(terminal_slave, 0) < 0 || dup2(terminal_slave, 1) < 0 ||
          dup2(terminal_slave, 2) < 0)
        _exit(127);
      close(terminal_slave);
      close(child.terminal);
    }
    if (launch.broken_pipe) {
      int p[2];
      // With the read end closed, a write to standard output raises SIGPIPE or, if that is
      // ignored, fails with EPIPE.
      if (pipe(p) != 0 || close(p[0]) != 0 || dup2(p[1], 1) < 0) _exit(127);
      close(p[1]);
    }
    // LeakSanitizer cannot run under ptrace: a sanitized program under
    // strace is checked for everything but leaks.
    if (!launch.wrapper.empty()) {
      const char* asan = getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
      (void)setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    // What the program does with these signals is its own business.
    (void)signal(SIGPIPE, SIG_DFL);
    (void)signal(SIGXFSZ, SIG_DFL);
    if (launch.file_size_limit != RLIM_INFINITY) {
      // An ignored signal stays ignored across exec, so a write beyond the limit fails with EFBIG
      // instead of killing the program.
      if (!launch.die_of_file_size) (void)signal(SIGXFSZ, SIG_IGN);
      const rlimit rl = {launch.file_size_limit, launch.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(127);
    }
    if (launch.gate >= 0) {
      // While this copy of the write end is open, the read below could never see end of file.
      if (launch.gate_writer >= 0) close(launch.gate_writer);
      char c;
      while (read(launch.gate, &c, 1) > 0) {
      }
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (terminal_slave >= 0) close(terminal_slave);
  return child;
}

namespace {

// Appends what the terminal has to give now to the file at path.
void drain(int terminal, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  char buf[4096];
  // The master is non-blocking, so read returns -1 once nothing is waiting and the loop ends.
  for (ssize_t n; (n = read(terminal, buf, sizeof buf)) > 0;) out.write(buf, n);
}

}  // namespace

Result finish(Child& child) {
  Result r;
  if (child.pid < 0) return r;
  // A run that hangs is killed after two minutes rather than holding CI.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  auto next_key = std::chrono::steady_clock::now();
  // Polls rather than blocks, since a child writing to a terminal that nobody drains would stall
  // when its buffer fills.
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (child.terminal >= 0) {
      drain(child.terminal, child.out);
      // Typed again and again: a console may drop what came before it read.
      if (!child.typed.empty() && std::chrono::steady_clock::now() > next_key) {
        (void)write(child.terminal, child.typed.data(), child.typed.size());
        next_key += std::chrono::milliseconds(100);
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // A second finish on the same child returns at once with status -1.
  child.pid = -1;
  if (child.terminal >= 0) {
    // Fetches what was written between the last poll and the exit.
    drain(child.terminal, child.out);
    close(child.terminal);
    child.terminal = -1;
  }
  // An exit with 1 gives 1; a death by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(child.out);
  r.err = read_file(child.err);
  fs::remove(child.out);
  // With one_file this file was never created: read_file gave an empty string, and remove accepts
  // a missing path.
  fs::remove(child.err);
  return r;
}

std::string without_strace_lines(const std::string& err) {
  std::string kept;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // getline strips the newline, so a last line that had none gains one here.
    if (line.rfind("strace: ", 0) != 0) kept += line + "\n";
  }
  return kept;
}
