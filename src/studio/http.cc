#include "studio/http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
// request line of at most 8 KiB with a target of at most 4 KiB, each line
// counted with its CRLF. Anything longer is refused (400, 414) before more
// of it is kept.
#define CPPHTTPLIB_HEADER_MAX_COUNT 32
#define CPPHTTPLIB_HEADER_MAX_LENGTH 8192
#define CPPHTTPLIB_MAX_LINE_LENGTH 8192
#define CPPHTTPLIB_REQUEST_URI_MAX_LENGTH 4096
// No answer is ever cut into ranges (the ranges of every request are
// dropped before it is handled); this bounds what the library would make.
#define CPPHTTPLIB_RANGE_MAX_COUNT 1
#include <httplib.h>

#include "core/messages.h"
#include "studio/api.h"
#include "studio/api_messages.h"
#include "studio/json_body.h"
#include "sys/studio.h"

// The lines marked "Past the interface" reach into the library's detail
// namespace or its protected members, which any release may change. Each
// says why the public interface cannot do it and which test of
// tests/hostile_test.cc or tests/studio_test.cc guards it. They were
// checked against this release alone: a refreshed library stops the build
// here until they have been checked against it and those tests pass.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.53.1",
              "cpp-httplib is not the release that http.cc was checked against: check each "
              "line marked \"Past the interface\", run the studio's tests, then name it here");

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Threads that serve requests: 8 always, up to 64 while requests wait for
// one, the extra ones ending after 3 s without work.
constexpr std::size_t lasting_workers = 8;
constexpr std::size_t max_workers = 64;
constexpr auto extra_worker_idle = seconds(3);
// Requests whose head has come whole, waiting for a thread, at most.
constexpr std::size_t max_waiting_requests = 64;
// Connections whose head has not come whole, held by the lobby and no
// thread, at most (fewer where the descriptors are fewer: lobby_bound),
// and the memory of their heads together, at most.
constexpr std::size_t max_held = 4096;
constexpr std::size_t max_held_bytes = std::size_t{16} << 20;
// How long a connection may be silent, before its first byte or between
// two bytes of its request.
constexpr int silence_seconds = 1;
constexpr auto silence_limit = seconds(silence_seconds);
// A request must have arrived whole within this time from its first byte.
constexpr int request_deadline_ms = 5000;
constexpr auto request_deadline = milliseconds(request_deadline_ms);
// An answer that cannot be written for this long is dropped.
constexpr int write_timeout_seconds = 2;
// The lines of a head, as the library reads them: each at most max_line
// bytes with its CRLF, and at most max_header_lines after the request line.
constexpr std::size_t max_line = CPPHTTPLIB_MAX_LINE_LENGTH;
constexpr std::size_t max_header_lines = CPPHTTPLIB_HEADER_MAX_COUNT;
static_assert(CPPHTTPLIB_HEADER_MAX_LENGTH == CPPHTTPLIB_MAX_LINE_LENGTH,
              "the lobby keeps one bound for every line of a head");
// Descriptors kept for builds, listings and the process's own files, beside
// those of the connections.
constexpr std::size_t descriptor_reserve = 64;
// The fewest connections the lobby holds, however few the descriptors.
constexpr std::size_t least_held = 16;
// When no descriptor is left for a new connection, and no connection of
// the lobby's can make room, the next is accepted after this.
constexpr auto accept_backoff = milliseconds(20);
// Connections accepted in one round of the lobby, at most: as many as
// wait to be accepted, within half the lobby's bound, so that those
// accepted in one round never make room for those of the same round, and
// each has been looked at once (its request read, if it came at once)
// before it can be closed to make room.
constexpr std::size_t most_accepts_a_round = CPPHTTPLIB_LISTEN_BACKLOG;
// The longest round of the lobby: it sees a stop at least this often.
constexpr auto longest_round = milliseconds(500);

