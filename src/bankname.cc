#include "bankname.h"

#include "bank.h"

bool too_long_for_a_bank(const std::string& name) { return name.size() > max_bank_name; }

// It stays one folder inside the working folder: no separator of either
// system, no drive colon, no zero byte, and not "." or "..".
bool allowed_bank_name(const std::string& name) {
  return name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool valid_bank_name(const std::string& name) {
  return !name.empty() && !too_long_for_a_bank(name) && allowed_bank_name(name);
}
