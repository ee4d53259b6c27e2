#include "bankname.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "bank.h"
#include "sys.h"

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The names that Windows gives to devices, in any letter case, alone or
// with an extension: a file or folder of that name opens the device.
bool device_name(const std::string& name) {
  const std::size_t stem = std::min(name.find('.'), name.size());
  if (stem != 3 && stem != 4) return false;
  const char word[3] = {upper(name[0]), upper(name[1]), upper(name[2])};
  const auto is = [&](const char* w) { return std::memcmp(word, w, 3) == 0; };
  if (stem == 3) return is("CON") || is("PRN") || is("AUX") || is("NUL");
  return (is("COM") || is("LPT")) && name[3] >= '0' && name[3] <= '9';
}

// The characters that Windows forbids in a name, and the separators.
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
      return c < 0x20 || c == 0x7F;
  }
}

}  // namespace

bool too_long_for_a_bank(const std::string& name) { return name.size() > max_bank_name; }

// The names that both systems can hold as one folder directly in the
// working folder, and that mean the same on both: no character that
// Windows forbids or that separates folders, no control character, no dot
// or space at the end (which Windows drops, so "A." would be "A", and "."
// and ".." are not folders of their own), and no device.
bool allowed_bank_name(const std::string& name) {
  for (const char c : name) {
    if (forbidden(static_cast<unsigned char>(c))) return false;
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return false;
  return !device_name(name);
}

bool valid_bank_name(const std::string& name) {
  return !name.empty() && !too_long_for_a_bank(name) && allowed_bank_name(name);
}

std::size_t name_start(const std::string& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (sys::is_separator(path[i])) start = i + 1;
  }
  return start;
}
