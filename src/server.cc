/*
 * Answers the requests of a local page about one folder of banks: it lists them, reads a config,
 * checks a name, builds a new bank, and hands out the page's own files. A request enters at
 * handle, which applies refuses_head first, then the bound on the body, then picks the route by
 * its exact path. The server also asks refuses_head alone, before a body is read. A JSON body goes
 * through parse_body before a member of it is looked at. Building is the part that writes to the
 * folder, and it does so under the lock builds_.
 */
#include "server.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bank.h"
#include "bankfiles.h"
#include "bankname.h"
#include "build.h"
#include "config.h"
#include "console.h"
#include "library.h"
#include "sys_files.h"
#include "sys_studio.h"
#include "text.h"
#include "texts.h"
#include "txtfile.h"

using nlohmann::json;

namespace {

// Shared by answer and by the listing, which writes its JSON by hand.
const char json_type[] = "application/json; charset=utf-8";

// The cast matters: tolower is undefined for a negative value, which a byte of 0x80 or more can be
// where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The values of the header name (any letter case) of req.
std::vector<const std::string*> header(const Request& req, const char* name) {
  // These point into req.headers, so they hold only while req lives unchanged. Repeats are kept,
  // so that a caller can refuse a header sent twice by asking for a size of exactly one.
  std::vector<const std::string*> values;
  const std::string wanted = lower(name);
  for (const auto& h : req.headers) {
    if (lower(h.first) == wanted) values.push_back(&h.second);
  }
  return values;
}

// Compares a secret in a time that does not hang on where the two differ.
bool same_secret(const std::string& given, const std::string& secret) {
  // A difference in length is noted here and not returned at once. The loop then runs over the
  // whole secret whatever was given, and a shorter text is filled up with zero bytes: "ab" against
  // "abc" still makes three rounds.
  unsigned diff = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    diff |= static_cast<unsigned char>(g ^ secret[i]);
  }
  return diff == 0;
}

// The length of the valid UTF-8 sequence at s[i], or 0 if none starts there.
std::size_t sequence_at(const std::string& s, std::size_t i) {
  // i must be below s.size(). For E2 82 AC, cp goes from 2 to 0x82 to 0x20AC, and the result is 3.
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  unsigned n = 0;
  std::uint32_t cp = 0;
  // C0 and C1 are left out because they could only start a longer form of an ASCII character, and
  // F5 and above because they would lead past U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 1;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 2;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 3;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  // i + n is the place of the sequence's last byte, so a sequence cut off by the end of s counts
  // as invalid.
  if (i + n >= s.size()) return 0;
  for (unsigned k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // The least value that needs this many bytes. E0 80 80 gives 0, below 0x800, and is refused as
  // too long a form; the halves of surrogate pairs are refused as well.
  const std::uint32_t least = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n + 1;
}

// Appends s to out as a JSON string, as the JSON library writes one:
// bytes that are not UTF-8 become U+FFFD. For the listing, which is too
// large to build as a tree first.
void append_string(std::string& out, const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // JSON asks for an escape only below 0x20 and for the quote and the backslash, so 0x7F passes
    // as it is.
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      out.push_back(s[i++]);
      continue;
    }
    if (c >= 0x80) {
      const std::size_t n = sequence_at(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(s, i, n);
        i += n;
      }
      continue;
    }
    out.push_back('\\');
    switch (c) {
      case '"':
      case '\\':
        out.push_back(static_cast<char>(c));
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\r':
        out.push_back('r');
        break;
      case '\t':
        out.push_back('t');
        break;
      default:
        out += "u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    ++i;
  }
  out.push_back('"');
}

// A console text without the blank lines around it and its line end.
std::string trimmed(const std::string& text) {
  // Only newlines are cut, and only at the two ends: "\nError: x.\n\n" becomes "Error: x.", while
  // a newline between two lines stays. A text of nothing but newlines gives an empty one.
  const std::size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of('\n');
  return text.substr(first, last - first + 1);
}

// Names are sent as they are; bytes that are not UTF-8 become U+FFFD.
std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Bad UTF-8 in body is replaced by dumped, so a name taken from the disk cannot make the dump
// throw.
Response answer(int status, const json& body) {
  Response res;
  res.status = status;
  res.headers.emplace_back("Content-Type", json_type);
  res.body = dumped(body);
  return res;
}

