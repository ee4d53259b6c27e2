// fxbank-studio end to end: the program is started as a user would start
// it (--no-browser --port 0), the address it prints is read, and requests
// go to it as raw bytes over a socket, so that any request at all can be
// sent: a wrong Host, a chunked body, OPTIONS, a connection that says
// nothing. Every answer is checked, refusals too, and the banks it builds
// are compared byte for byte with those of fxbank.
//
// Arguments: --studio=PATH, --fxbank=PATH, --launcher="CMD ...",
// --target=linux|windows, as the end-to-end tests take them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "raw_http.h"
#include "skips.h"
#include "texts_reached.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Node;
using fixtures::Scratch;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string studio_program;

// --- Talking to the server.

using raw_http::Answer;
using raw_http::connect_to;
using raw_http::read_to_end;

// The body of a as JSON (discarded if it is none).
json json_of(const Answer& a) { return json::parse(a.body, nullptr, false); }

// Sends raw as it is and reads the answer, for at most 20 s (a build under
// Wine takes a while).
Answer send_raw(int port, const std::string& raw) {
  return raw_http::send_raw(port, raw, std::chrono::seconds(20));
}

// --- The program under test.

class Served {
 public:
  // Starts the studio in dir, with args after --no-browser --port 0.
  // env: NAME=VALUE settings for it; browser: without --no-browser.
  explicit Served(const fs::path& dir, std::vector<std::string> args = {},
                  rlim_t file_size_limit = RLIM_INFINITY, std::vector<std::string> env = {},
                  bool browser = false, std::vector<std::string> before = {})
      : out_(dir.parent_path() / "studio.out") {
    std::vector<std::string> words = std::move(before);
    words.insert(words.end(), target.launcher.begin(), target.launcher.end());
    words.push_back(studio_program);
    if (!browser) words.emplace_back("--no-browser");
    if (std::find(args.begin(), args.end(), "--default-port") == args.end()) {
      words.insert(words.end(), {"--port", "0"});
    } else {
      args.clear();
    }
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
      if (file_size_limit != RLIM_INFINITY) {
        const rlimit rl = {file_size_limit, file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(127);
      }
      for (std::string& e : env) putenv(e.data());
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // Wine's first start in a prefix takes a while.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (port == 0 && Clock::now() < deadline && !exited(std::chrono::milliseconds(20))) {
      const std::string text = read_file(out_);
      const std::size_t at = text.find("http://127.0.0.1:");
      const std::size_t end = text.find('\n', at);
      if (at == std::string::npos || end == std::string::npos) continue;
      address = text.substr(at, end - at);
      if (!address.empty() && address.back() == '\r') address.pop_back();
      port = std::stoi(address.substr(17));
      token = address.substr(address.find("#token=") + 7);
    }
  }
  ~Served() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;

