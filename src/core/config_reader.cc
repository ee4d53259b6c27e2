#include "core/config_reader.h"

#include "core/bank_format.h"
#include "core/name_rule.h"
#include "core/text_rules.h"
#include "sys/files.h"

namespace {

// Skips whitespace; false if the data ends first.
bool skip_space(ByteReader& in) {
  int c;
  do {
    c = in.get();
  } while (c >= 0 && is_space(c));
  if (c < 0) return false;
  in.unget(c);
  return true;
}

// Reads a word of at most max_bank_word bytes into name, as the UTF-8 name
// that sys::as_utf8 reads in its bytes; false if the word is longer. Called
// where a word starts.
bool read_bank_word(ByteReader& in, std::string& name) {
  name.clear();
  for (int c = in.get(); c >= 0 && !is_space(c); c = in.get()) {
    if (name.size() == max_bank_word) return false;
    name.push_back(static_cast<char>(c));
  }
  if (sys::reads_ansi) name = sys::as_utf8(name);
  return true;
}

// Reads a number word into value; false if it is anything but an optional
// sign and one or more decimal digits. Called where a word starts.
bool read_number_word(ByteReader& in, std::uint32_t& value) {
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

ReadEntry read_entry(ByteReader& in, Entry& entry, EntryFault* fault) {
  EntryFault ignored = EntryFault::none;
  EntryFault& why = fault != nullptr ? *fault : ignored;
  why = EntryFault::ended;
  if (!skip_space(in)) return ReadEntry::cannot_parse;
  why = EntryFault::bank_name;
  if (!read_bank_word(in, entry.bank) || !valid_bank_name(entry.bank))
    return ReadEntry::cannot_parse;
  why = EntryFault::no_number;
  if (!skip_space(in)) return ReadEntry::cannot_parse;
  why = EntryFault::not_a_number;
  if (!read_number_word(in, entry.program)) return ReadEntry::cannot_parse;
  why = EntryFault::none;
  if (!is_program_number(entry.program)) return ReadEntry::illegal_number;
  return ReadEntry::ok;
}

ConfigRead ConfigFile::open(const std::string& path) {
  int fd = -1;
  if (sys::open_read(path, fd) == sys::OpenFile::no_descriptor) return ConfigRead::no_descriptor;
  if (!file_.adopt(fd)) return ConfigRead::cannot_open;
  return started();
}

ConfigRead ConfigFile::open_file(const std::string& path) {
  int fd = -1;
  switch (sys::open_file(path, fd)) {
    case sys::OpenFile::opened:
      break;
    case sys::OpenFile::no_descriptor:
      return ConfigRead::no_descriptor;
    case sys::OpenFile::missing:
    case sys::OpenFile::not_a_file:
    case sys::OpenFile::failed:
      return ConfigRead::cannot_open;
  }
  if (!file_.adopt_file(fd)) return ConfigRead::cannot_open;
  return started();
}

ConfigRead ConfigFile::started() {
  return read_text_start(file_) == Encoding::utf16 ? ConfigRead::utf16 : ConfigRead::ok;
}

bool ConfigFile::read_line(std::string& line, std::size_t cap) {
  line.clear();
  if (file_.append_line(line, cap)) {
    line.pop_back();
    return true;
  }
  if (line.size() < cap) return !line.empty();
  // The rest of a long line is read past.
  std::string rest;
  while (!file_.append_line(rest, cap) && rest.size() == cap) rest.clear();
  return true;
}