// The short form of a failure, with the one member problem. A build uses build_answer instead once
// it has a name to work with.
Response refusal(int status, const std::string& problem) {
  return answer(status, json{{"problem", problem}});
}

// An empty folder gives the bare name, which the system looks up in the working folder. A folder
// that already ends in a separator gets no second one.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (sys::is_separator(folder.back())) return folder + name;
  return folder + sys::separator + name;
}

// Why name cannot be the name of a new bank or of a config, in the
// console's words; empty if it can.
std::string name_problem(const std::string& name) {
  // Length is asked before name_fault, so a name that is too long gets this text whatever else is
  // wrong with it. Callers take an empty result as consent.
  if (name.empty()) return "Error: a new bank needs a name.";
  if (too_long_for_a_bank(name)) return "Error: new bank name exceeds 9 chars.";
  const NameFault fault = name_fault(name, NameUse::any_bank);
  if (fault.kind != NameFault::none) return trimmed(refused_name_text(name, fault));
  return "";
}

// A bank name that a config file can hold: one word.
bool config_bank_name(const std::string& name) {
  // config_text parts the bank from its number with a blank, so a name with white space inside
  // could not be read back from the file as one word.
  return valid_bank_name(name) && std::none_of(name.begin(), name.end(), [](char c) {
           return is_space(static_cast<unsigned char>(c));
         });
}

// JSON nested no deeper than max_json_depth, told from the text alone,
// before a parser takes it.
bool shallow(const std::string& body) {
  // Runs before the parser, and so also bounds how deep short_strings calls itself. It only
  // counts: brackets that do not match, as in "[}", are left for the parser to refuse.
  unsigned depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : body) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Counted before it is compared, so max_json_depth levels pass and the next one is refused.
      if (++depth > max_json_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The test for depth above zero keeps a stray closing bracket from wrapping the unsigned
      // count.
      --depth;
    }
  }
  return true;
}

// No string of j, key or value, is longer than max_json_string bytes.
bool short_strings(const json& j) {
  if (j.is_string()) return j.get_ref<const std::string&>().size() <= max_json_string;
  if (j.is_object()) {
    for (const auto& item : j.items()) {
      if (item.key().size() > max_json_string || !short_strings(item.value())) return false;
    }
  } else if (j.is_array()) {
    for (const json& e : j) {
      if (!short_strings(e)) return false;
    }
  }
  return true;
}

// The body as JSON within the bounds; false with the refusal's text.
bool parse_body(const std::string& body, json& out, std::string& problem) {
  if (!shallow(body)) {
    problem = "Error: the request's JSON is nested deeper than 16 levels.";
    return false;
  }
  // The false turns exceptions off: a bad body comes back as a discarded value, which is tested
  // next, and nothing is thrown.
  out = json::parse(body, nullptr, false);
  if (out.is_discarded()) {
    problem = "Error: the request's body is not valid JSON.";
    return false;
  }
  if (!short_strings(out)) {
    problem = "Error: the request's JSON holds a string longer than 4096 bytes.";
    return false;
  }
  return true;
}

// The string member key of the object j, if it has one.
const std::string* string_member(const json& j, const char* key) {
  // A null pointer stands for all three cases: j is no object, the member is not there, or it is
  // no string. Otherwise the pointer leads into j and holds only as long as j does.
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// The value of key in a query (a=1&b=2), decoded; false if it is not
// there once or does not decode.
bool query_value(const std::string& query, const std::string& key, std::string& value) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Decodes one key or value: "a%2Fb+c" becomes "a/b c". It is applied after the split at & and =,
  // so an encoded %26 or %3D stays part of the text.
  const auto decode = [&](const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '+') {
        out.push_back(' ');
      } else if (in[i] != '%') {
        out.push_back(in[i]);
      } else {
        // i + 2 is the place of the second hex digit, so a text that ends in "%" or "%4" does not
        // decode.
        if (i + 2 >= in.size()) return false;
        const int hi = hex(in[i + 1]);
        const int lo = hex(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
      }
    }
    return true;
  };
  unsigned found = 0;
  std::size_t start = 0;
  // For "a=1&b=2" the parts start at 0 and 4, and start then becomes 8, past the size of 7, which
  // ends the loop. The = lets an empty query through once, as a single part with an empty key.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(start, end - start);
    const std::size_t eq = part.find('=');
    std::string k;
    // Without an = the whole part is the key, and the wanted key without a value is refused.
    // Another key that does not decode is passed over.
    if (decode(part.substr(0, eq), k) && k == key) {
      if (eq == std::string::npos || !decode(part.substr(eq + 1), value)) return false;
      ++found;
    }
    start = end + 1;
  }
  // A key given twice is refused, though value then holds the last one found; a caller must not
  // use value after false.
  return found == 1;
}

