// Sizes shared by every part of fxbank, and the tables that hold a bank in
// memory.
#ifndef FXBANK_FXBANK_H_
#define FXBANK_FXBANK_H_

#include <array>
#include <cstddef>
#include <string>

// One program is a block of raw bytes that is copied, never interpreted.
constexpr std::size_t program_size = 512;

// A bin file holds eight programs, one after the other.
constexpr std::size_t bank_size = program_size * 8;

// The longest bank name, in bytes: a bank's folder and both of its files
// are named after it.
constexpr std::size_t max_bank_name = 9;

// The contents of one bin file.
using BankBuffer = std::array<unsigned char, bank_size>;

// The first eight lines of a txt file, one per program. Entry n holds line
// n + 1 whole, ending in exactly one newline.
using TxtLines = std::array<std::string, 8>;

// The whitespace that separates the words of a config file and of a txt
// line: that of the C locale, whatever locale the system runs in.
inline bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

#endif  // FXBANK_FXBANK_H_
