// fxbank-studio [--no-browser] [--port N] [FOLDER]: serves the banks of
// FOLDER to the user's own browser, on this computer only, so that a new
// bank can be built by pointing. Every text the program prints is in this
// file.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api.h"
#include "console.h"
#include "http.h"
#include "sys.h"

namespace {

const char usage[] =
    "Usage: fxbank-studio [--no-browser] [--port N] [FOLDER]\n"
    "Serves the banks of FOLDER (by default the working folder) to your own\n"
    "browser, on this computer only, where a new bank is built by pointing.\n"
    "\n"
    "  --no-browser  print the address, but do not open a browser\n"
    "  --port N      serve on port N, or stop if it is taken; 0: any free port.\n"
    "                By default 4096, or the first free one of the 20 after it\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Example: fxbank-studio --port 8080 banks\n"
    "Stop it with Ctrl-C, or by closing its window. The manual page is\n"
    "fxbank-studio(1).\n";

const char try_help[] = "Try 'fxbank-studio --help' for more information.\n";

constexpr int default_port = 4096;
constexpr int more_ports = 20;

struct Options {
  bool browser = true;
  int port = -1;  // -1: the default and the ports after it
  std::string folder;
};

// Reads the command line into options: -1 to go on, or the exit status.
int parse(const std::vector<std::string>& args, Options& options) {
  bool folder_given = false;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "--help" || arg == "-h")) {
      print_out(usage);
      return 0;
    } else if (!options_end && arg == "--version") {
      printf_out("fxbank-studio (fxbank) %s\n", FXBANK_VERSION);
      return 0;
    } else if (!options_end && arg == "--no-browser") {
      options.browser = false;
    } else if (!options_end && (arg == "--port" || arg.compare(0, 7, "--port=") == 0)) {
      std::string n;
      if (arg == "--port") {
        if (i + 1 == args.size()) {
          print_err(std::string("fxbank-studio: --port needs a number\n") + try_help);
          return 2;
        }
        n = args[++i];
      } else {
        n = arg.substr(7);
      }
      long value = n.empty() || n.size() > 5 ? -1 : 0;
      for (const char c : n) value = c >= '0' && c <= '9' && value >= 0 ? value * 10 + (c - '0') : -1;
      if (value < 0 || value > 65535) {
        print_err("fxbank-studio: " + shown(n) + " is no port number (0 to 65535)\n" + try_help);
        return 2;
      }
      options.port = static_cast<int>(value);
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      print_err("fxbank-studio: unknown option " + shown(arg) + "\n" + try_help);
      return 2;
    } else if (folder_given) {
      print_err("fxbank-studio: one folder only, not also " + shown(arg) + "\n" + try_help);
      return 2;
    } else {
      options.folder = arg;
      folder_given = true;
    }
  }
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
  HttpServer http;
  int port = -1;
  if (options.port >= 0) {
    port = http.bind(options.port);
    if (port < 0) {
      return fail("Error: port %d is in use; choose another with --port N, or --port 0 for any "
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
  // A build under way finishes first, and none starts after it.
  const auto builds = studio.hold_builds();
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
