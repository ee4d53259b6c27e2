// Fuzzes the config reader against a plain model of the config format: a
// UTF-16 byte-order mark first refuses the file; otherwise the data, less a
// leading UTF-8 byte-order mark, split into whitespace-separated words,
// taken two by two; a bank word is at most 36 bytes and nine characters
// (code points of UTF-8, otherwise bytes). The first byte of the input sets
// how many bytes each read of the source hands over, so that words cross
// buffer ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bank_format.h"
#include "core/config_reader.h"
#include "core/name_rule.h"
#include "core/text_rules.h"
#include "string_reader.h"
#include "sys/files.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (is_space(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The number a number word gives, or false if it is not one.
bool number_of(const std::string& word, std::uint32_t& value) {
  std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
  if (i == word.size()) return false;
  unsigned long long magnitude = 0;
  bool huge = false;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    if (!huge) magnitude = magnitude * 10 + static_cast<unsigned>(word[i] - '0');
    huge = huge || magnitude > 0xFFFFFFFFull;
  }
  if (huge) {
    value = 0xFFFFFFFFu;
  } else if (word[0] == '-') {
    value = static_cast<std::uint32_t>((0x100000000ull - magnitude) & 0xFFFFFFFFull);
  } else {
    value = static_cast<std::uint32_t>(magnitude);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] == 0 ? static_cast<std::size_t>(-1) : data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  StringReader in(text, chunk);
  if (read_text_start(in) == Encoding::utf16) {
    check(text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0);
    return 0;
  }
  check(text.compare(0, 2, "\xFF\xFE") != 0 && text.compare(0, 2, "\xFE\xFF") != 0);
  const std::vector<std::string> words =
      words_of(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);

  for (std::size_t k = 0; k < 8; ++k) {
    Entry entry;
    const ReadEntry got = read_entry(in, entry);
    std::uint32_t value = 0;
    // A bank word of up to max_bank_word bytes, read as the system reads a
    // name's bytes, and then a valid name.
    const std::string name = 2 * k < words.size() ? sys::as_utf8(words[2 * k]) : "";
    const bool parses = 2 * k + 1 < words.size() && words[2 * k].size() <= max_bank_word &&
                        valid_bank_name(name) && number_of(words[2 * k + 1], value);
    if (!parses) {
      check(got == ReadEntry::cannot_parse);
      return 0;
    }
    check(got != ReadEntry::cannot_parse && entry.program == value);
    if (value == 0 || value > 8) {
      check(got == ReadEntry::illegal_number);
      return 0;
    }
    check(got == ReadEntry::ok && entry.bank == name);
    check(!entry.bank.empty() && characters(entry.bank) <= max_bank_name);
    check(entry.program >= 1 && entry.program <= 8);
  }
  return 0;
}
