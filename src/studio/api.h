// fxbank-studio's API: one request in, one answer out, with no socket in
// sight, so that the HTTP server, the tests and the fuzz target all go
// through the same rules. A request passes the security rules
// (middleware.h) first, then goes to the one handler of its path: a table
// of method, path and handler. The handlers stand on the build, the
// listing, the configs and the texts, and hold no rule of their own.
#ifndef FXBANK_STUDIO_API_H_
#define FXBANK_STUDIO_API_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "studio/middleware.h"
#include "studio/request.h"

class Api {
 public:
  // Serves the banks of folder (empty: the working folder) at port, to
  // requests that carry token.
  Api(std::string folder, std::string token, unsigned port);

  // The answer to a request whose head alone has come, when a rule that
  // needs no body refuses it: true, with the refusal in res. False if the
  // body may be read.
  bool refuses_head(const Request& req, Response& res) const;

  // The whole answer to a request.
  Response handle(const Request& req);

  // Called once POST /api/quit is answered.
  void on_quit(std::function<void()> quit) { quit_ = std::move(quit); }

  // Starts listing the banks in the background, so that the first
  // GET /api/banks finds its answer made, or being made.
  void list_ahead();

  // How many times the banks have been listed for GET /api/banks and
  // GET /api/library: once for each stamp of the folder (library_stamp.h)
  // that a request met.
  unsigned listings_made() const;

  // For the end of the program: gives up a build under way unless its
  // moves have begun (nothing of it is left, and it is answered 503), or
  // else waits for its end; every build asked for from then on is answered
  // 503 and makes nothing.
  void stop_builds();

 private:
  // The handlers, each called through routes_ alone.
  // cppcheck-suppress unusedPrivateFunction
  Response banks(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response library(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response config(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response ping(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response stamp(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response check(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response build(const Request& req);
  // cppcheck-suppress unusedPrivateFunction
  Response quit(const Request& req);
  Response page(const Request& req, const std::string& path) const;

  struct Route {
    const char* method;  // GET also takes HEAD
    const char* path;
    Response (Api::*handler)(const Request& req);
  };
  static const Route routes_[];

  // The answers of GET /api/banks and GET /api/library, made together
  // once for each stamp and shared by every request that comes while they
  // are made or after, until a change.
  struct Listings;
  std::shared_ptr<Listings> listings_;

  // A build under way, run on a thread of its own.
  struct Run;

  std::string folder_;
  Gate gate_;
  std::mutex builds_;  // one build at a time
  std::mutex runs_;    // guards the two below
  bool stopping_ = false;
  std::shared_ptr<Run> running_;
  std::function<void()> quit_;
};

#endif  // FXBANK_STUDIO_API_H_
