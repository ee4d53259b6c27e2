/*
 * Opens IPv4 TCP connections, sends bytes unchanged and splits what comes back into status,
 * headers and body. send_raw runs the whole path: connect_to, send_all, read_to_end, close, parse.
 * Both bounded readers wait in readable and then take bytes through read_some, so one deadline and
 * max_answer cover the whole read. No state is shared between calls; whoever calls connect_to
 * itself must close the descriptor.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace raw_http {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for fd to be readable until deadline: false once it has passed.
bool readable(int fd, Clock::time_point deadline) {
  for (;;) {
    // The cast drops fractions, so less than 1 ms left counts as passed. A negative value must not
    // reach poll, which would then wait without end.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Reads what has come on fd, at most max bytes, into got: false once the
// server has closed it (or it failed).
bool read_some(int fd, std::string& got, std::size_t max) {
  char buf[65536];
  ssize_t n;
  do {
    // max must be above 0: a recv of 0 bytes returns 0, which would read as a close. Both callers
    // loop only while got is below max_answer.
    n = recv(fd, buf, std::min(sizeof buf, max), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  got.append(buf, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

int connect_to(int port, const char* address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &addr.sin_addr);
  int r;
  do {
    r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_to_end(int fd, std::string& got, milliseconds wait) {
  // Fixed once, so a server that trickles bytes cannot extend the wait.
  const auto deadline = Clock::now() + wait;
  while (got.size() < max_answer) {
    if (!readable(fd, deadline)) return false;
    if (!read_some(fd, got, max_answer - got.size())) return true;
  }
  return false;
}

bool read_until(int fd, std::string& got, const std::string& marker, milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (got.find(marker) == std::string::npos && got.size() < max_answer) {
    if (!readable(fd, deadline) || !read_some(fd, got, max_answer - got.size())) break;
  }
  // Searched again, as the last read may have brought the marker and filled got to the limit at
  // once.
  return got.find(marker) != std::string::npos;
}

bool closed_by_server(int fd) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char buf[4096];
  // Waiting data means still open, but this takes up to 4096 bytes of it, lost to later reads.
  return recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
}

std::string Answer::header(const std::string& name) const {
  for (const auto& h : headers) {
    if (h.first == name) return h.second;
  }
  return "";
}

bool Answer::has(const std::string& name) const {
  for (const auto& h : headers) {
    if (h.first == name) return true;
  }
  return false;
}

int Answer::count(const std::string& prefix) const {
  int n = 0;
  for (const auto& h : headers) n += h.first.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

Answer parse(std::string raw) {
  Answer a;
  a.raw = std::move(raw);
  const std::size_t end = a.raw.find("\r\n\r\n");
  // A failed parse keeps raw and leaves status 0.
  if (a.raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return a;
  a.status = static_cast<int>(std::strtol(a.raw.c_str() + 9, nullptr, 10));
  a.head = a.raw.substr(0, end + 2);
  // Without headers the loop is skipped: in "HTTP/1.1 204 No Content\r\n\r\n" end is 23 and at
  // starts at 25.
  for (std::size_t at = a.raw.find("\r\n") + 2; at < end;) {
    const std::size_t eol = a.raw.find("\r\n", at);
    const std::string line = a.raw.substr(at, eol - at);
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    // A value of spaces alone gives npos, which erases it whole.
    value.erase(0, value.find_first_not_of(' '));
    a.headers.emplace_back(name, value);
    at = eol + 2;
  }
  // The rest as it came: chunks are not decoded, nor is Content-Length compared.
  a.body = a.raw.substr(end + 4);
  return a;
}

Answer send_raw(int port, const std::string& raw, milliseconds wait) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  std::string got;
  // A server that refuses a request may answer and close before it has
  // taken all of it: its answer is read all the same.
  (void)send_all(fd, raw);
  // The result is dropped: after a timeout, parse gets whatever had come.
  read_to_end(fd, got, wait);
  close(fd);
  return parse(got);
}

}  // namespace raw_http
