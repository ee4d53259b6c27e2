// fxbank-studio [--no-browser] [--port N] [FOLDER]: serves the banks of
// FOLDER to the user's own browser, on this computer only, so that a new
// bank can be built by pointing. Every text the program prints is in this
// file, or among the console's texts of the command line.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/command_line.h"
#include "console/printing.h"
#include "core/shown_text.h"
#include "studio/api.h"
#include "studio/http.h"
#include "sys/files.h"
#include "sys/studio.h"

namespace {

const char usage[] =
    "Usage: fxbank-studio [--no-browser] [--port N] [FOLDER]\n"
    "Serves the banks of FOLDER (by default the working folder) to your own\n"
    "browser, on this computer only, where a new bank is built by pointing.\n"
    "\n"
    "      --no-browser  print the address, but do not open a browser\n"
    "      --port N      serve on port N, or stop if it is taken; 0: any free port.\n"
    "                    By default 4096, or the first free one of the 20 after it\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Example: fxbank-studio --port 8080 banks\n"
    "Stop it with Ctrl-C, or by closing its window. The manual page is\n"
    "fxbank-studio(1).\n";

const char program[] = "fxbank-studio";

constexpr int default_port = 4096;
constexpr int more_ports = 20;

struct Options {
  bool browser = true;
  int port = -1;  // -1: the default and the ports after it
  std::string folder;
};

// The port that n gives, 0 to 65535; -1 if it gives none.
int port_number(const std::string& n) {
  long value = n.empty() || n.size() > 5 ? -1 : 0;
  for (const char c : n) value = c >= '0' && c <= '9' && value >= 0 ? value * 10 + (c - '0') : -1;
  return value <= 65535 ? static_cast<int>(value) : -1;
}

// Refuses the command line with text and the hint to --help: the exit
// status of a wrong command line.
int refuse(const std::string& text) {
  print_err(text + help_hint(program));
  return usage_status;
}

// Reads the command line into options: -1 to go on, or the exit status.
int parse(const std::vector<std::string>& args, Options& options) {
  const CommandLine line = read_command_line(args, {{"--no-browser", false}, {"--port", true}});
  switch (line.ask) {
    case CommandLine::run:
      break;
    case CommandLine::help:
      print_out(usage);
      return 0;
    case CommandLine::version:
      print_out(version_text(program));
      return 0;
    case CommandLine::bad_option:
      print_err(bad_option_text(program, line.bad));
      return usage_status;
    case CommandLine::missing_value:
      return refuse("Error: --port needs a port number, 0 to 65535.\n");
  }
  for (const auto& [name, value] : line.options) {
    if (name == "--no-browser") {
      options.browser = false;
    } else {
      options.port = port_number(value);
      if (options.port < 0)
        return refuse("Error: " + shown(value) + " is no port number (0 to 65535).\n");
    }
  }
  if (line.operands.size() > 1)
    return refuse("Error: one folder only, not also " + shown(line.operands[1]) + ".\n");
  if (!line.operands.empty()) options.folder = line.operands[0];
  return -1;
}

// A token of 128 random bits, in hex; empty if the system gives none.
std::string new_token() {
  unsigned char bytes[16];
  if (!sys::random_bytes(bytes, sizeof bytes)) return "";
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 15]);
  }
  return token;
}

// The end of the program, once asked for by an interrupt, POST /api/quit
// or a server that stopped.
class Stop {
 public:
  void ask() {
    const std::lock_guard<std::mutex> lock(m_);
    asked_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [this] { return asked_; });
  }
  void served() {
    const std::lock_guard<std::mutex> lock(m_);
    served_ = true;
    changed_.notify_all();
  }
  // Waits until serving has ended, for at most a second.
  void wait_served() {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait_for(lock, std::chrono::seconds(1), [this] { return served_; });
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool served_ = false;
};

int run(const std::vector<std::string>& args) {
  Options options;
  const int parsed = parse(args, options);
  if (parsed >= 0) return parsed;
  if (!options.folder.empty() && !sys::is_folder(options.folder))
    return fail("Error: %s is not a folder.\n", shown(options.folder).c_str());
  const std::string token = new_token();
  if (token.empty()) return fail("Error: the system gave no random numbers for a token.\n");

  // Before any thread starts, so that every thread holds them for the one
  // that waits for them.
  sys::catch_interrupts();
  sys::share_memory_among_threads();
  // As many connections as the system lets the process hold.
  HttpServer http(sys::raise_descriptor_limit());
  int port = -1;
  if (options.port >= 0) {
    port = http.bind(options.port);
    if (port < 0) {
      return fail(
          "Error: port %d is in use; choose another with --port N, or --port 0 for any "
          "free one.\n",
          options.port);
    }
  } else {
    for (int p = default_port; port < 0 && p <= default_port + more_ports; ++p) port = http.bind(p);
    if (port < 0) {
      return fail("Error: ports %d to %d are all in use; choose one with --port N.\n", default_port,
                  default_port + more_ports);
    }
  }

  Api studio(options.folder, token, static_cast<unsigned>(port));
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/#token=" + token;
  print_out("fxbank-studio serves the banks of " + shown(sys::full_path(options.folder)) +
            " at\n\n    " + address + "\n\nPress Ctrl-C or close this window to stop.\n");
  flush_out();
  // The page's first request for the banks finds them listed, or being listed.
  studio.list_ahead();

  Stop stop;
  studio.on_quit([&stop] { stop.ask(); });
  std::thread([&stop] {
    sys::wait_for_interrupt();
    stop.ask();
  }).detach();
  std::thread([&http, &studio, &stop] {
    http.serve(studio);
    stop.served();
    stop.ask();
  }).detach();
  const std::string tag = std::to_string(port);
  if (options.browser) {
    std::thread([address, tag] {
      if (!sys::open_browser(address, tag)) {
        print_out("No browser could be opened: open this address in your browser.\n");
        flush_out();
      }
    }).detach();
  }

  stop.wait();
  // A build under way is given up, and answered so, unless it is putting
  // its files in place: that it finishes first. None starts after it.
  studio.stop_builds();
  http.stop();
  stop.wait_served();
  sys::forget_browser(tag);
  print_out("fxbank-studio has stopped.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const int status = run(command_line(argc, argv));
  // A window of its own, opened by a double-click, stays to show why the
  // program could not serve.
  if (status != 0) hold_own_window();
  flush_out();
  // Threads may still wait on connections or on the browser: the process
  // ends without waiting for them.
  std::_Exit(status);
}
