#include "studio/middleware.h"

#include <algorithm>
#include <utility>

#include "core/messages.h"
#include "core/text_rules.h"
#include "studio/api_messages.h"
#include "studio/json_body.h"

namespace {

// Compares a secret in a time that does not hang on where the two differ;
// a given of another length never matches.
bool same_secret(const std::string& given, const std::string& secret) {
  unsigned diff = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    diff |= static_cast<unsigned char>(g ^ secret[i]);
  }
  return diff == 0;
}

// Each rule: true with its refusal in res if it refuses req.
using Rule = bool (*)(const Gate& gate, const Request& req, Response& res);

// One Host, naming this server: a page of another name that rebinds to
// 127.0.0.1 is refused.
bool wrong_host(const Gate& gate, const Request& req, Response& res) {
  const auto hosts = header_values(req, "Host");
  if (hosts.size() == 1 && (equal_ignoring_ascii_case(*hosts[0], gate.hosts[0]) ||
                            equal_ignoring_ascii_case(*hosts[0], gate.hosts[1])))
    return false;
  res = refusal(421, wrong_host_text(gate.hosts[0]));
  return true;
}

// No OPTIONS, so no CORS preflight is ever answered.
bool options(const Gate&, const Request& req, Response& res) {
  if (req.method != "OPTIONS") return false;
  res = refusal(403, api_text(ApiText::options));
  return true;
}

// The API asks for the token, once, in its header.
bool no_token(const Gate& gate, const Request& req, Response& res) {
  if (req.target.compare(0, 5, "/api/") != 0) return false;
  const auto tokens = header_values(req, "X-Fxbank-Token");
  if (tokens.size() == 1 && same_secret(*tokens[0], gate.token)) return false;
  res = refusal(403, api_text(ApiText::token));
  return true;
}

// A body is framed by Content-Length alone.
bool transfer_encoding(const Gate&, const Request& req, Response& res) {
  if (header_values(req, "Transfer-Encoding").empty()) return false;
  res = refusal(411, api_text(ApiText::transfer_encoding));
  return true;
}

bool post_without_length(const Gate&, const Request& req, Response& res) {
  if (req.method != "POST" || !header_values(req, "Content-Length").empty()) return false;
  res = refusal(411, api_text(ApiText::post_without_length));
  return true;
}

// One Content-Length of decimal digits, at most max_body: any longer
// number, however many digits, is too long rather than no number.
bool bad_length(const Gate&, const Request& req, Response& res) {
  const auto lengths = header_values(req, "Content-Length");
  if (lengths.empty()) return false;
  const std::string& n = *lengths[0];
  const bool digits = lengths.size() == 1 && !n.empty() &&
                      std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    res = refusal(400, api_text(ApiText::length_not_a_number));
    return true;
  }
  const std::string value = n.substr(std::min(n.find_first_not_of('0'), n.size()));
  if (value.size() <= 7 && std::stoul(value.empty() ? "0" : value) <= max_body) return false;
  res = refusal(413, api_text(ApiText::body_too_long));
  return true;
}

// A POST is JSON, which no form of another origin can send.
bool not_json(const Gate&, const Request& req, Response& res) {
  if (req.method != "POST") return false;
  const auto types = header_values(req, "Content-Type");
  std::string type = types.size() == 1 ? *types[0] : "";
  type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }),
             type.end());
  for (const char* accepted : {"application/json", "application/json;charset=utf-8",
                               "application/json;charset=\"utf-8\""}) {
    if (equal_ignoring_ascii_case(type, accepted)) return false;
  }
  res = refusal(415, api_text(ApiText::not_json_type));
  return true;
}

// The rules, in the order in which they are applied.
const Rule head_rules[] = {wrong_host,          options,    no_token, transfer_encoding,
                           post_without_length, bad_length, not_json};

}  // namespace

const Headers& security_headers() {
  static const Headers headers = {
      {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

Gate::Gate(std::string t, unsigned port)
    : token(std::move(t)),
      hosts{"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)} {}

bool refuses_head(const Gate& gate, const Request& req, Response& res) {
  for (const Rule rule : head_rules) {
    if (rule(gate, req, res)) return true;
  }
  return false;
}

bool refuses(const Gate& gate, const Request& req, Response& res) {
  if (refuses_head(gate, req, res)) return true;
  if (req.body.size() <= max_body) return false;
  res = refusal(413, api_text(ApiText::body_too_long));
  return true;
}
