#include "config.h"

namespace {

// Skips whitespace; false if the data ends first.
bool skip_space(ByteSource& in) {
  int c;
  do {
    c = in.get();
  } while (c >= 0 && is_space(c));
  if (c < 0) return false;
  in.unget(c);
  return true;
}

// Reads a word of at most max_bank_name bytes into name; false if the word
// is longer. Called where a word starts.
bool read_bank_word(ByteSource& in, std::string& name) {
  name.clear();
  for (int c = in.get(); c >= 0 && !is_space(c); c = in.get()) {
    if (name.size() == max_bank_name) return false;
    name.push_back(static_cast<char>(c));
  }
  return true;
}

// Reads a number word into value; false if it is anything but an optional
// sign and one or more decimal digits. Called where a word starts.
bool read_number_word(ByteSource& in, std::uint32_t& value) {
  constexpr std::uint64_t largest = 0xFFFFFFFFu;
  int c = in.get();
  const bool minus = c == '-';
  if (c == '-' || c == '+') c = in.get();
  std::uint64_t magnitude = 0;
  bool digits = false;
  for (; c >= 0 && !is_space(c); c = in.get()) {
    if (c < '0' || c > '9') return false;
    digits = true;
    if (magnitude <= largest) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!digits) return false;
  if (magnitude > largest) {
    value = static_cast<std::uint32_t>(largest);
  } else if (minus) {
    value = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude));
  } else {
    value = static_cast<std::uint32_t>(magnitude);
  }
  return true;
}

}  // namespace

void skip_byte_order_mark(ByteSource& in) {
  static const int mark[3] = {0xEF, 0xBB, 0xBF};
  int got[3];
  int n = 0;
  while (n < 3) {
    got[n] = in.get();
    if (got[n] != mark[n]) break;
    ++n;
  }
  if (n == 3) return;
  // Give back what was read, the byte that broke off the mark included.
  if (got[n] >= 0) in.unget(got[n]);
  while (n > 0) in.unget(got[--n]);
}

ReadEntry read_entry(ByteSource& in, Entry& entry) {
  if (!skip_space(in) || !read_bank_word(in, entry.bank) || !plain_bank_name(entry.bank))
    return ReadEntry::cannot_parse;
  if (!skip_space(in) || !read_number_word(in, entry.program)) return ReadEntry::cannot_parse;
  if (entry.program == 0 || entry.program > 8) return ReadEntry::illegal_number;
  return ReadEntry::ok;
}

bool ConfigFile::open(const std::string& new_bank) {
  if (!file_.open(new_bank + ".cfg")) return false;
  skip_byte_order_mark(file_);
  return true;
}
