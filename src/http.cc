#include "http.h"

#include <cstdint>
#include <string>

// The library without TLS or compression. A page loads its files and asks
// its questions at once, each on a connection of its own: room for them
// to wait to be accepted.
#define CPPHTTPLIB_LISTEN_BACKLOG 64
#include <httplib.h>

#include "api.h"
#include "sys.h"

namespace {

// Threads that serve connections, each one request. A connection that
// sends nothing is closed after a second, one that stops sending after a
// second without a byte. What the library does not bound: one that sends a
// byte now and then holds its thread for as long as its request lasts, and
// the number of header lines of a request (each at most 8 KiB) is not
// limited, so a local client can hold threads, and memory, for longer.
constexpr std::size_t serving_threads = 8;

Request record(const httplib::Request& req, bool with_body) {
  Request r;
  r.method = req.method;
  r.target = req.target;
  for (const auto& h : req.headers) r.headers.emplace_back(h.first, h.second);
  if (with_body) r.body = req.body;
  return r;
}

void write(const Response& from, httplib::Response& to) {
  to.status = from.status;
  std::string type;
  for (const auto& h : from.headers) {
    if (h.first == "Content-Type") {
      type = h.second;
    } else {
      to.set_header(h.first, h.second);
    }
  }
  if (type.empty()) {
    to.body = from.body;
  } else {
    to.set_content(from.body, type);
  }
}

}  // namespace

struct HttpServer::Impl {
  httplib::Server server;
};

HttpServer::HttpServer() : impl_(new Impl) {
  httplib::Server& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(serving_threads); };
  s.set_socket_options([](socket_t sock) { sys::own_port(static_cast<std::uintptr_t>(sock)); });
  // One request per connection: a refusal never leaves a body unread on a
  // connection that goes on, and an idle connection ends within a second
  // (keep-alive), as does one that stops sending halfway (read timeout).
  s.set_keep_alive_max_count(1);
  s.set_keep_alive_timeout(1);
  s.set_read_timeout(1, 0);
  s.set_write_timeout(2, 0);
  s.set_payload_max_length(max_body);
  // An answer goes out at once, not held back for an acknowledgement.
  s.set_tcp_nodelay(true);
  // Every answer carries the security headers, also the library's own (a
  // request line it cannot read, say), and never an Access-Control header.
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    for (auto it = res.headers.begin(); it != res.headers.end();) {
      it = it->first.compare(0, 15, "Access-Control-") == 0 ? res.headers.erase(it) : ++it;
    }
    for (const auto& h : security_headers()) res.set_header(h.first, h.second);
  });
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content("{\"problem\":\"Error: the request could not be read.\"}",
                        "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }));
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(int port) {
  httplib::Server& s = impl_->server;
  if (port == 0) return s.bind_to_any_port("127.0.0.1");
  return s.bind_to_port("127.0.0.1", port) ? port : -1;
}

bool HttpServer::serve(Api& studio) {
  httplib::Server& s = impl_->server;
  // The rules that need no body come before the body is read.
  s.set_pre_routing_handler([&studio](const httplib::Request& req, httplib::Response& res) {
    Response refusal;
    if (!studio.refuses_head(record(req, false), refusal))
      return httplib::Server::HandlerResponse::Unhandled;
    write(refusal, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_expect_100_continue_handler([&studio](const httplib::Request& req, httplib::Response& res) {
    Response refusal;
    if (!studio.refuses_head(record(req, false), refusal)) return 100;
    write(refusal, res);
    return refusal.status;
  });
  const auto handler = [&studio](const httplib::Request& req, httplib::Response& res) {
    write(studio.handle(record(req, true)), res);
  };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  s.Options(".*", handler);
  return s.listen_after_bind();
}

void HttpServer::stop() { impl_->server.stop(); }