// A program number of a request as the console shows it.
std::string number_text(const json& j) { return j.is_number() ? j.dump() : "?"; }

// A config file's text: one entry per line, with the system's line ends.
std::string config_text(const std::vector<Entry>& entries) {
  // An entry for program 3 of the bank lead becomes "lead 3" and a line end. read_config has to be
  // able to read this back.
  std::string text;
  for (const Entry& e : entries) {
    text += e.bank + " " + std::to_string(e.program) + sys::line_end;
  }
  return text;
}

// Writes text to the new file path, which must not exist, and makes it
// durable with its name in folder.
enum class NewConfig { written, taken, cannot_create, write_failed };
NewConfig write_new_file(const std::string& path, const std::string& text,
                         const std::string& folder) {
  // Tells a name that is already in use from the other reasons why creating the file failed.
  bool taken = false;
  const int fd = sys::create_new(path, taken);
  if (fd < 0) return taken ? NewConfig::taken : NewConfig::cannot_create;
  const char* p = text.data();
  std::size_t n = text.size();
  bool ok = true;
  // A single write may take fewer bytes than it is given, so the loop goes on from where the last
  // one stopped. A result of zero or less ends it as a failure.
  while (ok && n > 0) {
    const long w = sys::write(fd, p, n);
    ok = w > 0;
    if (ok) {
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  // The calls stand left of && so that they run even after a failed write; otherwise the
  // descriptor would stay open. The folder below is the other way round: it is synced only if all
  // before it went well.
  ok = sys::sync(fd) && ok;
  ok = sys::close(fd) && ok;
  ok = ok && sys::sync_folder(folder.empty() ? "." : folder) == sys::SyncFolder::done;
  if (ok) return NewConfig::written;
  // Reached only with a file that this call has created, so a config that was there before is not
  // touched. A half-written one left behind would keep the name taken.
  sys::remove(path);
  return NewConfig::write_failed;
}

// The config request answers cannot_open with 404 and the other two failures with 400; a build
// only asks whether it is ok.
enum class ReadConfig { ok, cannot_open, utf16, failed };

// Reads the eight entries of the config file at path; for failed, problem
// holds the console's text.
ReadConfig read_config(const std::string& path, const std::string& name,
                       std::vector<Entry>& entries, std::string& problem) {
  ConfigFile file;
  switch (file.open(path)) {
    case ConfigFile::ok:
      break;
    case ConfigFile::cannot_open:
      problem = "Could not open config file " + shown(name) + ".cfg";
      return ReadConfig::cannot_open;
    case ConfigFile::utf16:
      problem = "Error: " + shown(name + ".cfg") + " is saved as UTF-16; save it as UTF-8.";
      return ReadConfig::utf16;
  }
  entries.clear();
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    Entry e;
    switch (file.read_entry(e)) {
      case ReadEntry::ok:
        break;
      case ReadEntry::cannot_parse:
        problem = "Error: Could not parse line " + std::to_string(k) + " from config file.";
        return ReadConfig::failed;
      case ReadEntry::illegal_number: {
        // The number is shown as a signed one of 32 bits: 4294967295 is shown as -1, being that
        // number less 4294967296.
        const std::uint32_t n = e.program;
        const long long v = n <= 0x7FFFFFFFu ? static_cast<long long>(n)
                                             : static_cast<long long>(n) - 0x100000000LL;
        problem = "Error: Illegal program number (" + std::to_string(v) + ") at position " +
                  std::to_string(k) + ".";
        return ReadConfig::failed;
      }
    }
    entries.push_back(e);
  }
  return ReadConfig::ok;
}

// Collects a build's texts: both streams in order, and the errors alone.
class Report : public TextSink {
 public:
  // A build's answer sends all as its report, and errors as its problem when no bank was created.
  void out(const std::string& text) override { all += text; }
  void err(const std::string& text) override {
    all += text;
    errors += text;
  }
  void flush() override {}
  std::string all;
  std::string errors;
};

// 409 means that the new bank's files are in the way, and 500 that the machine failed at reading
// or writing. What is not named here falls to 400, as the request's own fault, so a new value of
// Built needs a look at this switch.
int build_status(Built b) {
  switch (b) {
    case Built::created:
      return 200;
    case Built::bin_exists:
    case Built::txt_exists:
      return 409;
    case Built::config_cannot_open:
    case Built::folder_failed:
    case Built::bin_cannot_create:
    case Built::bin_write_failed:
    case Built::txt_cannot_create:
    case Built::txt_write_failed:
    case Built::folder_unreadable:
      return 500;
    default:
      return 400;
  }
}

// problem is sent in each case, as null when there is none, so the page finds the same three
// members after success and failure.
json build_answer(bool created, const std::string& report, const std::string& problem) {
  return json{{"created", created},
              {"report", report},
              {"problem", problem.empty() ? json(nullptr) : json(problem)}};
}

}  // namespace

