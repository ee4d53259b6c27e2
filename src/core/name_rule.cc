#include "core/name_rule.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/bank_format.h"
#include "core/text_rules.h"

namespace {

// The names that Windows gives to devices, in any letter case, alone or
// with an extension: a file or folder of that name opens the device. COM
// and LPT take a digit, or a superscript 1, 2 or 3 (in UTF-8, C2 B9, C2 B2
// and C2 B3), which the system's wide calls read as its digit.
bool device_name(const std::string& name) {
  const std::size_t stem = std::min(name.find('.'), name.size());
  if (stem < 3 || stem > 5) return false;
  const std::string_view word(name.data(), 3);
  const auto is = [&](const char* w) { return equal_ignoring_ascii_case(word, w); };
  if (stem == 3) return is("CON") || is("PRN") || is("AUX") || is("NUL");
  if (!is("COM") && !is("LPT")) return false;
  if (stem == 4) return name[3] >= '0' && name[3] <= '9';
  const auto b4 = static_cast<unsigned char>(name[4]);
  return name[3] == '\xC2' && (b4 == 0xB9 || b4 == 0xB2 || b4 == 0xB3);
}

// A byte as the order of a listing sees it: A to Z as a to z, every other
// byte as it is.
unsigned char listing_byte(char c) { return static_cast<unsigned char>(ascii_lower(c)); }

// The first eight bytes of a name as the order of a listing sees them, as
// one number: the first byte highest, and zeros after a shorter name (no
// name holds a zero byte). Two names whose numbers differ are in the order
// of their numbers.
std::uint64_t listing_start(const std::string& name) {
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    start <<= 8;
    if (i < name.size()) start |= listing_byte(name[i]);
  }
  return start;
}

// The characters that Windows forbids in a name, and the separators
// (control characters aside).
bool forbidden(unsigned char c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool too_long_for_a_bank(const std::string& name) { return characters(name) > max_bank_name; }

NameFault name_fault(const std::string& name, NameUse use) {
  if (name == ".") return {NameFault::this_folder};
  if (name == "..") return {NameFault::folder_above};
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (control_length(name, i) > 0) return {NameFault::control_character};
    if (forbidden(static_cast<unsigned char>(name[i])))
      return {NameFault::windows_character, name[i]};
  }
  if (!name.empty() && name.back() == '.') return {NameFault::ends_in_dot};
  if (!name.empty() && name.back() == ' ') return {NameFault::ends_in_space};
  if (holds_a_space(name)) return {NameFault::space};
  if (device_name(name)) return {NameFault::device};
  if (use == NameUse::new_bank && !name.empty() && name.front() == '-')
    return {NameFault::leading_dash};
  return {};
}

NameFault bank_name_fault(const std::string& name) {
  if (name.empty()) return {NameFault::empty};
  if (too_long_for_a_bank(name)) return {NameFault::too_long};
  return name_fault(name, NameUse::any_bank);
}

bool holds_a_space(const std::string& name) { return name.find(' ') != std::string::npos; }

bool fit_for_a_new_bank(const std::string& name) {
  return name_fault(name, NameUse::new_bank).kind == NameFault::none;
}

bool valid_bank_name(const std::string& name) {
  return bank_name_fault(name).kind == NameFault::none;
}

// Byte by byte as listing_byte sees them, a name before every longer name
// that it starts, and then by the names' own bytes. Bytes compare as
// unsigned, the order of UTF-8's code points.
bool listed_before(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char fa = listing_byte(a[i]);
    const unsigned char fb = listing_byte(b[i]);
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void sort_for_listing(std::vector<std::string>& names) {
  // Small entries are sorted, most of them told apart by their start alone.
  struct Entry {
    std::uint64_t start;
    std::size_t at;
  };
  std::vector<Entry> order;
  order.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) order.push_back({listing_start(names[i]), i});
  std::sort(order.begin(), order.end(), [&](const Entry& x, const Entry& y) {
    if (x.start != y.start) return x.start < y.start;
    return listed_before(names[x.at], names[y.at]);
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const Entry& e : order) sorted.push_back(std::move(names[e.at]));
  names.swap(sorted);
}
