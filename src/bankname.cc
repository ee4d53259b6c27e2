#include "bankname.h"

#include <cctype>
#include <cstring>

#include "bank.h"

namespace {

// The names that Windows gives to devices, in any letter case, alone or
// with an extension: a file or folder of that name opens the device.
bool device_name(const std::string& name) {
  const std::string stem = name.substr(0, name.find('.'));
  std::string upper;
  for (const char c : stem)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 &&
         (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '0' &&
         upper[3] <= '9';
}

}  // namespace

bool too_long_for_a_bank(const std::string& name) { return name.size() > max_bank_name; }

// The names that both systems can hold as one folder directly in the
// working folder, and that mean the same on both: no character that
// Windows forbids or that separates folders, no control character, no dot
// or space at the end (which Windows drops, so "A." would be "A", and "."
// and ".." are not folders of their own), and no device.
bool allowed_bank_name(const std::string& name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return false;
  return !device_name(name);
}

bool valid_bank_name(const std::string& name) {
  return !name.empty() && !too_long_for_a_bank(name) && allowed_bank_name(name);
}