// Made once and kept for the life of the process; the HTTP side sets these on its answers as they
// leave. frame-ancestors is named apart because default-src does not cover it. With nosniff a
// browser goes by the type sent, so each file's type has to be right.
const Headers& security_headers() {
  static const Headers headers = {
      {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

Studio::Studio(std::string folder, std::string token, unsigned port)
    : folder_(std::move(folder)),
      token_(std::move(token)),
      hosts_{"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)} {}

// Looks at nothing but the method, the target and the headers, so it can run before the body is
// there. It changes no member and can be asked more than once for one request. res is set only
// when the result is true.
bool Studio::refuses_head(const Request& req, Response& res) const {
  const auto hosts = header(req, "Host");
  // No Host, or more than one, becomes an empty text, which matches neither. A page of another
  // site whose name resolves to this machine still sends its own name here, and is turned away.
  const std::string host = hosts.size() == 1 ? lower(*hosts[0]) : "";
  if (host != hosts_[0] && host != hosts_[1]) {
    res = refusal(421, "Error: this server answers only to " + hosts_[0] + ".");
    return true;
  }
  // A browser asks with OPTIONS before it lets a page of another origin send a header such as the
  // token's. The refusal keeps that request from being sent at all.
  if (req.method == "OPTIONS") {
    res = refusal(403, "Error: OPTIONS is not answered.");
    return true;
  }
  // Only /api/ asks for the token: a browser loading the page and its files sends no header of
  // that kind.
  if (req.target.compare(0, 5, "/api/") == 0) {
    const auto tokens = header(req, "X-Fxbank-Token");
    if (tokens.size() != 1 || !same_secret(*tokens[0], token_)) {
      res = refusal(403,
                    "Error: the token is missing or wrong; open the address that "
                    "fxbank-studio printed.");
      return true;
    }
  }
  // The bound on the body is checked from Content-Length alone, and a body sent in chunks does not
  // tell its length in the head.
  if (!header(req, "Transfer-Encoding").empty()) {
    res = refusal(411, "Error: Transfer-Encoding is not taken; send Content-Length.");
    return true;
  }
  const auto lengths = header(req, "Content-Length");
  if (req.method == "POST" && lengths.empty()) {
    res = refusal(411, "Error: a POST needs Content-Length.");
    return true;
  }
  if (!lengths.empty()) {
    const std::string& n = *lengths[0];
    // Nineteen digits at most keep stoull from throwing: 9999999999999999999 is still below 2 to
    // the 64th. A repeated Content-Length is refused here too, even if the values agree.
    const bool digits =
        lengths.size() == 1 && !n.empty() && n.size() <= 19 &&
        std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
      res = refusal(400, "Error: Content-Length is not a number.");
      return true;
    }
    if (std::stoull(n) > max_body) {
      res = refusal(413, "Error: the request's body is longer than 64 KiB.");
      return true;
    }
  }
  // An HTML form cannot send this type, and a script of another origin has to ask with OPTIONS
  // first. Case and blanks are evened out before comparing, so "application/json; charset=UTF-8"
  // passes.
  if (req.method == "POST") {
    const auto types = header(req, "Content-Type");
    std::string type = types.size() == 1 ? lower(*types[0]) : "";
    type.erase(
        std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }),
        type.end());
    if (type != "application/json" && type != "application/json;charset=utf-8" &&
        type != "application/json;charset=\"utf-8\"") {
      res = refusal(415, "Error: a POST must be sent as application/json.");
      return true;
    }
  }
  return false;
}

// The head's rules are applied again here, so they hold whether or not the caller has asked
// refuses_head before.
Response Studio::handle(const Request& req) {
  Response res;
  if (refuses_head(req, res)) return res;
  // Measures the body itself, where the head's check went by the length announced.
  if (req.body.size() > max_body)
    return refusal(413, "Error: the request's body is longer than 64 KiB.");
  const std::size_t q = req.target.find('?');
  const std::string path = req.target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : req.target.substr(q + 1);
  const bool get = req.method == "GET" || req.method == "HEAD";
  const bool post = req.method == "POST";
  struct Route {
    const char* path;
    bool post;
  };
  // The path must match in full, so "/api/banks/" is not found. A route added here also needs its
  // own branch in the loop below: without one it would end at quit.
  static const Route routes[] = {
      {"/api/banks", false}, {"/api/config", false}, {"/api/ping", false}, {"/api/check", true},
      {"/api/build", true},  {"/api/quit", true},    {"/api/stamp", false}};
  for (const Route& r : routes) {
    if (path != r.path) continue;
    if (r.post ? !post : !get) {
      return refusal(405,
                     std::string("Error: ") + r.path + " takes " + (r.post ? "POST" : "GET") + ".");
    }
    if (path == "/api/banks") return banks();
    if (path == "/api/config") return config(query);
    if (path == "/api/ping") {
      res.status = 204;
      return res;
    }
    if (path == "/api/check") return check(req.body);
    if (path == "/api/build") return build(req.body);
    if (path == "/api/stamp") return answer(200, json{{"stamp", library_stamp(folder_)}});
    return quit();
  }
  // Stops an unknown API path before the search for a page, so that it gets a text of its own.
  if (path.compare(0, 5, "/api/") == 0) return refusal(404, "Error: there is no such request.");
  // The path is looked up as it was sent, with no percent-decoding.
  const WebFile* file = find_web_file(path == "/" ? "/index.html" : path);
  if (file == nullptr) return refusal(404, "Error: there is no such page.");
  if (!get) return refusal(405, "Error: a page takes GET.");
  res.headers.emplace_back("Content-Type", file->type);
  res.body.assign(reinterpret_cast<const char*>(file->data), file->size);
  return res;
}

Response Studio::banks() const {
  // Programs of the same 512 bytes share a group, in the order in which
  // the groups first appear; only groups of two or more are numbered. Each
  // group's bytes are kept once, and a program joins a group only when
  // its bytes are the same, not only their hash.
  struct Listed {
    std::string name;
    std::string problem;
    TxtLines lines;
    // Places in groups, set only for a bank without a problem. Elsewhere they stay 0 and must not
    // be used, as there may be no group at all.
    unsigned group[programs_per_bank] = {};
  };
  struct Group {
    std::string bytes;
    unsigned members = 0;
    unsigned twin = 0;
  };
  std::vector<Listed> listed;
  std::vector<Group> groups;
  std::unordered_multimap<std::size_t, unsigned> by_hash;
  const bool read = list_banks(folder_, [&](const BankRecord& record) {
    // Added before the tests, so that a bank with a problem is listed too. list_banks uses one
    // record for bank after bank, so what is needed later is copied out of it. The reference l
    // holds only until the next bank is added.
    listed.emplace_back();
    Listed& l = listed.back();
    l.name = record.name;
    if (!is_utf8(record.name)) {
      l.problem = "Error: the folder name " + shown(record.name) +
                  " is not valid UTF-8; rename it to pick from it.";
      return;
    }
    if (record.problem != BankRecord::none) {
      l.problem = trimmed(bank_problem_text(record));
      return;
    }
    for (unsigned n = 0; n < programs_per_bank; ++n) {
      const std::string_view program(
          reinterpret_cast<const char*>(record.bin.data()) + n * program_size, program_size);
      const std::size_t hash = std::hash<std::string_view>{}(program);
      // The number of a group yet to be made, which stands for "not found" until the loop meets
      // the same bytes.
      unsigned g = static_cast<unsigned>(groups.size());
      const auto range = by_hash.equal_range(hash);
      for (auto it = range.first; it != range.second; ++it) {
        if (groups[it->second].bytes == program) g = it->second;
      }
      if (g == groups.size()) {
        groups.push_back({std::string(program), 0, 0});
        by_hash.emplace(hash, g);
      }
      ++groups[g].members;
      l.group[n] = g;
      // The line without its line end, and a CR before it, as fxbank-list
      // shows it.
      const std::string& line = record.lines[n];
      // Takes off one newline and then one CR: "Lead\r\n" becomes "Lead". Blanks at the end stay.
      std::size_t end = line.size();
      if (end > 0 && line[end - 1] == '\n') --end;
      if (end > 0 && line[end - 1] == '\r') --end;
      l.lines[n].assign(line, 0, end);
    }
  });
  if (!read) return refusal(500, "Error: Could not read the banks folder.");
  // Numbers wait until all banks are read, since a later bank can still make a pair. Programs A,
  // B, B, A, C give A the number 1, B the number 2 and C none.
  unsigned next = 0;
  for (const Listed& l : listed) {
    if (!l.problem.empty()) continue;
    for (const unsigned g : l.group) {
      if (groups[g].members > 1 && groups[g].twin == 0) groups[g].twin = ++next;
    }
  }

  std::vector<std::string> files;
  std::vector<std::string> configs;
  // If this second look at the folder fails, the banks are still sent, with an empty list of
  // configs.
  if (sys::list_folder(folder_.empty() ? "." : folder_, files)) {
    for (const std::string& f : files) {
      // Five is one character and ".cfg". The test also keeps the size less four from wrapping for
      // shorter names.
      if (f.size() < 5) continue;
      const std::string ext = f.substr(f.size() - 4);
      if (ext != ".cfg" && !(sys::names_ignore_case && lower(ext) == ".cfg")) continue;
      const std::string stem = f.substr(0, f.size() - 4);
      // The page sends the stem back to ask for the config, and a name with replaced bytes would
      // no longer lead to its file.
      if (valid_bank_name(stem) && is_utf8(stem)) configs.push_back(stem);
    }
    std::sort(configs.begin(), configs.end(), listed_before);
  }

  // Holds one converted line at a time, so that line below can refer to it without a copy; the
  // next conversion overwrites it.
  std::string converted;
  std::string out;
  // A rough size that spares most of the regrowing; out still grows if the text is longer.
  out.reserve(listed.size() * 1024);
  out += "{\"folder\":";
  append_string(out, sys::full_path(folder_));
  out += ",\"banks\":[";
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Listed& l = listed[i];
    out += i == 0 ? "{\"name\":" : ",{\"name\":";
    append_string(out, l.name);
    out += ",\"programs\":[";
    // A bank with a problem gets an empty list: the test comes first, so its lines and groups are
    // not read.
    for (unsigned n = 0; l.problem.empty() && n < programs_per_bank; ++n) {
      // A line that is not UTF-8 is read in the system's 8-bit code page.
      const std::string& line =
          is_utf8(l.lines[n]) ? l.lines[n] : converted.assign(sys::legacy_to_utf8(l.lines[n]));
      out += n == 0 ? "{\"number\":" : ",{\"number\":";
      out += std::to_string(n + 1);
      out += ",\"name\":";
      append_string(out, program_name(line));
      out += ",\"line\":";
      append_string(out, line);
      const unsigned twin = groups[l.group[n]].twin;
      out += ",\"twin\":";
      out += twin == 0 ? "null" : std::to_string(twin);
      out += "}";
    }
    out += "],\"problem\":";
    if (l.problem.empty()) {
      out += "null";
    } else {
      append_string(out, l.problem);
    }
    out += "}";
  }
  out += "],\"configs\":[";
  for (std::size_t i = 0; i < configs.size(); ++i) {
    if (i > 0) out += ",";
    append_string(out, configs[i]);
  }
  out += "]}";
  Response res;
  res.headers.emplace_back("Content-Type", json_type);
  res.body = std::move(out);
  return res;
}

