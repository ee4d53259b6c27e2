// A raw HTTP client for the studio's tests over real sockets: any bytes at
// all are sent as they are, and every read is bounded, in time and in
// size, so that a studio that hangs or amplifies fails the test rather than
// holding it or taking its memory.
#ifndef FXBANK_TESTS_RAW_HTTP_H_
#define FXBANK_TESTS_RAW_HTTP_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace raw_http {

using std::chrono::milliseconds;

// The most of an answer that is read: the largest the studio sends is far
// smaller.
constexpr std::size_t max_answer = std::size_t{4} << 20;

// A connection to address:port, or -1.
int connect_to(int port, const char* address = "127.0.0.1");

// Sends all of s, a part at a time if the system takes less at once:
// false if the connection fails first. Never raises SIGPIPE.
bool send_all(int fd, const std::string& s);

// Reads until the server closes the connection, for at most wait and at
// most max_answer bytes in all: false if it is still open then.
bool read_to_end(int fd, std::string& got, milliseconds wait);

// Reads until got holds marker, the server closes the connection or wait
// has passed: true if got holds marker.
bool read_until(int fd, std::string& got, const std::string& marker, milliseconds wait);

// True if the server has closed fd (or reset it), without waiting.
bool closed_by_server(int fd);

struct Answer {
  int status = 0;  // 0: no answer at all
  std::string raw;
  std::string head;                                          // up to its last CR LF
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // The value of header name (in lower case), or "".
  std::string header(const std::string& name) const;
  bool has(const std::string& name) const;
  // The headers whose names start with prefix.
  int count(const std::string& prefix) const;
};

// The answer that raw holds; status 0 if it holds none.
Answer parse(std::string raw);

// Sends raw as it is on a connection of its own and reads the answer, for
// at most wait (also when the server closed the connection before it took
// all of raw).
Answer send_raw(int port, const std::string& raw, milliseconds wait);

}  // namespace raw_http

#endif  // FXBANK_TESTS_RAW_HTTP_H_
