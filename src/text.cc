#include "text.h"

Encoding read_text_start(ByteReader& in) {
  const int b0 = in.get();
  const int b1 = b0 < 0 ? -1 : in.get();
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return Encoding::utf16;
  if (b0 == 0xEF && b1 == 0xBB) {
    const int b2 = in.get();
    if (b2 == 0xBF) return Encoding::utf8;
    if (b2 >= 0) in.unget(b2);
  }
  // Give back what was read, last byte first.
  if (b1 >= 0) in.unget(b1);
  if (b0 >= 0) in.unget(b0);
  return Encoding::utf8;
}

Line read_line(ByteReader& in, std::string& line, std::size_t max, bool fold_crlf) {
  line.clear();
  // A line end may take two bytes; any more and the line is too long.
  const std::size_t cap = max >= any_length - 2 ? any_length : max + 2;
  const bool ended = in.append_line(line, cap);
  if (line.empty()) return Line::end;
  if (ended) {
    line.pop_back();
    if (fold_crlf && !line.empty() && line.back() == '\r') line.pop_back();
  }
  if (line.size() > max) return Line::too_long;
  line.push_back('\n');
  return Line::ok;
}