// How many connections the lobby may hold in a process that may hold
// descriptors open (0: without such a limit): what is left once the
// reserve, the threads' connections and the waiting requests' are
// counted, within least_held and max_held.
std::size_t lobby_bound(std::size_t descriptors) {
  constexpr std::size_t taken = descriptor_reserve + max_workers + max_waiting_requests;
  if (descriptors == 0) return max_held;
  if (descriptors < taken + least_held) return least_held;
  return std::min(descriptors - taken, max_held);
}

Request record(const httplib::Request& req, bool with_body) {
  Request r;
  r.method = req.method;
  r.target = req.target;
  for (const auto& h : req.headers) r.headers.emplace_back(h.first, h.second);
  if (with_body) r.body = req.body;
  return r;
}

// Puts from into to, moving its body, so that a large answer is not copied.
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
  if (from.shared && !from.shared->empty() && !type.empty()) {
    // Sent from where it is held, after the head: the library would copy a
    // body into one buffer with the head. The provider holds the text for
    // as long as the library holds the answer. Guarded by
    // StudioTest.ASharedAnswerIsSentWhole.
    const std::shared_ptr<const std::string> text = std::move(from.shared);
    to.set_content_provider(
        text->size(), type,
        [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(text->data() + offset, length);
        });
    return;
  }
  std::string body = std::move(from.body);
  if (from.shared) body = *from.shared;
  if (type.empty()) {
    to.body = std::move(body);
  } else {
    to.set_content(std::move(body), type);
  }
}

// Closes a connection unanswered: one call, as the lobby may close
// thousands a second (under Wine each call is a trip to its server).
// Past the interface: the library's close for both systems' sockets,
// which it offers no public form of. Guarded by
// HostileMany.IdleConnectionsHoldNoPingUp (each closed after 1 s).
void close_connection(socket_t sock) { httplib::detail::close_socket(sock); }

// A connection, from when it is accepted until its request is served.
struct Connection {
  // How the head stopped coming before it was whole, if it did.
  enum class End { no, closed, silent };

  socket_t sock = INVALID_SOCKET;
  Clock::time_point first;  // its first byte; until then, when it was accepted
  Clock::time_point last;   // its last byte; until then, when it was accepted
  std::string head;         // what has come of its request
  End end = End::no;
  // How far scan() has read head: the start of the line it is in, the
  // lines before that one, and where to look on from.
  std::size_t line = 0;
  std::size_t lines = 0;
  std::size_t scanned = 0;
};

enum class Head { partial, whole, refused };

// Reads on in c's head as the library will read it: lines end with CRLF
// (a bare LF is part of a line), and a blank line after the request line
// ends the head. Refused: the library refuses the head at a line that has
// come whole (a line over max_line bytes, or a header line beyond
// max_header_lines), or that can only come longer than max_line.
Head scan(Connection& c) {
  const std::string& h = c.head;
  for (std::size_t from = std::max(c.scanned, c.line + 1);;) {
    const std::size_t lf = h.find('\n', from);
    if (lf == std::string::npos) break;
    from = lf + 1;
    if (h[lf - 1] != '\r') continue;
    const std::size_t length = lf + 1 - c.line;
    if (length > max_line) return Head::refused;
    if (c.lines > 0 && length == 2) return Head::whole;
    if (++c.lines > 1 + max_header_lines) return Head::refused;
    c.line = lf + 1;
    from = c.line + 1;
  }
  c.scanned = h.size();
  return h.size() - c.line >= max_line ? Head::refused : Head::partial;
}

// The stream that the library reads a request from: the head that the
// lobby read, then the socket; or, for a head that stopped coming before
// it was whole, the end that the socket gave there (closed, or silent),
// which the library answers as it would have.
class HeadStream final : public httplib::Stream {
 public:
  HeadStream(httplib::Stream& socket, std::string&& head, Connection::End end)
      : socket_(socket), head_(std::move(head)), end_(end) {}

