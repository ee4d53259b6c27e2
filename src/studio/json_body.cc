/*
 * Reads request bodies under limits on nesting and string length, and writes JSON answers.
 * parse_body scans the raw text for depth, then parses, then walks the tree for long strings, so
 * each step relies on the one before. Answers start as a json tree or as text already written;
 * both end in json_text_answer, which sets the content type.
 */
#include "studio/json_body.h"

#include <utility>

#include "core/text_rules.h"

using nlohmann::json;

namespace {

const char json_type[] = "application/json; charset=utf-8";

// JSON nested no deeper than max_json_depth, told from the text alone.
bool shallow(const std::string& body) {
  unsigned depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : body) {
    // Brackets within a string are text: in "a\"[" the escaped quote does not close the string, so
    // the [ is not counted.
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
      if (++depth > max_json_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closer at depth 0 is passed over, as the unsigned count would wrap; the parser turns
      // such text down later.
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

}  // namespace

JsonBody parse_body(const std::string& body, json& out) {
  if (!shallow(body)) return JsonBody::too_deep;
  // With exceptions off, bad JSON gives a discarded value, which out then holds; too_deep leaves
  // out untouched.
  out = json::parse(body, nullptr, false);
  if (out.is_discarded()) return JsonBody::not_json;
  if (!short_strings(out)) return JsonBody::string_too_long;
  return JsonBody::ok;
}

const std::string* string_member(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return nullptr;
  // Points into j, so it lasts only while that member does; an empty string is still non-null.
  return &it->get_ref<const std::string&>();
}

void append_json_string(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    // A run of bytes that are written as they are, at once.
    std::size_t plain = i;
    while (plain < s.size()) {
      const auto b = static_cast<unsigned char>(s[plain]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++plain;
    }
    if (plain > i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Only one byte is skipped, so a valid sequence right after a bad byte is kept.
        ++i;
      } else {
        out.append(s.data() + i, n);
        i += n;
      }
      continue;
    }
    // Only quotes, backslashes and bytes below 0x20 get here.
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

Response json_text_answer(int status, std::string out) {
  Response res;
  res.status = status;
  res.headers.emplace_back("Content-Type", json_type);
  res.body = std::move(out);
  return res;
}

Response json_answer(int status, const json& body) {
  // Names are sent as they are; bytes that are not UTF-8 become U+FFFD.
  return json_text_answer(status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

Response refusal(int status, const std::string& problem) {
  return json_answer(status, json{{"problem", problem}});
}
