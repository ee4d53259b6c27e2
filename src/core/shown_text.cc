#include "core/shown_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text_rules.h"
#include "sys/files.h"

std::string format_text(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof buf)
    return std::string(buf, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  va_start(args, format);
  (void)std::vsnprintf(&out[0], out.size(), format, args);
  va_end(args);
  out.pop_back();
  return out;
}

namespace {

// True if c is printable ASCII: neither a C0 control nor DEL nor a byte of
// 0x80 or more.
bool printable_ascii(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b < 0x7F;
}

// printable_ascii for the eight bytes at p at once: no byte below 0x20,
// and none of 0x7F or more (the carry of an 0xFF only reaches bytes above
// one that is caught already).
bool printable_ascii8(const char* p) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, sizeof x);
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t highs = 0x8080808080808080U;
  const std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
  const std::uint64_t del_or_more = ((x + ones) | x) & highs;
  return (below_space | del_or_more) == 0;
}

// Appends text, UTF-8, with each control character as '?'.
void append_without_controls(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t control = control_length(text, i);
    if (control > 0) {
      out.push_back('?');
      i += control;
    } else {
      out.push_back(text[i++]);
    }
  }
}

}  // namespace

// Control characters would reach the terminal as commands (ESC sequences
// move the cursor, set the title, clear the screen), and a zero byte would
// cut the text short: each becomes '?'. They are the C0 controls, DEL, and
// the C1 controls in their UTF-8 form, C2 80 to C2 9F, one '?' for the pair.
// They are judged after the conversion to UTF-8, so that a byte that the
// ANSI code page reads as a C1 control shows as '?' too. Most names are
// printable ASCII throughout, which is looked for first, eight bytes at a
// time, and appended as it is.
void append_shown(std::string& out, std::string_view name) {
  std::size_t plain = 0;
  while (name.size() - plain >= 8 && printable_ascii8(name.data() + plain)) plain += 8;
  while (plain < name.size() && printable_ascii(name[plain])) ++plain;
  if (plain == name.size()) {
    out.append(name);
    return;
  }
  if (sys::reads_ansi) {
    const std::string bytes(name);
    if (!is_utf8(bytes)) {
      append_without_controls(out, sys::as_utf8(bytes));
      return;
    }
  }
  // A C1 pair starts at 0xC2, which the plain start holds none of.
  out.append(name.data(), plain);
  append_without_controls(out, name.substr(plain));
}

std::string shown(const std::string& name) {
  std::string out;
  append_shown(out, name);
  return out;
}

std::string shown_padded(const std::string& name, std::size_t width) {
  return padded(shown(name), width);
}

std::string with_separators(std::string text) {
  for (char& c : text) {
    if (c == '/') c = sys::separator;
  }
  return text;
}
