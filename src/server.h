// fxbank-studio's API: one request in, one answer out, with no socket in
// sight, so that the HTTP unit, the tests and the fuzz target all go
// through the same rules. Every rule of who may ask is here, in the order
// that the answers promise.
#ifndef FXBANK_SERVER_H_
#define FXBANK_SERVER_H_

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The largest request body taken, in bytes.
constexpr std::size_t max_body = std::size_t{64} * 1024;

// The deepest JSON nesting taken (the top level counts as 1), and the
// longest string, in bytes.
constexpr unsigned max_json_depth = 16;
constexpr std::size_t max_json_string = 4096;

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request as it came: the method and target of its request line, its
// headers (names in any letter case, in their order), and its body.
struct Request {
  std::string method;
  std::string target;  // the path and the query, as sent
  Headers headers;
  std::string body;
};

// An answer: its status, its headers (the content type and the headers
// that every answer carries among them) and its body.
struct Response {
  int status = 200;
  Headers headers;
  std::string body;
};

// The headers that every answer carries, whoever made it.
const Headers& security_headers();

// One file of the page, compiled into the program.
struct WebFile {
  const char* path;  // such as "/index.html"
  const char* type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

// The page's file at path, or null: the table that CMake generates from
// every file of web/.
const WebFile* find_web_file(const std::string& path);

class Studio {
 public:
  // Serves the banks of folder (empty: the working folder) at port, to
  // requests that carry token.
  Studio(std::string folder, std::string token, unsigned port);

  // The answer to a request whose head alone has come, when a rule that
  // needs no body refuses it: true, with the refusal in res. False if the
  // body may be read.
  bool refuses_head(const Request& req, Response& res) const;

  // The whole answer to a request.
  Response handle(const Request& req);

  // Called once POST /api/quit is answered.
  void on_quit(std::function<void()> quit) { quit_ = std::move(quit); }

  // Waits for a build under way and keeps any other from starting, for as
  // long as the lock is held: for the end of the program.
  std::unique_lock<std::mutex> hold_builds() { return std::unique_lock<std::mutex>(builds_); }

 private:
  Response banks() const;
  Response config(const std::string& query) const;
  Response check(const std::string& body) const;
  Response build(const std::string& body);
  Response quit();

  std::string folder_;
  std::string token_;
  std::string hosts_[2];
  std::mutex builds_;
  std::function<void()> quit_;
};

#endif  // FXBANK_SERVER_H_
