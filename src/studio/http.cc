#include "studio/http.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The library without TLS or compression, and its limits, which it takes
// as settings made before it is included.
//
// A page loads its files and asks its questions at once, each on a
// connection of its own, and a burst of connections must not crowd out
// the next one: room for 1024 to wait to be accepted.
#define CPPHTTPLIB_LISTEN_BACKLOG 1024
// A request's head: at most 32 header lines of at most 8 KiB each, a
// request line of at most 8 KiB with a target of at most 4 KiB. Anything
// longer is refused (400, 414) before more of it is kept.
#define CPPHTTPLIB_HEADER_MAX_COUNT 32
#define CPPHTTPLIB_HEADER_MAX_LENGTH 8192
#define CPPHTTPLIB_MAX_LINE_LENGTH 8192
#define CPPHTTPLIB_REQUEST_URI_MAX_LENGTH 4096
// No answer is ever cut into ranges (the ranges of every request are
// dropped before it is handled); this bounds what the library would make.
#define CPPHTTPLIB_RANGE_MAX_COUNT 1
// Threads that serve requests: 8 always, up to 64 while requests wait for
// one, the extra ones ending after 3 s without work.
#define CPPHTTPLIB_THREAD_POOL_COUNT 8
#define CPPHTTPLIB_THREAD_POOL_MAX_COUNT 64
#define CPPHTTPLIB_THREAD_POOL_IDLE_TIMEOUT 3
#include <httplib.h>

#include "core/messages.h"
#include "studio/api.h"
#include "studio/api_messages.h"
#include "studio/json_body.h"
#include "sys/studio.h"

namespace {

using Clock = std::chrono::steady_clock;

// Threads that serve requests, at most: a job queued finds an idle one,
// or one more is started for it.
constexpr std::size_t max_workers = CPPHTTPLIB_THREAD_POOL_MAX_COUNT;
// Requests accepted but not yet given a thread, at most.
constexpr std::size_t max_waiting_requests = 64;
// Connections held open until their first byte comes, at most; each for at
// most idle_connection_seconds.
constexpr std::size_t max_idle_connections = 4096;
constexpr int idle_connection_seconds = 1;
// A request must have arrived whole within this time from its first byte.
constexpr int request_deadline_ms = 5000;

Request record(const httplib::Request& req, bool with_body) {
  Request r;
  r.method = req.method;
  r.target = req.target;
  for (const auto& h : req.headers) r.headers.emplace_back(h.first, h.second);
  if (with_body) r.body = req.body;
  return r;
}

// Moves from's body into to, so that a large answer is not copied.
void write(Response&& from, httplib::Response& to) {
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
    to.body = std::move(from.body);
  } else {
    to.set_content(std::move(from.body), type);
  }
}

void close_connection(socket_t sock) {
  httplib::detail::shutdown_socket(sock);
  httplib::detail::close_socket(sock);
}