// The name becomes part of a path, so name_problem has to pass it before joined is called.
Response Studio::config(const std::string& query) const {
  std::string name;
  if (!query_value(query, "name", name))
    return refusal(400, "Error: /api/config needs name=NAME, once.");
  const std::string problem = name_problem(name);
  if (!problem.empty()) return refusal(400, problem);
  std::vector<Entry> entries;
  std::string why;
  switch (read_config(joined(folder_, name + ".cfg"), name, entries, why)) {
    case ReadConfig::ok:
      break;
    case ReadConfig::cannot_open:
      return refusal(404, why);
    case ReadConfig::utf16:
    case ReadConfig::failed:
      return refusal(400, why);
  }
  json list = json::array();
  for (const Entry& e : entries) list.push_back(json{{"bank", e.bank}, {"program", e.program}});
  return answer(200, json{{"name", name}, {"entries", std::move(list)}});
}

// Writes nothing and reserves nothing: a file can still appear before the build, which looks
// again. A name that cannot be used is answered with 200 and ok false; 400 is for a request that
// cannot be read.
Response Studio::check(const std::string& body) const {
  json j;
  std::string problem;
  if (!parse_body(body, j, problem)) return refusal(400, problem);
  const std::string* name = string_member(j, "name");
  if (name == nullptr) return refusal(400, "Error: the request needs \"name\", a string.");
  problem = name_problem(*name);
  if (problem.empty()) {
    const BankPaths p = bank_paths(*name);
    if (sys::exists(joined(folder_, p.bin))) {
      problem = "Error: " + shown(p.bin) + " file already exists.";
    } else if (sys::exists(joined(folder_, p.txt))) {
      problem = "Error: " + shown(p.txt) + " file already exists.";
    }
  }
  // name_problem is asked again because problem may by now tell of an existing file. An existing
  // config leaves ok true, since a build accepts one with the same entries.
  const bool config_exists =
      name_problem(*name).empty() && sys::exists(joined(folder_, *name + ".cfg"));
  json out = {{"ok", problem.empty()}, {"config_exists", config_exists}};
  if (!problem.empty()) out["problem"] = problem;
  return answer(200, out);
}