  bool is_readable() const override {
    return at_ < head_.size() || (end_ == Connection::End::no && socket_.is_readable());
  }
  bool wait_readable() const override {
    return at_ < head_.size() || (end_ == Connection::End::no && socket_.wait_readable());
  }
  bool wait_writable() const override { return socket_.wait_writable(); }
  // A client that has closed its side after its request still reads the
  // answer: the library's test of the peer (a read of the socket) would
  // take that close for its going, and send no body from a provider.
  bool is_peer_alive() const override { return socket_.wait_writable(); }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - at_);
      std::memcpy(ptr, head_.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    switch (end_) {
      case Connection::End::closed:
        error_ = httplib::Error::ConnectionClosed;
        return 0;
      case Connection::End::silent:
        error_ = httplib::Error::Timeout;
        return -1;
      case Connection::End::no:
        break;
    }
    const ssize_t n = socket_.read(ptr, size);
    error_ = socket_.get_error();
    return n;
  }
  using httplib::Stream::write;
  ssize_t write(const char* ptr, size_t size) override { return socket_.write(ptr, size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    socket_.get_remote_ip_and_port(ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    socket_.get_local_ip_and_port(ip, port);
  }
  socket_t socket() const override { return socket_.socket(); }
  time_t duration() const override { return socket_.duration(); }
  void set_read_timeout(time_t sec, time_t usec) override { socket_.set_read_timeout(sec, usec); }
  const char* buffered_data(size_t& size) const override {
    if (at_ < head_.size()) {
      size = head_.size() - at_;
      return head_.data() + at_;
    }
    if (end_ == Connection::End::no) return socket_.buffered_data(size);
    size = 0;
    return nullptr;
  }
  void consume_buffered(size_t size) override {
    if (at_ < head_.size()) {
      at_ += size;
    } else if (end_ == Connection::End::no) {
      socket_.consume_buffered(size);
    }
  }

 private:
  httplib::Stream& socket_;
  std::string head_;
  std::size_t at_ = 0;
  Connection::End end_;
};

// The threads that serve the connections whose head has come. A thread
// that the system refuses is done without: the threads there are carry
// on, and a connection that no thread can take is closed.
class Pool {
 public:
  // serve: how a connection whose head has come is served and closed.
  explicit Pool(std::function<void(Connection&&)> serve) : serve_(std::move(serve)) {
    const std::lock_guard<std::mutex> lock(m_);
    for (std::size_t i = 0; i < lasting_workers; ++i) {
      if (!start(false)) break;
    }
  }
  ~Pool() { shutdown(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Queues c for a thread, and starts one more if none is idle for it;
  // closes it if none can take it.
  void hand(Connection&& c) {
    const std::lock_guard<std::mutex> lock(m_);
    if (!stopping_ && jobs_.size() < max_waiting_requests) {
      if (idle_workers_ <= jobs_.size() && workers_ < max_workers) start(true);
      if (workers_ > 0) {
        jobs_.push_back(std::move(c));
        work_.notify_one();
        return;
      }
    }
    close_connection(c.sock);
  }

  // Ends every thread once the connections queued are served.
  void shutdown() {
    std::unique_lock<std::mutex> lock(m_);
    stopping_ = true;
    work_.notify_all();
    ended_.wait(lock, [this] { return workers_ == 0; });
  }

 private:
  // Starts a worker, extra or lasting: false if the system refuses it.
  // Called with m_ held.
  bool start(bool extra) {
    try {
      std::thread(&Pool::work, this, extra).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++workers_;
    return true;
  }

  // A worker: serves connections until the pool stops, or, if extra,
  // until it has been idle for extra_worker_idle.
  void work(bool extra) {
    std::unique_lock<std::mutex> lock(m_);
    const auto ready = [this] { return stopping_ || !jobs_.empty(); };
    for (;;) {
      ++idle_workers_;
      const bool woken =
          extra ? work_.wait_for(lock, extra_worker_idle, ready) : (work_.wait(lock, ready), true);
      --idle_workers_;
      if (!woken || jobs_.empty()) break;
      Connection c = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      serve_(std::move(c));
      lock.lock();
    }
    --workers_;
    ended_.notify_all();
  }

  std::function<void(Connection&&)> serve_;
  std::mutex m_;
  std::condition_variable work_, ended_;
  std::deque<Connection> jobs_;
  std::size_t idle_workers_ = 0;
  std::size_t workers_ = 0;
  bool stopping_ = false;
};

// The connections whose head has not come whole, on one thread: it
// accepts them, reads what has come of each head, hands the pool a
// connection only once its head is whole (or refused, or has stopped
// coming), and closes those silent too long. So no thread waits on a
// connection until its request is there to be read.
class Lobby {
 public:
  Lobby(socket_t listener, std::size_t bound, Pool& pool)
      : bound_(bound),
        accepts_a_round_(std::min(most_accepts_a_round, std::max<std::size_t>(bound / 2, 1))),
        pool_(pool) {
    polled_.push_back({listener, POLLIN, 0});
  }
  ~Lobby() {
    for (const Connection& c : held_) close_connection(c.sock);
  }
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // Waits for a byte, a new connection or a deadline, at most
  // longest_round, and takes what came: false once the listening socket
  // has been shut down or has failed.
  bool round() {
    const auto began = Clock::now();
    const bool listening = began >= accept_again_;
    const std::size_t skipped = listening ? 0 : 1;
    const auto timeout = std::chrono::ceil<milliseconds>(next_deadline(began, listening) - began);
    for (pollfd& p : polled_) p.revents = 0;
    const auto n = static_cast<nfds_t>(polled_.size() - skipped);
    // Past the interface: the library's poll for both systems' sockets
    // (WSAPoll on Windows), which it offers no public form of. Guarded by
    // Hostile.TrickledHeadsHoldNoPingUp.
    const int ready = n == 0 ? 0
                             : httplib::detail::poll_wrapper(
                                   polled_.data() + skipped, n,
                                   static_cast<int>(std::max<long long>(timeout.count(), 0)));
    if (n == 0) std::this_thread::sleep_for(timeout);
    if (ready < 0) {
      // Interrupted, or short of memory: the deadlines are seen to, and
      // the next round comes after a pause.
      for (pollfd& p : polled_) p.revents = 0;
      std::this_thread::sleep_for(accept_backoff);
    }
    const auto now = Clock::now();
    for (std::size_t i = held_.size(); i-- > 0;) look_at(i, now);
    while (bytes_ > max_held_bytes && !held_.empty()) drop(largest());
    if (listening && polled_[0].revents != 0) accept_some(now);
    return !broken_;
  }

 private:
  // The soonest time at which a held connection falls silent too long or
  // passes its deadline, or (if not listening) the next accept is due.
  Clock::time_point next_deadline(Clock::time_point now, bool listening) const {
    auto next = now + longest_round;
    for (const Connection& c : held_) {
      next = std::min(next, c.last + silence_limit);
      if (!c.head.empty()) next = std::min(next, c.first + request_deadline);
    }
    return listening ? next : std::min(next, accept_again_);
  }

  // Reads what has come on held_[i], if anything, and hands it on or
  // closes it when its time is up.
  void look_at(std::size_t i, Clock::time_point now) {
    Connection& c = held_[i];
    if (polled_[i + 1].revents != 0) {
      char buf[16384];
      // Past the interface: the library's recv for both systems' sockets,
      // which it offers no public form of. Guarded by
      // Hostile.ProtocolEdges (each head read here).
      const ssize_t n = httplib::detail::read_socket(c.sock, buf, sizeof buf, 0);
      if (n < 0 || (n == 0 && c.head.empty())) return drop(i);
      if (n == 0) {
        c.end = Connection::End::closed;
        return hand(i);
      }
      if (c.head.empty()) c.first = now;
      c.last = now;
      bytes_ -= memory(c.head);
      c.head.append(buf, static_cast<std::size_t>(n));
      bytes_ += memory(c.head);
      if (scan(c) != Head::partial) return hand(i);
    }
    const bool late = !c.head.empty() && now - c.first >= request_deadline;
    if (now - c.last < silence_limit && !late) return;
    if (c.head.empty()) return drop(i);
    c.end = Connection::End::silent;
    hand(i);
  }

  // Accepts the connections that wait, up to accepts_a_round_. When no
  // descriptor is left for one, the longest silent connection held is
  // closed to make room, once a round; with none to close, the next accept
  // waits for accept_backoff.
  void accept_some(Clock::time_point now) {
    bool made_room = false;
    for (std::size_t k = 0; k < accepts_a_round_; ++k) {
      // The listening socket blocks: each accept after the first waits
      // for a look that finds another connection there (past the
      // interface, as in round(); guarded by
      // Hostile.AnswersCloseTheirConnectionAtOnce, whose pings one after
      // another would each wait for the next).
      pollfd listener = {polled_[0].fd, POLLIN, 0};
      if (k > 0 && httplib::detail::poll_wrapper(&listener, 1, 0) <= 0) return;
      std::uintptr_t s = 0;
      switch (sys::accept_connection(static_cast<std::uintptr_t>(polled_[0].fd), s)) {
        case sys::Accepted::connection:
          break;
        case sys::Accepted::nothing:
          return;
        case sys::Accepted::out_of_descriptors:
          if (held_.empty() || made_room) {
            accept_again_ = now + accept_backoff;
            return;
          }
          drop(longest_silent());
          made_room = true;
          continue;
        case sys::Accepted::broken:
          broken_ = true;
          return;
      }
      const auto sock = static_cast<socket_t>(s);
      if (held_.size() >= bound_) drop(longest_silent());
      Connection c;
      c.sock = sock;
      c.first = c.last = now;
      held_.push_back(std::move(c));
      polled_.push_back({sock, POLLIN, 0});
    }
  }

  // The memory that head takes beyond an empty one's.
  static std::size_t memory(const std::string& head) {
    return head.capacity() - std::string().capacity();
  }

  // The held connection that has been silent the longest.
  std::size_t longest_silent() const {
    std::size_t at = 0;
    for (std::size_t i = 1; i < held_.size(); ++i) {
      if (held_[i].last < held_[at].last) at = i;
    }
    return at;
  }

  // The held connection whose head takes the most memory.
  std::size_t largest() const {
    std::size_t at = 0;
    for (std::size_t i = 1; i < held_.size(); ++i) {
      if (held_[i].head.capacity() > held_[at].head.capacity()) at = i;
    }
    return at;
  }

  // Hands held_[i] to the pool.
  void hand(std::size_t i) { pool_.hand(take(i)); }

  // Closes held_[i] unanswered.
  void drop(std::size_t i) { close_connection(take(i).sock); }

  // Takes held_[i] out of the lobby; the last held one takes its place.
  Connection take(std::size_t i) {
    Connection c = std::move(held_[i]);
    bytes_ -= memory(c.head);
    if (i + 1 != held_.size()) {
      held_[i] = std::move(held_.back());
      polled_[i + 1] = polled_.back();
    }
    held_.pop_back();
    polled_.pop_back();
    return c;
  }

  std::size_t bound_;
  std::size_t accepts_a_round_;
  Pool& pool_;
  std::vector<Connection> held_;
  std::vector<pollfd> polled_;  // the listening socket, then held_'s
  std::size_t bytes_ = 0;       // the memory of the heads held
  Clock::time_point accept_again_;
  bool broken_ = false;
};

// The library's server, for its routing, its handlers and its reading and
// writing of requests. The connections are accepted and held by the
// lobby, and a worker reads a request only once its head is there. One
// request per connection, each with a deadline to arrive whole by.
//
// The library's own loop (listen_after_bind) cannot be used: it accepts
// until the descriptors run out and then retries at once, again and again;
// it gives up serving at any other failure of accept (ENFILE, and on
// Windows any failure at all); and it gives each connection a thread to
// wait on while its head comes.
class Server final : public httplib::Server {
 public:
  // Serves the port bound until halt(), with the lobby holding as many
  // connections as the descriptors allow: false if the listening socket
  // failed.
  bool serve(std::size_t descriptors) {
    // Past the interface (a protected member): the listening socket, which
    // bind_to_port makes and the public interface hands only to the
    // library's own loop. Guarded by every test of tests/studio_test.cc.
    const socket_t listener = svr_sock_;
    bool served = listener != INVALID_SOCKET;
    if (served) {
      Pool pool([this](Connection&& c) { serve_one(std::move(c)); });
      Lobby lobby(listener, lobby_bound(descriptors), pool);
      while (!stopping_ && served) served = lobby.round();
    }
    const std::lock_guard<std::mutex> lock(listening_);
    stop();  // closes the listening socket
    return served || stopping_;
  }

  // Ends serve(): the lobby sees it within longest_round, at once where
  // the listening socket's shutdown wakes its poll.
  void halt() {
    stopping_ = true;
    // Past the interface, as svr_sock_ in serve(): the library's shutdown
    // for both systems' sockets. StudioTest.QuitStopsItWithin2Seconds bounds the
    // stop, which without the shutdown comes within longest_round.
    // Under listening_, so that the socket is never one closed meanwhile.
    const std::lock_guard<std::mutex> lock(listening_);
    const socket_t listener = svr_sock_;
    if (listener != INVALID_SOCKET) httplib::detail::shutdown_socket(listener);
  }

 private:
  // Serves the one request of c, whose head has come, and closes it.
  void serve_one(Connection&& c) {
    // Past the interface: the library's stream over a socket, with its
    // timeouts and the deadline from the request's first byte, which it
    // makes only in its own loop. Guarded by
    // Hostile.SlowBodiesAreDroppedByTheDeadline (the deadline from the first
    // byte) and Hostile.ExpectContinueOnlyWhenTheRulesPass (a body read
    // after the head).
    // An answer goes out at once, not held back for an acknowledgement;
    // one that cannot be written for write_timeout_seconds is dropped. Set
    // here, on the worker, not for every connection the lobby accepts.
    httplib::set_socket_opt(c.sock, IPPROTO_TCP, TCP_NODELAY, 1);
    // Past the interface: the library's SO_SNDTIMEO for both systems,
    // which it offers no public form of. Guarded by
    // HostileBig.AnAnswerNotReadIsGivenUp (on Linux).
    httplib::detail::set_socket_opt_time(c.sock, SOL_SOCKET, SO_SNDTIMEO, write_timeout_seconds, 0);
    httplib::detail::SocketStream socket(c.sock, silence_seconds, 0, write_timeout_seconds, 0,
                                         request_deadline_ms, c.first);
    HeadStream stream(socket, std::move(c.head), c.end);
    bool closed = false;
    // Past the interface (a protected member): the library's reading,
    // routing and answering of one request from a stream, which the
    // public interface runs only in its own loop. The studio reads neither
    // address of a request. close_connection true: the answer says
    // "Connection: close", and no second request is read; guarded by
    // Hostile.OneRequestAConnection. The page is served whole, never in
    // ranges; guarded by Hostile.ARangeIsIgnored.
    process_request(stream, std::string(), 0, std::string(), 0, true, closed,
                    [](httplib::Request& req) { req.ranges.clear(); });
    // Past the interface: the library's close that first reads what the
    // client still sends, so that what is left of the answer to send is not
    // lost to a reset, which it offers no public form of. Guarded by
    // Hostile.AnAnswerOutlivesWhatIsLeftUnread.
    httplib::detail::drain_and_close_socket(c.sock);
  }

  std::atomic<bool> stopping_{false};
  std::mutex listening_;  // held to shut down or close the listening socket
};

// Makes a server with every setting but the handlers.
std::unique_ptr<Server> new_server() {
  auto server = std::make_unique<Server>();
  Server& s = *server;
  s.set_socket_options([](socket_t sock) { sys::own_port(static_cast<std::uintptr_t>(sock)); });
  // The connections' timeouts are the lobby's and serve_one's; the
  // library's settings of them serve its own loop alone.
  s.set_payload_max_length(max_body);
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
  std::size_t descriptors = 0;
  std::unique_ptr<Server> server = new_server();
};

HttpServer::HttpServer(std::size_t descriptors) : impl_(new Impl) {
  impl_->descriptors = descriptors;
}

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
  return s.serve(impl_->descriptors);
}

void HttpServer::stop() { impl_->server->halt(); }
