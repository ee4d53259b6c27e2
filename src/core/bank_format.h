// Sizes shared by every part of fxbank, and the tables that hold a bank in
// memory.
#ifndef FXBANK_CORE_BANK_FORMAT_H_
#define FXBANK_CORE_BANK_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A bank holds this many programs: the positions of a new bank, the lines
// of a txt file and the range of program numbers all count to it.
constexpr unsigned programs_per_bank = 8;

// One program is a block of raw bytes that is copied, never interpreted.
constexpr std::size_t program_size = 512;

// A bin file holds the programs one after the other.
constexpr std::size_t bank_size = program_size * programs_per_bank;

// The longest bank name, in characters (code points where the name is
// UTF-8, otherwise bytes): a bank's folder and both of its files are named
// after it.
constexpr std::size_t max_bank_name = 9;

// The most bytes that a bank name's word in a config file may take: nine
// characters of UTF-8, of up to four bytes each.
constexpr std::size_t max_bank_word = 4 * max_bank_name;

// The longest txt line that is read, in bytes before its line end. A
// longer one is refused, so that no source can make a run hold more.
constexpr std::size_t max_line = 4095;

// The contents of one bin file.
using BankBuffer = std::array<unsigned char, bank_size>;

// The lines of a txt file, one per program. Entry n holds line n + 1,
// ending in exactly one newline.
using TxtLines = std::array<std::string, programs_per_bank>;

// One entry of a config: a source bank's name and the number of the
// program to take from it.
struct Entry {
  std::string bank;
  std::uint32_t program = 0;
};

// The entries of a new bank, one per position.
using Entries = std::array<Entry, programs_per_bank>;

// True if a and b name the same programs: the same banks, byte for byte,
// and the same program numbers, in the same order.
inline bool same_entries(const Entries& a, const Entries& b) {
  for (unsigned k = 0; k < programs_per_bank; ++k) {
    if (a[k].bank != b[k].bank || a[k].program != b[k].program) return false;
  }
  return true;
}

// True if n is the number of a program in a bank: 1 to programs_per_bank.
template <typename Number>
constexpr bool is_program_number(Number n) {
  return n >= 1 && n <= static_cast<Number>(programs_per_bank);
}

// A program number as the signed 32-bit value that its bits stand for, as
// the texts show a number that is no program's.
inline long long signed_program(std::uint32_t n) {
  return n <= 0x7FFFFFFFu ? static_cast<long long>(n) : static_cast<long long>(n) - 0x100000000LL;
}

#endif  // FXBANK_CORE_BANK_FORMAT_H_