// The threads that serve requests, and the connections that have sent
// nothing yet, which hold no thread. A thread that the system refuses is
// done without: the threads there are carry on, and a request that no
// thread can take is refused by closing its connection.
class Pool final : public httplib::TaskQueue {
 public:
  // serve: how a connection whose first byte has come is served.
  explicit Pool(std::function<void(socket_t)> serve) : serve_(std::move(serve)) {
    const std::lock_guard<std::mutex> lock(m_);
    for (std::size_t i = 0; i < CPPHTTPLIB_THREAD_POOL_COUNT; ++i) {
      if (!start(&Pool::work, false)) break;
    }
    lobby_started_ = start(&Pool::lobby, false);
  }
  ~Pool() override { shutdown(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Queues fn for a thread: false if none can take it.
  bool enqueue(std::function<void()> fn) override {
    const std::lock_guard<std::mutex> lock(m_);
    if (stopping_ || jobs_.size() >= max_waiting_requests) return false;
    if (idle_workers_ <= jobs_.size() && workers_ < max_workers) start(&Pool::work, true);
    if (workers_ == 0) return false;
    jobs_.push_back(std::move(fn));
    work_.notify_one();
    return true;
  }

  // Holds sock, which has sent nothing yet, until its first byte comes
  // (then it is served) or it has been idle too long (then it is closed):
  // false if it cannot be held, and is the caller's still.
  bool hold(socket_t sock) {
    const std::lock_guard<std::mutex> lock(m_);
    if (stopping_ || !lobby_started_ || held_.size() >= max_idle_connections) return false;
    held_.push_back({sock, Clock::now() + std::chrono::seconds(idle_connection_seconds)});
    lobby_work_.notify_one();
    return true;
  }

  // Ends every thread once the work it has is done, and closes the
  // connections held.
  void shutdown() override {
    std::unique_lock<std::mutex> lock(m_);
    stopping_ = true;
    work_.notify_all();
    lobby_work_.notify_all();
    ended_.wait(lock, [this] { return threads_ == 0; });
  }

 private:
  struct Held {
    socket_t sock;
    Clock::time_point until;
  };

  // Starts a thread running what (on this), counted as a worker unless
  // it is the lobby; false if the system refuses it. Called with m_ held.
  bool start(void (Pool::*what)(bool), bool extra) {
    try {
      std::thread(what, this, extra).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++threads_;
    if (what == &Pool::work) ++workers_;
    return true;
  }

  // A worker: runs jobs until the pool stops, or, if extra, until it has
  // been idle for the idle timeout.
  void work(bool extra) {
    std::unique_lock<std::mutex> lock(m_);
    const auto ready = [this] { return stopping_ || !jobs_.empty(); };
    for (;;) {
      ++idle_workers_;
      const bool woken =
          extra ? work_.wait_for(lock, std::chrono::seconds(CPPHTTPLIB_THREAD_POOL_IDLE_TIMEOUT),
                                 ready)
                : (work_.wait(lock, ready), true);
      --idle_workers_;
      if (!woken || jobs_.empty()) break;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
    --workers_;
    end_thread();
  }

  // The lobby: waits for the held connections' first bytes, hands each
  // that has one to a worker, and closes those idle too long.
  void lobby(bool) {
    std::unique_lock<std::mutex> lock(m_);
    std::vector<pollfd> polled;
    for (;;) {
      lobby_work_.wait(lock, [this] { return stopping_ || !held_.empty(); });
      if (stopping_) break;
      polled.clear();
      for (const Held& h : held_) polled.push_back({h.sock, POLLIN, 0});
      lock.unlock();
      // A connection held meanwhile waits for the next round.
      httplib::detail::poll_wrapper(polled.data(), static_cast<nfds_t>(polled.size()), 20);
      lock.lock();
      const auto now = Clock::now();
      std::size_t kept = 0;
      for (std::size_t i = 0; i < held_.size(); ++i) {
        const Held h = held_[i];
        const bool seen = i < polled.size();
        if (seen && polled[i].revents != 0) {
          if (stopping_ || jobs_.size() >= max_waiting_requests || !push_served(h.sock))
            close_connection(h.sock);
        } else if (seen && now >= h.until) {
          close_connection(h.sock);
        } else {
          held_[kept++] = h;
        }
      }
      held_.resize(kept);
    }
    for (const Held& h : held_) close_connection(h.sock);
    held_.clear();
    end_thread();
  }

  // Queues sock to be served, as enqueue() does, with m_ held.
  bool push_served(socket_t sock) {
    if (idle_workers_ <= jobs_.size() && workers_ < max_workers) start(&Pool::work, true);
    if (workers_ == 0) return false;
    jobs_.push_back([this, sock] { serve_(sock); });
    work_.notify_one();
    return true;
  }

  void end_thread() {
    --threads_;
    ended_.notify_all();
  }

  std::function<void(socket_t)> serve_;
  std::mutex m_;
  std::condition_variable work_, lobby_work_, ended_;
  std::deque<std::function<void()>> jobs_;
  std::vector<Held> held_;
  std::size_t idle_workers_ = 0;
  std::size_t workers_ = 0;
  std::size_t threads_ = 0;
  bool lobby_started_ = false;
  bool stopping_ = false;
};

// The library's server, whose connections wait for their first byte in
// the pool's lobby rather than on a thread, and whose requests each have a
// deadline to arrive whole by. One request per connection.
class Server final : public httplib::Server {
 public:
  Server() {
    new_task_queue = [this] {
      auto* pool = new Pool([this](socket_t sock) { serve(sock); });
      pool_ = pool;
      return pool;
    };
  }

 private:
  // Called on a worker for each connection accepted.
  bool process_and_close_socket(socket_t sock) override {
    if (httplib::detail::select_read(sock, 0, 0) > 0 || !pool_->hold(sock)) serve(sock);
    return true;
  }

  // Serves the one request of sock, whose first byte has come, and closes it.
  void serve(socket_t sock) {
    std::string remote_addr;
    std::string local_addr;
    int remote_port = 0;
    int local_port = 0;
    httplib::detail::get_remote_ip_and_port(sock, remote_addr, remote_port);
    httplib::detail::get_local_ip_and_port(sock, local_addr, local_port);
    httplib::detail::SocketStream stream(sock, read_timeout_sec_, read_timeout_usec_,
                                         write_timeout_sec_, write_timeout_usec_,
                                         request_deadline_ms, Clock::now());
    bool closed = false;
    // The page is served whole: never in ranges.
    process_request(stream, remote_addr, remote_port, local_addr, local_port, true, closed,
                    [](httplib::Request& req) { req.ranges.clear(); });
    httplib::detail::drain_and_close_socket(sock);
  }

  Pool* pool_ = nullptr;
};

// Makes a server with every setting but the handlers.
std::unique_ptr<Server> new_server() {
  auto server = std::make_unique<Server>();
  Server& s = *server;
  s.set_socket_options([](socket_t sock) { sys::own_port(static_cast<std::uintptr_t>(sock)); });
  // One request per connection: a refusal never leaves a body unread on a
  // connection that goes on. A connection that sends nothing is closed
  // after a second, one that stops sending after a second without a byte,
  // and one whose request has not come whole within the deadline.
  s.set_keep_alive_max_count(1);
  s.set_keep_alive_timeout(idle_connection_seconds);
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
  return server;
}

}  // namespace

struct HttpServer::Impl {
  std::unique_ptr<Server> server = new_server();
};

HttpServer::HttpServer() : impl_(new Impl) {}

HttpServer::~HttpServer() = default;

int HttpServer::bind(int port) {
  // A server whose bind failed takes no other: each try has a fresh one.
  impl_->server = new_server();
  Server& s = *impl_->server;
  if (port == 0) return s.bind_to_any_port("127.0.0.1");
  return s.bind_to_port("127.0.0.1", port) ? port : -1;
}

bool HttpServer::serve(Api& studio) {
  Server& s = *impl_->server;
  // The rules that need no body come before the body is read.
  s.set_pre_routing_handler([&studio](const httplib::Request& req, httplib::Response& res) {
    Response refusal;
    if (!studio.refuses_head(record(req, false), refusal))
      return httplib::Server::HandlerResponse::Unhandled;
    write(std::move(refusal), res);
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_expect_100_continue_handler([&studio](const httplib::Request& req, httplib::Response& res) {
    Response refusal;
    if (!studio.refuses_head(record(req, false), refusal)) return 100;
    const int status = refusal.status;
    write(std::move(refusal), res);
    return status;
  });
  // The library's own refusals get a body of the studio's form; a path
  // too long for its routes, the studio's answer.
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [&studio](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) {
          write(studio.handle(record(req, false)), res);
        } else {
          write(refusal(res.status, api_text(ApiText::request_unreadable)), res);
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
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

void HttpServer::stop() { impl_->server->stop(); }
