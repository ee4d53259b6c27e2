// A request to fxbank-studio and its answer, as records with no socket in
// sight, and the bounds that a request is held to.
#ifndef FXBANK_STUDIO_REQUEST_H_
#define FXBANK_STUDIO_REQUEST_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text_rules.h"

// The largest request body taken, in bytes.
constexpr std::size_t max_body = std::size_t{64} * 1024;

// The deepest JSON nesting taken (the top level counts as 1), and the
// longest string, key or value, in bytes.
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

// An answer: its status, its headers (the content type among them) and
// its body: body, or else the text that shared points to, which answers
// to many requests hold in common and none copies.
struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::shared_ptr<const std::string> shared;

  // The body, wherever it is held.
  const std::string& text() const { return shared ? *shared : body; }
};

// The values of the header name (any letter case of A to Z) of req, in
// their order.
inline std::vector<const std::string*> header_values(const Request& req, const std::string& name) {
  std::vector<const std::string*> values;
  for (const auto& h : req.headers) {
    if (equal_ignoring_ascii_case(h.first, name)) values.push_back(&h.second);
  }
  return values;
}

#endif  // FXBANK_STUDIO_REQUEST_H_
