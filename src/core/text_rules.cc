/*
 * Splits raw bytes into bounded lines and measures text in characters. read_text_start belongs
 * before the first read_line, since it looks for a mark at the reader's current position.
 * utf8_sequence alone judges which bytes are well formed; is_utf8 and characters walk a text by
 * the lengths it gives, and padded and cut_after build on that count.
 */
#include "core/text_rules.h"

Encoding read_text_start(ByteReader& in) {
  const int b0 = in.get();
  const int b1 = b0 < 0 ? -1 : in.get();
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return Encoding::utf16;
  if (b0 == 0xEF && b1 == 0xBB) {
    const int b2 = in.get();
    if (b2 == 0xBF) return Encoding::utf8;
    // Up to three bytes go back in a row: EF BB 41 returns 41, then BB, then EF.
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
  // For any_length, max + 2 would wrap round, hence the test above. With max 10, a line of 10
  // bytes and its CR LF fills the cap of 12 exactly.
  const bool ended = in.append_line(line, cap);
  if (line.empty()) return Line::end;
  std::size_t before_end = line.size() - (ended ? 1 : 0);  // the bytes before the newline
  // A CR kept before the line end does not count.
  bool cr = ended && before_end > 0 && line[before_end - 1] == '\r';
  if (cr && fold_crlf) {
    line.erase(before_end - 1, 1);
    --before_end;
    cr = false;
  }
  if (before_end - (cr ? 1 : 0) > max) {
    line.resize(before_end);
    return Line::too_long;
  }
  // No newline here means that the data ended: a line stopped by the cap holds max + 2 bytes and
  // was refused above.
  if (!ended) line.push_back('\n');
  return Line::ok;
}

std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned lo = 0x80;  // the range of the second byte
  unsigned hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong below
    if (b == 0xED) hi = 0x9F;  // surrogates above
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;  // overlong below
    if (b == 0xF4) hi = 0x8F;  // past U+10FFFF above
  } else {
    return 0;
  }
  // The length is tested first, so that byte(i + 1) stays within s.
  if (s.size() - i < n || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t characters(const std::string& s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const std::size_t n = utf8_sequence(s, i);
    // One bad byte makes every byte count: C3 A9 FF is 3, not 2.
    if (n == 0) return s.size();
    i += n;
  }
  return count;
}

std::string padded(const std::string& s, std::size_t width) {
  const std::size_t n = characters(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string cut_after(const std::string& s, std::size_t most) {
  if (characters(s) <= most) return s;
  std::size_t i = 0;
  for (std::size_t count = 0; count < most; ++count) {
    const std::size_t n = utf8_sequence(s, i);
    i += n == 0 ? 1 : n;
  }
  return s.substr(0, i) + "\u2026";
}