// The whole request and its source banks are checked before anything is written. Then, under the
// lock, the config is written, the bank is built from it, and the config is taken back if the
// build fails.
Response Studio::build(const std::string& body) {
  json j;
  std::string problem;
  if (!parse_body(body, j, problem)) return refusal(400, problem);
  const std::string* name_member = string_member(j, "name");
  if (name_member == nullptr) return refusal(400, "Error: the request needs \"name\", a string.");
  const std::string name = *name_member;
  problem = name_problem(name);
  if (!problem.empty()) return answer(400, build_answer(false, "", problem));
  const auto list = j.find("entries");
  // string_member has found a member, so j is an object and can be searched for another.
  if (list == j.end() || !list->is_array() || list->size() != programs_per_bank)
    return answer(400, build_answer(false, "", "Error: a new bank needs eight entries."));
  std::vector<Entry> entries;
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    const json& e = (*list)[k - 1];
    const std::string* bank = string_member(e, "bank");
    const std::string position = std::to_string(k);
    if (bank == nullptr || !config_bank_name(*bank)) {
      return answer(
          400, build_answer(false, "",
                            "Error: the bank at position " + position + " cannot be a bank name."));
    }
    // e is known to be an object here, since its bank was found. A number written 3.0 is refused,
    // as is "3" in quotes.
    const auto program = e.find("program");
    if (program == e.end() || !program->is_number_integer()) {
      return answer(400, build_answer(false, "",
                                      "Error: the program at position " + position +
                                          " is not a whole number."));
    }
    // The JSON library keeps numbers without a sign and negative ones in different types, and each
    // is compared in its own 64 bits. Cut to 32 bits before this test, 4294967297 would pass as 1.
    const bool in_range = program->is_number_unsigned()
                              ? program->get<std::uint64_t>() >= 1 &&
                                    program->get<std::uint64_t>() <= programs_per_bank
                              : program->get<std::int64_t>() >= 1 &&
                                    program->get<std::int64_t>() <= programs_per_bank;
    if (!in_range) {
      return answer(400, build_answer(false, "",
                                      "Error: Illegal program number (" + number_text(*program) +
                                          ") at position " + position + "."));
    }
    Entry entry;
    entry.bank = *bank;
    entry.program = static_cast<std::uint32_t>(program->get<std::int64_t>());
    entries.push_back(entry);
  }
  BankRecord record;
  // Each source bank is read once, at its first entry: for the banks A, B, A the third is skipped.
  // No file has been written yet, so a source that cannot serve leaves nothing to clean up.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const bool seen = std::any_of(entries.begin(), entries.begin() + static_cast<long>(k),
                                  [&](const Entry& e) { return e.bank == entries[k].bank; });
    if (seen) continue;
    read_bank(folder_, entries[k].bank, record);
    if (record.problem != BankRecord::none)
      return answer(400, build_answer(false, "", trimmed(bank_problem_text(record))));
  }

  // One build at a time here; the build unit itself stands against other
  // processes building the same bank.
  const std::lock_guard<std::mutex> one_at_a_time(builds_);
  // Looked at under the lock: of two requests for one name, the second waits and then finds the
  // files of the first.
  const BankPaths out = bank_paths(name);
  for (const std::string* p : {&out.bin, &out.txt}) {
    if (sys::exists(joined(folder_, *p)))
      return answer(409, build_answer(false, "", "Error: " + shown(*p) + " file already exists."));
  }
  const std::string cfg_name = name + ".cfg";
  const std::string cfg = joined(folder_, cfg_name);
  bool wrote_config = false;
  // build_bank is given the config's name and not the entries, so the file has to be complete
  // before it is called.
  switch (write_new_file(cfg, config_text(entries), folder_)) {
    case NewConfig::written:
      wrote_config = true;
      break;
    case NewConfig::taken: {
      std::vector<Entry> there;
      std::string why;
      // When read_config is ok it has read programs_per_bank entries, as many as the request
      // holds, so equal cannot run past the end. Order counts: the same programs in other places
      // are other entries.
      const bool same = read_config(cfg, name, there, why) == ReadConfig::ok &&
                        std::equal(there.begin(), there.end(), entries.begin(),
                                   [](const Entry& a, const Entry& b) {
                                     return a.bank == b.bank && a.program == b.program;
                                   });
      if (!same) {
        return answer(409, build_answer(false, "",
                                        "Error: " + shown(cfg_name) +
                                            " exists with other entries, and is never "
                                            "overwritten; choose another name."));
      }
      break;
    }
    case NewConfig::cannot_create:
      return answer(
          500,
          build_answer(false, "", "Error: Could not create config file " + shown(cfg_name) + "."));
    case NewConfig::write_failed:
      return answer(500,
                    build_answer(false, "",
                                 "Error: Could not write to config file " + shown(cfg_name) + "."));
  }

  Report report;
  BuildTexts texts(report);
  const BuildOutcome outcome = build_bank(folder_, name, cfg_name, texts);
  texts.outcome(outcome, name);
  const bool created = outcome.result == Built::created;
  // Only a config written by this request is removed; one that was there before stays. The name is
  // then free for another try with other entries.
  if (!created && wrote_config) {
    sys::remove(cfg);
    (void)sys::sync_folder(folder_.empty() ? "." : folder_);
  }
  // After success the problem is null even if something went to the error stream; that text is
  // still in the report.
  return answer(build_status(outcome.result),
                build_answer(created, report.all, created ? "" : trimmed(report.errors)));
}

Response Studio::quit() {
  // The answer is made before quit_ is called, on the thread that has yet to send it. A quit_ that
  // waited for the running requests to end would wait for this one too.
  Response res = answer(200, json{{"quitting", true}});
  if (quit_) quit_();
  return res;
}