  // True once the program has ended, waiting for at most wait.
  bool exited(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    do {
      int ended = 0;
      if (pid_ > 0 && waitpid(pid_, &ended, WNOHANG) == pid_) {
        status_ = WIFEXITED(ended) ? WEXITSTATUS(ended) : 128 + WTERMSIG(ended);
        pid_ = -1;
      }
      if (pid_ < 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return false;
  }
  int status() const { return status_; }
  std::string output() const { return read_file(out_); }
  pid_t pid() const { return pid_; }

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }

  // A request as the page sends it.
  Answer get(const std::string& path) const {
    return send_raw(port, "GET " + path + " HTTP/1.1\r\nHost: " + host() +
                              "\r\nX-Fxbank-Token: " + token + "\r\n\r\n");
  }
  Answer post(const std::string& path, const std::string& body) const {
    return send_raw(port, "POST " + path + " HTTP/1.1\r\nHost: " + host() + "\r\nX-Fxbank-Token: " +
                              token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  int port = 0;
  std::string address, token;

 private:
  fs::path out_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// What every answer carries, and a refusal's body.
void expect_secure(const Answer& a) {
  EXPECT_EQ(a.header("content-security-policy"), "default-src 'self'; frame-ancestors 'none'");
  EXPECT_EQ(a.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(a.header("referrer-policy"), "no-referrer");
  EXPECT_EQ(a.header("cache-control"), "no-store");
  EXPECT_EQ(a.count("access-control-"), 0);
}

std::string problem_of(const Answer& a) {
  const json j = json_of(a);
  return j.is_object() && j.contains("problem") && j["problem"].is_string()
             ? j["problem"].get<std::string>()
             : "<no problem in " + a.body + ">";
}

// A path as the target's texts show it.
std::string shown_path(std::string p) {
  if (target.windows) std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// The console's text with the line ends that the API gives: LF.
std::string lf(std::string s) {
  for (std::size_t i = s.find("\r\n"); i != std::string::npos; i = s.find("\r\n", i)) s.erase(i, 1);
  return s;
}

json entries_of(const std::vector<fixtures::Pick>& picks) {
  json e = json::array();
  for (const auto& p : picks) e.push_back({{"bank", p.bank}, {"program", p.program}});
  return e;
}

std::string build_body(const std::string& name, const std::vector<fixtures::Pick>& picks) {
  return json{{"name", name}, {"entries", entries_of(picks)}}.dump();
}

class StudioTest : public ::testing::Test {
 protected:
  void serve(const std::vector<Node>& tree, std::vector<std::string> args = {},
             rlim_t limit = RLIM_INFINITY) {
    fixtures::make_tree(scratch.dir, tree);
    studio = std::make_unique<Served>(scratch.dir, std::move(args), limit);
    ASSERT_NE(studio->port, 0) << studio->output();
  }
  void TearDown() override {
    if (studio != nullptr && studio->pid() > 0) {
      studio->post("/api/quit", "{}");
      EXPECT_TRUE(studio->exited(std::chrono::seconds(5))) << studio->output();
    }
  }
  Scratch scratch;
  std::unique_ptr<Served> studio;
};

// --- Who may ask: what the HTTP server hands on. Each rule and their order
// are tested in process (tests/api_test.cc); here, that the rules meet the
// requests as they come over a socket, those that need no body before the
// body is read, and the HTTP library's own refusals.

TEST_F(StudioTest, SecurityRulesOverASocket) {
  serve(fixtures::sources);
  const std::string host = "Host: " + studio->host() + "\r\n";
  const std::string token = "X-Fxbank-Token: " + studio->token + "\r\n";
  const std::string json_type = "Content-Type: application/json\r\n";
  const std::string check = R"({"name":"NEW"})";
  const std::string length = "Content-Length: " + std::to_string(check.size()) + "\r\n";
  std::string deep = R"({"name":"NEW","x":)";
  for (int i = 1; i < 16; ++i) deep += "[";
  for (int i = 1; i < 16; ++i) deep += "]";
  deep += "}";
  const std::string deeper = "[" + deep + "]";
  const auto post = [&](const std::string& headers, const std::string& body) {
    return "POST /api/check HTTP/1.1\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a name that rebinds to 127.0.0.1",
       "GET /api/banks HTTP/1.1\r\nHost: evil.example:" + std::to_string(studio->port) + "\r\n" +
           token + "\r\n",
       421},
      {"no Host, for a page", "GET / HTTP/1.1\r\n\r\n", 421},
      {"Host before OPTIONS", "OPTIONS /api/banks HTTP/1.1\r\nHost: x\r\n" + token + "\r\n", 421},
      {"OPTIONS", "OPTIONS /api/banks HTTP/1.1\r\n" + host + token + "\r\n", 403},
      {"OPTIONS, a CORS preflight",
       "OPTIONS /api/build HTTP/1.1\r\n" + host +
           "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
       403},
      {"no token", "GET /api/banks HTTP/1.1\r\n" + host + "\r\n", 403},
      {"token before Transfer-Encoding",
       "POST /api/check HTTP/1.1\r\n" + host + json_type +
           "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       403},
      {"chunked",
       "POST /api/check HTTP/1.1\r\n" + host + token + json_type +
           "Transfer-Encoding: chunked\r\n\r\n" + "e\r\n" + check + "\r\n0\r\n\r\n",
       411},
      // A body whose end is unclear (a length beside Transfer-Encoding, or a
      // last coding that is not chunked) is the library's 400 before any rule.
      {"chunked, with a length too",
       "POST /api/check HTTP/1.1\r\n" + host + token + json_type + length +
           "Transfer-Encoding: chunked\r\n\r\n" + check,
       400},
      {"any Transfer-Encoding, on a GET",
       "GET /api/banks HTTP/1.1\r\n" + host + token + "Transfer-Encoding: identity\r\n\r\n", 400},
      {"chunked, on a GET",
       "GET /api/banks HTTP/1.1\r\n" + host + token + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       411},
      {"a POST without a length",
       "POST /api/check HTTP/1.1\r\n" + host + token + json_type + "\r\n" + check, 411},
      {"a body over 64 KiB, never sent",
       "POST /api/check HTTP/1.1\r\n" + host + token + json_type + "Content-Length: 65537\r\n\r\n",
       413},
      {"size before content type",
       "POST /api/check HTTP/1.1\r\n" + host + token +
           "Content-Type: text/plain\r\nContent-Length: 100000\r\n\r\n",
       413},
      {"a length that is no number",
       "POST /api/check HTTP/1.1\r\n" + host + token + json_type + "Content-Length: 1e3\r\n\r\n",
       400},
      {"text/plain", post(host + token + "Content-Type: text/plain\r\n", check), 415},
      {"JSON, charset=utf-8",
       post(host + token + "Content-Type: Application/JSON; charset=UTF-8\r\n", check), 200},
      {"not JSON", post(host + token + json_type, "{\"name\":"), 400},
      {"JSON 17 deep", post(host + token + json_type, deeper), 400},
      {"a body of 64 KiB",
       post(host + token + json_type, check + std::string(65536 - check.size(), ' ')), 200},
      {"a request line the library cannot read", "GARBAGE\r\n\r\n", 400},
      {"a page without the token", "GET / HTTP/1.1\r\n" + host + "\r\n", 200},
      {"a path that climbs", "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
      {"a GET of a POST", "GET /api/build HTTP/1.1\r\n" + host + token + "\r\n", 405},
  };
  std::set<std::string> reached;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = send_raw(studio->port, c.request);
    EXPECT_EQ(a.status, c.status) << a.body;
    expect_secure(a);
    if (a.status >= 400) {
      EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
      EXPECT_EQ(problem_of(a).compare(0, 6, "Error:"), 0) << a.body;
    }
    // A "Studio" row of the texts list names the case that answers its text.
    for (const texts::Reached& r : texts::texts_reached) {
      if (r.table != std::string("Studio") || c.what != std::string(r.name)) continue;
      EXPECT_TRUE(std::regex_match(problem_of(a), texts::format_pattern(r.text))) << a.body;
      reached.insert(r.name);
    }
  }
  for (const texts::Reached& r : texts::texts_reached) {
    if (r.table == std::string("Studio")) {
      EXPECT_EQ(reached.count(r.name), 1u) << r.name;
    }
  }
}

// A connection that sends nothing, or stops halfway, is closed within 2 s,
// and ten of them at once hold off no request for longer.
TEST_F(StudioTest, IdleConnectionsAreClosed) {
  serve(fixtures::sources);
  std::vector<int> idle;
  idle.reserve(10);
  for (int i = 0; i < 10; ++i) idle.push_back(connect_to(studio->port));
  const int half = connect_to(studio->port);
  const std::string head = "GET /api/banks HTTP/1.1\r\nHost: " + studio->host() + "\r\n";
  EXPECT_EQ(write(half, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  for (const int fd : idle) {
    std::string got;
    EXPECT_TRUE(read_to_end(fd, got, std::chrono::milliseconds(2500)));
    close(fd);
  }
  std::string got;
  EXPECT_TRUE(read_to_end(half, got, std::chrono::milliseconds(2500)));
  close(half);
  EXPECT_EQ(studio->get("/api/ping").status, 204);
}

// --- The API.

std::string bin_with(std::initializer_list<std::string> slots) {
  std::string s;
  for (const auto& p : slots) s += p;
  return s;
}

TEST_F(StudioTest, BanksConfigsAndTwins) {
  const std::string zero(512, '\0');
  const std::string a3 = fixtures::slot_bytes("BANKA", 3);
  const std::string b1 = fixtures::slot_bytes("BANKB", 1);
  const auto u = [](int n) { return fixtures::slot_bytes("TWINS", n); };
  serve(
      fixtures::join({fixtures::sources,
                      {fixtures::folder("TWINS"),
                       {"TWINS/TWINS.bin", bin_with({a3, zero, zero, b1, zero, u(6), u(7), u(8)})},
                       {"TWINS/TWINS.txt", "T1,first\nT2,crlf\r\n  T3 spaced,three\nnocomma\n"},
                       fixtures::folder("BROKEN"),
                       {"BROKEN/BROKEN.txt", "x\n"},
                       fixtures::folder("EMPTY"),
                       {"MIX.cfg", "BANKA 1\n"},
                       {"alpha.cfg", ""},
                       {"ZED.cfg", ""},
                       {"TOOLONGNAME.cfg", ""},
                       {"notes.txt", ""}}}));
  const Answer a = studio->get("/api/banks");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
  expect_secure(a);
  const json got = json_of(a);
  const auto programs = [](const std::string& bank, std::vector<json> twins) {
    json list = json::array();
    for (int p = 1; p <= 8; ++p) {
      std::string line = fixtures::line_of(bank, p);
      line.pop_back();
      list.push_back(
          {{"number", p}, {"line", line}, {"twin", twins[static_cast<std::size_t>(p - 1)]}});
    }
    return list;
  };
  const json null;
  json twins = json::array();
  const char* lines[] = {"T1,first", "T2,crlf", "  T3 spaced,three", "nocomma", "", "", "", ""};
  const json groups[] = {1, 3, 3, 2, 3, null, null, null};
  for (int p = 0; p < 8; ++p)
    twins.push_back({{"number", p + 1}, {"line", lines[p]}, {"twin", groups[p]}});
  const json want = {
      {"folder", got["folder"]},
      {"banks",
       {{{"name", "BANKA"},
         {"programs", programs("BANKA", {null, null, 1, null, null, null, null, null})},
         {"problem", null}},
        {{"name", "BANKB"},
         {"programs", programs("BANKB", {2, null, null, null, null, null, null, null})},
         {"problem", null}},
        {{"name", "BROKEN"},
         {"programs", json::array()},
         {"problem", "Error: Could not open bin file: " + shown_path("BROKEN/BROKEN.bin") + "."}},
        {{"name", "TWINS"}, {"programs", twins}, {"problem", null}}}},
      {"configs", {"alpha", "MIX", "ZED"}}};
  EXPECT_EQ(got, want) << got.dump(1);
  const std::string folder = got["folder"].get<std::string>();
  if (!target.windows) {
    EXPECT_EQ(fs::path(folder), fs::canonical(scratch.dir));
  }
  EXPECT_EQ(folder.substr(folder.size() - 4), "work");
}

// The library's stamp: the same while nothing changes, another after a bank
// is added, removed or rewritten (in place, at the same size too), and
// after a file is written into a bank folder that came after the studio.
TEST_F(StudioTest, StampFollowsTheBanks) {
  serve(fixtures::sources);
  const auto stamp = [this] {
    const Answer a = studio->get("/api/stamp");
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
    std::string s = json_of(a).value("stamp", "");
    EXPECT_EQ(s.size(), 16u) << a.body;
    return s;
  };
  const std::string first = stamp();
  EXPECT_EQ(stamp(), first);
  std::vector<std::string> seen{first};
  // The system tells the studio of a change as it is made (under Wine, in
  // a moment): asked again for up to 3 s.
  const auto changed = [&](const char* what) {
    SCOPED_TRACE(what);
    std::string now = stamp();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (now == seen.back() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      now = stamp();
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << now;
    seen.push_back(now);
  };
  const fs::path bin = scratch.dir / "BANKA" / "BANKA.bin";
  // Wine tells no change inside a bank folder (Windows does, through the
  // change notification of the whole tree), so the changes made in one
  // are asked of the Linux program only; the Windows program is asked of
  // banks added and removed.
  if (!target.windows) {
    fs::last_write_time(bin, fs::last_write_time(bin) + std::chrono::seconds(5));
    changed("a bin file's time");
    const fs::path txt = scratch.dir / "BANKA" / "BANKA.txt";
    const auto folder_time = fs::last_write_time(scratch.dir / "BANKA");
    const auto txt_time = fs::last_write_time(txt);
    fixtures::make_tree(scratch.dir, {{"BANKA/BANKA.txt", "A1,one\n"}});
    fs::last_write_time(scratch.dir / "BANKA", folder_time);
    fs::last_write_time(txt, txt_time);
    changed("a txt file of another size, the times kept");
  }
  fixtures::make_tree(scratch.dir, {fixtures::folder("NEW"), {"NEW/NEW.txt", "x\n"}});
  changed("a bank added");
  EXPECT_EQ(stamp(), seen.back());
  if (!target.windows) {
    const fs::path added = scratch.dir / "NEW" / "NEW.txt";
    const auto added_time = fs::last_write_time(added);
    fixtures::make_tree(scratch.dir, {{"NEW/NEW.txt", "xy\n"}});  // in place
    fs::last_write_time(added, added_time);
    changed("the added bank's txt file rewritten");
  }
  fs::remove_all(scratch.dir / "NEW");
  changed("a bank removed");
  EXPECT_EQ(studio->post("/api/stamp", "{}").status, 405);
}

// A ping over a socket: 204, no body, and the headers of every answer.
TEST_F(StudioTest, Ping) {
  serve(fixtures::sources);
  const Answer ping = studio->get("/api/ping");
  EXPECT_EQ(ping.status, 204);
  EXPECT_EQ(ping.body, "");
  expect_secure(ping);
}

// A listing's answer, made once and held for every request that asks for
// it: sent whole to each, to a HEAD as its length alone, and also to a
// client that closes its side once its request is sent. The listing is
// larger than a socket takes at once, so that it goes in many writes.
TEST_F(StudioTest, ASharedAnswerIsSentWhole) {
  constexpr std::size_t banks = 600;
  std::vector<Node> tree;
  for (std::size_t i = 0; i < banks; ++i) {
    for (Node& n : fixtures::bank("S" + std::to_string(1000 + i))) tree.push_back(std::move(n));
  }
  serve(tree);
  for (const std::string path : {"/api/banks", "/api/library"}) {
    SCOPED_TRACE(path);
    const std::string head = " " + path + " HTTP/1.1\r\nHost: " + studio->host() +
                             "\r\nX-Fxbank-Token: " + studio->token + "\r\n\r\n";
    const Answer a = studio->get(path);
    ASSERT_EQ(a.status, 200) << a.head;
    EXPECT_EQ(a.header("content-length"), std::to_string(a.body.size()));
    EXPECT_EQ(json_of(a)["banks"].size(), banks);
    EXPECT_GT(a.body.size(), std::size_t{128} * 1024);
    EXPECT_TRUE(studio->get(path).body == a.body);

    const Answer only_head = send_raw(studio->port, "HEAD" + head);
    EXPECT_EQ(only_head.status, 200);
    EXPECT_EQ(only_head.header("content-length"), a.header("content-length"));
    EXPECT_EQ(only_head.body, "");

    const int fd = connect_to(studio->port);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(raw_http::send_all(fd, "GET" + head));
    shutdown(fd, SHUT_WR);
    std::string got;
    EXPECT_TRUE(read_to_end(fd, got, std::chrono::seconds(20)));
    close(fd);
    EXPECT_TRUE(raw_http::parse(got).body == a.body) << got.size() << " bytes";
  }
}

// The bank and its report are exactly those of fxbank run on the config
// that the studio wrote, in a copy of the same folder.
TEST_F(StudioTest, BuildMatchesTheConsoleByteForByte) {
  Scratch cli;
  fixtures::make_tree(cli.dir, fixtures::sources);
  serve(fixtures::sources);
  const Answer a = studio->post("/api/build", build_body("MIX", fixtures::demo_picks));
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string cfg = read_file(scratch.dir / "MIX.cfg");
  EXPECT_EQ(cfg, fixtures::console(fixtures::config_of(fixtures::demo_picks)));
  std::ofstream(cli.dir / "MIX.cfg", std::ios::binary) << cfg;
  Launch launch;
  launch.dir = cli.dir;
  launch.args = {"MIX"};
  launch.one_file = true;
  const Result r = run(launch);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(json_of(a), (json{{"created", true}, {"report", lf(r.out)}, {"problem", nullptr}}));
  EXPECT_EQ(fixtures::snapshot(scratch.dir), fixtures::snapshot(cli.dir));
  EXPECT_EQ(fixtures::snapshot(scratch.dir),
            fixtures::tree_after(fixtures::sources,
                                 fixtures::join({fixtures::built("MIX", fixtures::demo_picks),
                                                 {{"MIX.cfg", cfg}}})));

  // Once more: the bank is there, and nothing changes.
  const Answer again = studio->post("/api/build", build_body("MIX", fixtures::demo_picks));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(problem_of(again), "Error: " + shown_path("MIX/MIX.bin") + " file already exists.");
  EXPECT_EQ(fixtures::snapshot(scratch.dir), fixtures::snapshot(cli.dir));
}

// A bank that cannot be written is a 500, and leaves neither bank nor
// config behind: the config is written only once its bank is in place.
// Each fault is a real one: a file-size limit that stops the bin file,
// and strace failing the bank folder's making or the txt file's write.
TEST_F(StudioTest, FailedWriteIs500) {
  if (target.windows) GTEST_SKIP() << "file-size limits and strace are the Linux program's";
  fixtures::make_tree(scratch.dir, fixtures::sources);
  const std::string dir = fs::canonical(scratch.dir).string();
  struct Case {
    const char* what;
    rlim_t file_size_limit;
    std::vector<std::string> strace;  // options after -f -o /dev/null; none without
    std::string problem;
    const char* reached;  // the report's last step
    std::vector<Node> left;
    bool created;  // the bank is in place, its config not
  };
  // No descriptor left (EMFILE, a process at its limit; ENFILE, the
  // system's) for a file that the build makes, or for the folder opened to
  // sync it: said of that file or folder, and blamed on the system.
  const std::string too_many = ": too many files are open; close some programs and try again.";
  const auto no_descriptor = [](const std::string& path, const char* error) {
    return std::vector<std::string>{
        "-e", "trace=openat", "-P", path, "-e", std::string("inject=openat:error=") + error};
  };
  const Case cases[] = {
      {"a file-size limit stops the bin file",
       1000,
       {},
       "Error: Could not write to bin file.",
       "Collecting data:\n",
       {fixtures::folder("MIX")},
       false},
      {"the bank's folder cannot be made",
       RLIM_INFINITY,
       {"-e", "trace=mkdir,mkdirat", "-e", "inject=mkdir,mkdirat:error=EIO"},
       "Error while creating folder: MIX.",
       "Creating new effects bank: MIX\n",
       {},
       false},
      {"the txt file meets a full disk",
       RLIM_INFINITY,
       {"-e", "trace=write", "-P", dir + "/MIX/MIX.txt.tmp", "-e", "inject=write:error=ENOSPC"},
       "Error: Could not write to txt file.",
       "Collecting data:\n",
       {fixtures::folder("MIX")},
       false},
      // The bank's folder is held: its files are made by their names in it.
      {"no descriptor is left for the bin file",
       RLIM_INFINITY,
       no_descriptor("MIX.bin.tmp", "EMFILE"),
       "Error: Could not open MIX/MIX.bin" + too_many,
       "Collecting data:\n",
       {fixtures::folder("MIX")},
       false},
      {"no descriptor is left for the txt file",
       RLIM_INFINITY,
       no_descriptor("MIX.txt.tmp", "ENFILE"),
       "Error: Could not open MIX/MIX.txt" + too_many,
       "Collecting data:\n",
       {fixtures::folder("MIX")},
       false},
      {"no descriptor is left for the folder's sync",
       RLIM_INFINITY,
       no_descriptor(".", "EMFILE"),
       "Error: Could not open ." + too_many,
       "Collecting data:\n",
       {fixtures::folder("MIX")},
       false},
      {"no descriptor is left for the config", RLIM_INFINITY,
       no_descriptor("MIX.cfg.tmp", "EMFILE"), "Error: Could not open MIX.cfg" + too_many,
       "Collecting data:\n", fixtures::built("MIX", fixtures::demo_picks), true},
  };
  const bool traces = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.strace.empty() && !traces) continue;
    std::vector<std::string> before;
    if (!c.strace.empty()) before = {"strace", "-f", "-o", "/dev/null"};
    before.insert(before.end(), c.strace.begin(), c.strace.end());
    Served served(scratch.dir, {}, c.file_size_limit, {}, false, before);
    ASSERT_NE(served.port, 0) << served.output();
    const Answer a = served.post("/api/build", build_body("MIX", fixtures::demo_picks));
    EXPECT_EQ(a.status, 500) << a.body;
    const json j = json_of(a);
    EXPECT_EQ(j["created"], c.created) << a.body;
    EXPECT_EQ(j["problem"], c.problem) << a.body;
    EXPECT_NE(j["report"].get<std::string>().find(c.reached), std::string::npos) << j["report"];
    EXPECT_EQ(fixtures::snapshot(scratch.dir), fixtures::tree_after(fixtures::sources, c.left));
    served.post("/api/quit", "");
    EXPECT_TRUE(served.exited(std::chrono::seconds(5))) << served.output();
    std::error_code ec;
    fs::remove_all(scratch.dir / "MIX", ec);  // what a case left, for the next
    fs::remove(scratch.dir / "MIX.cfg", ec);
  }
  if (!traces) GTEST_SKIP() << "strace is missing or cannot trace here (apt-get install strace)";
}

// Two builds of one name at once: one 200, one 409, and the bank whole.
TEST_F(StudioTest, ConcurrentBuildsOfOneName) {
  serve(fixtures::sources);
  auto other = fixtures::demo_picks;
  std::reverse(other.begin(), other.end());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "MIX" + std::to_string(round);
    Answer first;
    Answer second;
    const auto& picks_b = round % 2 == 0 ? fixtures::demo_picks : other;
    std::thread a(
        [&] { first = studio->post("/api/build", build_body(name, fixtures::demo_picks)); });
    std::thread b([&] { second = studio->post("/api/build", build_body(name, picks_b)); });
    a.join();
    b.join();
    const int winner = first.status == 200 ? 0 : 1;
    EXPECT_EQ(std::min(first.status, second.status), 200) << first.body << second.body;
    EXPECT_EQ(std::max(first.status, second.status), 409) << first.body << second.body;
    const auto& picks = winner == 0 ? fixtures::demo_picks : picks_b;
    const auto made = fixtures::built(name, picks);
    EXPECT_EQ(read_file(scratch.dir / name / (name + ".bin")), made[1].data);
    EXPECT_EQ(read_file(scratch.dir / (name + ".cfg")),
              fixtures::console(fixtures::config_of(picks)));
  }
}

// Banks of Unicode names are listed and built from; on Linux a folder name
// that is not UTF-8 is listed with a problem, and a txt line that is not
// UTF-8 is read as cp1252.
TEST_F(StudioTest, UnicodeNames) {
  const std::string cafe = "Caf\xC3\xA9";
  const std::string bank = "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA";  // Банк
  std::vector<Node> tree = fixtures::join({fixtures::bank(cafe), fixtures::bank(bank)});
  tree.push_back({cafe + "/" + cafe + ".txt", "Caf\xE9,cp1252 \x80\n"});
  if (!target.windows) {
    const std::string latin = "Lat\xE9";
    tree.push_back(fixtures::folder(latin));
    tree.push_back({latin + "/" + latin + ".txt", ""});
  }
  serve(tree);
  const Answer a = studio->get("/api/banks");
  ASSERT_EQ(a.status, 200);
  const json banks = json_of(a)["banks"];
  ASSERT_EQ(banks.size(), target.windows ? 2u : 3u) << a.body;
  EXPECT_EQ(banks[0]["name"], cafe);
  EXPECT_EQ(banks[0]["programs"][0]["line"], cafe + ",cp1252 \xE2\x82\xAC");
  if (!target.windows) {
    EXPECT_EQ(banks[1]["name"], "Lat\xEF\xBF\xBD");
    EXPECT_EQ(banks[1]["programs"], json::array());
    EXPECT_EQ(
        banks[1]["problem"],
        "Error: the folder name Lat\xEF\xBF\xBD is not valid UTF-8; rename it to pick from it.");
  }
  EXPECT_EQ(banks[banks.size() - 1]["name"], bank);
  std::vector<fixtures::Pick> picks;
  for (int p = 1; p <= 8; ++p) picks.push_back({p % 2 == 1 ? bank : cafe, p});
  const Answer b = studio->post("/api/build", build_body("\xC3\x9C"
                                                         "ber",
                                                         picks));
  EXPECT_EQ(b.status, 200) << b.body;
  EXPECT_EQ(read_file(scratch.dir /
                      "\xC3\x9C"
                      "ber" /
                      "\xC3\x9C"
                      "ber.bin"),
            fixtures::built("x", picks)[1].data);
}

// --- The program.

TEST_F(StudioTest, QuitStopsItWithin2Seconds) {
  serve(fixtures::sources);
  const auto asked = Clock::now();
  const Answer a = studio->post("/api/quit", "");
  EXPECT_EQ(a.status, 200);
  expect_secure(a);
  ASSERT_TRUE(studio->exited(std::chrono::seconds(2))) << studio->output();
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
  EXPECT_EQ(studio->status(), 0);
  EXPECT_EQ(studio->get("/api/ping").status, 0);
  const std::string out = studio->output();
  EXPECT_NE(out.find("Press Ctrl-C or close this window to stop."), std::string::npos) << out;
}

// What it prints once it serves: the folder, and the address with a token
// of 128 random bits, a new one each time it starts.
TEST_F(StudioTest, PrintsItsAddressWithA128BitToken) {
  serve(fixtures::sources);
  std::string out = studio->output();
  if (target.windows) out = lf(out);
  const std::regex printed(
      "fxbank-studio serves the banks of [^\n]+ at\n\n"
      "    http://127\\.0\\.0\\.1:([0-9]+)/#token=([0-9a-f]{32})\n\n"
      "Press Ctrl-C or close this window to stop\\.\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m, printed)) << out;
  EXPECT_EQ(m[1].str(), std::to_string(studio->port));
  EXPECT_EQ(m[2].str(), studio->token);
  Served second(scratch.dir);
  ASSERT_NE(second.port, 0) << second.output();
  EXPECT_EQ(second.token.size(), 32u);
  EXPECT_NE(second.token, studio->token);
  second.post("/api/quit", "");
  EXPECT_TRUE(second.exited(std::chrono::seconds(5)));
}

// The process that pid started (the program under strace), or -1.
pid_t child_of(pid_t pid) {
  const std::string p = std::to_string(pid);
  std::ifstream in("/proc/" + p + "/task/" + p + "/children");
  pid_t child = -1;
  in >> child;
  return child;
}

// True once the process pid has ended, waiting for at most wait: gone, or
// its main thread a zombie. strace holds a thread that it delays, killed by
// the process's exit, until the delay is over, and reaps the process only
// then; so would a disk that is slow indeed keep a thread in its sync.
bool ends_within(pid_t pid, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  do {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return true;
    const char state = stat[paren + 2];
    if (state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < deadline);
  return false;
}

// A quit while a build waits on the disk (strace makes its syncs slow),
// asked for or by a signal: a build that has not begun to move its files
// to their names is given up and answered 503, and the studio ends within
// 2 s, its folder as it was;
// one that is moving them (the bank's folder held in its sync, after the
// moves) finishes first, and the bank and its config are whole.
TEST_F(StudioTest, QuitDuringABuildGivesItUpBeforeItsMoves) {
  if (target.windows) GTEST_SKIP() << "strace traces the Linux program only";
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or cannot trace here (apt-get install strace)";
  fixtures::make_tree(scratch.dir, fixtures::sources);
  // strace knows a descriptor by the full path it has, links resolved.
  const std::string mix = (fs::canonical(scratch.dir) / "MIX").string();
  const std::string cfg = fixtures::console(fixtures::config_of(fixtures::demo_picks));
  struct Case {
    const char* what;
    std::vector<std::string> strace;
    bool built;
    bool by_signal;  // SIGTERM, not POST /api/quit
  };
  const std::vector<std::string> every_sync = {"-e", "inject=fsync:delay_exit=5000000"};
  const Case cases[] = {
      {"every sync 5 s", every_sync, false, false},
      {"every sync 5 s, SIGTERM", every_sync, false, true},
      {"the bank's folder's sync 2 s",
       {"-P", mix, "-e", "inject=fsync:delay_exit=2000000"},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> before = {"strace", "-f", "-o", "/dev/null", "-e", "trace=fsync"};
    before.insert(before.end(), c.strace.begin(), c.strace.end());
    Served served(scratch.dir, {}, RLIM_INFINITY, {}, false, before);
    ASSERT_NE(served.port, 0) << served.output();
    const pid_t program = child_of(served.pid());
    ASSERT_GT(program, 0) << "the program under strace cannot be found in /proc";
    Answer built;
    std::thread build(
        [&] { built = served.post("/api/build", build_body("MIX", fixtures::demo_picks)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = Clock::now();
    Answer quit;
    if (c.by_signal) {
      ASSERT_EQ(kill(program, SIGTERM), 0);
    } else {
      quit = served.post("/api/quit", "");
      EXPECT_EQ(quit.status, 200);
    }
    const bool ended = ends_within(program, std::chrono::seconds(c.built ? 10 : 2));
    const auto took = Clock::now() - asked;
    build.join();
    EXPECT_TRUE(ended) << served.output();
    ASSERT_TRUE(served.exited(std::chrono::seconds(10))) << served.output();
    EXPECT_EQ(served.status(), 0);
    if (c.built) {
      EXPECT_GT(took, std::chrono::seconds(1)) << "the quit came after the build's end";
      EXPECT_EQ(built.status, 200) << built.body;
      EXPECT_EQ(json_of(built)["created"], true) << built.body;
      // Compared whole, and said briefly: the banks' bytes would fill the
      // screen.
      EXPECT_TRUE(fixtures::snapshot(scratch.dir) ==
                  fixtures::tree_after(fixtures::sources,
                                       fixtures::join({fixtures::built("MIX", fixtures::demo_picks),
                                                       {{"MIX.cfg", cfg}}})))
          << "the bank and its config are not whole, or something else is there";
    } else {
      EXPECT_LT(took, std::chrono::seconds(2));
      EXPECT_EQ(built.status, 503) << built.body;
      EXPECT_EQ(json_of(built),
                (json{{"created", false},
                      {"report", ""},
                      {"problem", "fxbank-studio is stopping: the bank MIX was not built."}}))
          << built.body;
      EXPECT_TRUE(fixtures::snapshot(scratch.dir) == fixtures::tree_after(fixtures::sources, {}))
          << "something of the bank is left";
    }
    fs::remove_all(scratch.dir / "MIX");  // and what a failed case left, for the next
    fs::remove(scratch.dir / "MIX.cfg");
  }
}

// The new config is written as a bank's files are: its temporary file
// synced before the move to its name, and the folder synced after it.
// Either sync failing (strace fails it) is a 500 that names the config,
// with the bank in place and nothing of the config left, under either name;
// so whether the studio runs in the banks folder or beside it, given the
// banks folder, as the folder synced is the config's own.
TEST_F(StudioTest, ConfigWhoseSyncFails) {
  if (target.windows) GTEST_SKIP() << "strace traces the Linux program only";
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or cannot trace here (apt-get install strace)";
  fixtures::make_tree(scratch.dir, fixtures::sources);
  // strace knows a descriptor by the full path it has, links resolved.
  const std::string dir = fs::canonical(scratch.dir).string();
  struct Case {
    const char* what;
    std::vector<std::string> strace;
  };
  const Case cases[] = {
      {"the temporary file's sync", {"-P", dir + "/MIX.cfg.tmp", "-e", "inject=fsync:error=EIO"}},
      // The first sync of the folder is the bank's, which made MIX in it.
      {"the folder's sync after the move", {"-P", dir, "-e", "inject=fsync:error=EIO:when=2"}},
  };
  const fs::path beside = scratch.root() / "beside";
  fs::create_directory(beside);
  for (const bool in_the_banks : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_the_banks ? ", in the banks folder" : ", beside it"));
      std::vector<std::string> before = {"strace", "-f", "-o", "/dev/null", "-e", "trace=fsync"};
      before.insert(before.end(), c.strace.begin(), c.strace.end());
      const std::vector<std::string> folder = {"../" + scratch.dir.filename().string()};
      Served served(in_the_banks ? scratch.dir : beside,
                    in_the_banks ? std::vector<std::string>{} : folder, RLIM_INFINITY, {}, false,
                    before);
      ASSERT_NE(served.port, 0) << served.output();
      const Answer a = served.post("/api/build", build_body("MIX", fixtures::demo_picks));
      EXPECT_EQ(a.status, 500) << a.body;
      const json j = json_of(a);
      EXPECT_EQ(j["created"], true) << a.body;
      EXPECT_EQ(j["problem"], "Error: Could not write to config file MIX.cfg.") << a.body;
      EXPECT_TRUE(
          fixtures::snapshot(scratch.dir) ==
          fixtures::tree_after(fixtures::sources, fixtures::built("MIX", fixtures::demo_picks)))
          << "the bank is not whole, or something of the config is left";
      served.post("/api/quit", "");
      EXPECT_TRUE(served.exited(std::chrono::seconds(5))) << served.output();
      EXPECT_TRUE(fs::is_empty(beside));
      fs::remove_all(scratch.dir / "MIX");  // and what a failed case left, for the next
      fs::remove(scratch.dir / "MIX.cfg");
    }
  }
}

// A config that another writer makes under the new bank's name while the
// build is under way (strace holds the build at a sync, and the test writes
// the config then) is never replaced, and never answered as written unless
// it holds the build's own entries; one of other entries is the name taken.
TEST_F(StudioTest, AConfigMadeMeanwhileIsNeverTakenAsWritten) {
  if (target.windows) GTEST_SKIP() << "strace traces the Linux program only";
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or cannot trace here (apt-get install strace)";
  fixtures::make_tree(scratch.dir, fixtures::sources);
  const std::string dir = fs::canonical(scratch.dir).string();
  auto other = fixtures::demo_picks;
  std::reverse(other.begin(), other.end());
  const std::string own = fixtures::console(fixtures::config_of(fixtures::demo_picks));
  const std::string others = fixtures::console(fixtures::config_of(other));
  struct Case {
    const char* what;
    std::string held;  // whose sync is held, once this file is there
    std::string seen;
    std::string config;  // what the other writer writes
    int status;
    std::string problem;  // empty: none
  };
  const std::string taken =
      "Error: MIX.cfg exists with other entries, and is never overwritten; choose another name.";
  const Case cases[] = {
      {"other entries, while the bank is synced", dir + "/MIX", "MIX/MIX.txt", others, 500, taken},
      {"other entries, while the config is synced", dir + "/MIX.cfg.tmp", "MIX.cfg.tmp", others,
       500, taken},
      {"the same entries, while the bank is synced", dir + "/MIX", "MIX/MIX.txt", own, 200, ""},
      {"the same entries, while the config is synced", dir + "/MIX.cfg.tmp", "MIX.cfg.tmp", own,
       200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served served(scratch.dir, {}, RLIM_INFINITY, {}, false,
                  {"strace", "-f", "-o", "/dev/null", "-e", "trace=fsync", "-P", c.held, "-e",
                   "inject=fsync:delay_exit=1000000"});
    ASSERT_NE(served.port, 0) << served.output();
    Answer a;
    std::thread build(
        [&] { a = served.post("/api/build", build_body("MIX", fixtures::demo_picks)); });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(scratch.dir / c.seen) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool seen = fs::exists(scratch.dir / c.seen);
    if (seen) std::ofstream(scratch.dir / "MIX.cfg", std::ios::binary) << c.config;
    build.join();
    ASSERT_TRUE(seen) << c.seen << " never appeared: " << a.body;
    EXPECT_EQ(a.status, c.status) << a.body;
    const json j = json_of(a);
    EXPECT_EQ(j["created"], true) << a.body;
    EXPECT_EQ(j["problem"], c.problem.empty() ? json(nullptr) : json(c.problem)) << a.body;
    EXPECT_TRUE(fixtures::snapshot(scratch.dir) ==
                fixtures::tree_after(fixtures::sources,
                                     fixtures::join({fixtures::built("MIX", fixtures::demo_picks),
                                                     {{"MIX.cfg", c.config}}})))
        << "the bank is not whole, or the other writer's config is not as it wrote it";
    served.post("/api/quit", "");
    EXPECT_TRUE(served.exited(std::chrono::seconds(5))) << served.output();
    fs::remove_all(scratch.dir / "MIX");
    fs::remove(scratch.dir / "MIX.cfg");
  }
}

TEST_F(StudioTest, InterruptStopsIt) {
  if (target.windows) GTEST_SKIP() << "Ctrl-C under Wine is not a signal that a test can send";
  serve(fixtures::sources);
  kill(studio->pid(), SIGINT);
  ASSERT_TRUE(studio->exited(std::chrono::seconds(2)));
  EXPECT_EQ(studio->status(), 0);
}

// The browser is opened by xdg-open (here a stand-in on PATH) with a file
// of the user's own in the runtime folder that sends it on to the address:
// the token never goes on a command line, and xdg-open's output goes
// nowhere. An xdg-open that fails is said, and the server goes on.
TEST_F(StudioTest, OpensTheBrowserThroughAFileOfItsOwn) {
  if (target.windows) GTEST_SKIP() << "xdg-open is the Linux program's";
  Scratch tools;
  const fs::path runtime = tools.dir / "runtime";
  fs::create_directory(runtime);
  const fs::path log = tools.dir / "xdg-open.log";
  for (const int status : {0, 3}) {
    SCOPED_TRACE(status);
    std::ofstream(tools.dir / "xdg-open")
        << "#!/bin/sh\n"
           "{ echo \"args $#: $*\"; stat -c %a \"${1#file://}\"; cat \"${1#file://}\"; } >"
        << log << "\necho xdg-open says hello; echo xdg-open complains >&2\nexit " << status
        << "\n";
    fs::permissions(tools.dir / "xdg-open", fs::perms::owner_all);
    const char* path = getenv("PATH");
    Served s(scratch.dir, {}, RLIM_INFINITY,
             {"PATH=" + tools.dir.string() + ":" + (path != nullptr ? path : ""),
              "XDG_RUNTIME_DIR=" + runtime.string()},
             true);
    ASSERT_NE(s.port, 0) << s.output();
    const fs::path page = runtime / ("fxbank-studio-" + std::to_string(s.port) + ".html");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (read_file(log).find("</html>") == std::string::npos && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string seen = read_file(log);
    EXPECT_EQ(seen.substr(0, seen.find('\n')), "args 1: file://" + page.string());
    EXPECT_NE(seen.find("\n600\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("url=" + s.address + "\""), std::string::npos) << seen;
    const char said[] = "open this address in your browser";
    while (status != 0 && s.output().find(said) == std::string::npos && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(s.get("/api/ping").status, 204);
    s.post("/api/quit", "{}");
    ASSERT_TRUE(s.exited(std::chrono::seconds(2)));
    const std::string out = s.output();
    EXPECT_EQ(out.find("xdg-open"), std::string::npos) << out;
    EXPECT_EQ(out.find(said) != std::string::npos, status != 0) << out;
    EXPECT_FALSE(fs::exists(page));
    fs::remove(log);
  }
}

// Without --port: 4096, or the first free one of the 20 after it; a second
// studio never shares the port of the first.
TEST_F(StudioTest, TheDefaultPorts) {
  serve(fixtures::sources, {"--default-port"});
  EXPECT_GE(studio->port, 4096);
  EXPECT_LE(studio->port, 4116);
  Served second(scratch.dir, {"--default-port"});
  if (second.port == 0 && second.exited(std::chrono::seconds(5)) && second.status() == 1)
    GTEST_SKIP() << "every port of 4096 to 4116 is taken here: " << second.output();
  EXPECT_GT(second.port, studio->port);
  EXPECT_LE(second.port, 4116);
  EXPECT_EQ(second.get("/api/ping").status, 204);
  second.post("/api/quit", "");
  EXPECT_TRUE(second.exited(std::chrono::seconds(5)));
}

TEST_F(StudioTest, APortThatIsTaken) {
  serve(fixtures::sources);
  Served second(scratch.dir, {"--port", std::to_string(studio->port)});
  // Served gives --port 0 first; the last --port counts.
  ASSERT_TRUE(second.exited(std::chrono::seconds(30)));
  EXPECT_EQ(second.status(), 1);
  EXPECT_EQ(second.output(), fixtures::console("Error: port " + std::to_string(studio->port) +
                                               " is in use; choose another with --port N, or "
                                               "--port 0 for any free one.\n"));
}

// The command line, as the console programs read theirs: help, version,
// the program's own options in both forms, and what it refuses, without
// serving. A folder that is not there shows an option that was taken.
TEST(StudioProgram, Options) {
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    bool whole = true;  // out is all of the output, not only its start
  };
  const std::string usage = "Usage: fxbank-studio [--no-browser] [--port N] [FOLDER]\n";
  const std::string hint = "Run fxbank-studio --help to see what it takes.\n";
  const std::string not_here = "Error: nothere is not a folder.\n";
  std::vector<Case> cases = {
      {{"--help"}, 0, usage, false},
      {{"-h", "-x"}, 0, usage, false},
      {{"nothere", "--version"},
       0,
       "fxbank-studio " FXBANK_VERSION "\nCopyright (c) 2026 the fxbank authors\n"
       "MIT License: the file LICENSE says what it allows.\n"},
      {{"-x"}, 2, "Error: -x is not an option of fxbank-studio.\n" + hint},
      {{"nothere", "--bogus", "--help"},
       2,
       "Error: --bogus is not an option of fxbank-studio.\n" + hint},
      {{"--no-browser=yes"},
       2,
       "Error: --no-browser=yes is not an option of fxbank-studio.\n" + hint},
      {{"--port", "65536"}, 2, "Error: 65536 is no port number (0 to 65535).\n" + hint},
      {{"--port=-1"}, 2, "Error: -1 is no port number (0 to 65535).\n" + hint},
      {{"--port="}, 2, "Error:  is no port number (0 to 65535).\n" + hint},
      {{"--port"}, 2, "Error: --port needs a port number, 0 to 65535.\n" + hint},
      {{"a", "b"}, 2, "Error: one folder only, not also b.\n" + hint},
      {{"nothere"}, 1, not_here},
      {{"--port=0", "nothere"}, 1, not_here},
      {{"--port", "65535", "--no-browser", "nothere"}, 1, not_here},
      {{"--", "-x"}, 1, "Error: -x is not a folder.\n"},
  };
  // The switch for help of Windows; elsewhere a name like any other.
  if (target.windows) {
    cases.push_back({{"/?"}, 0, usage, false});
  } else {
    cases.push_back({{"/?"}, 1, "Error: /? is not a folder.\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> words = target.launcher;
    words.push_back(studio_program);
    words.insert(words.end(), c.args.begin(), c.args.end());
    // A command line taken wrongly may serve: it is stopped after 30 s.
    std::string cmd = "timeout 30 ";
    for (const auto& w : words) cmd += "'" + w + "' ";
    cmd += "2>&1 </dev/null";
    FILE* p = popen(("cd " + scratch.dir.string() + " && " + cmd).c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    const std::string expected = fixtures::console(c.out);
    EXPECT_EQ(c.whole ? out : out.substr(0, expected.size()), expected);
  }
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
  return skips::run_all_tests();
}
