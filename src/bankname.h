// The one rule for a bank's name, which names its folder and both of its
// files: for the new bank's name and for the names in a config file alike.
#ifndef FXBANK_BANKNAME_H_
#define FXBANK_BANKNAME_H_

#include <cstddef>
#include <string>

// True if name is longer than a bank name may be: more than max_bank_name
// characters, counted as characters() counts them (code points of UTF-8,
// otherwise bytes).
bool too_long_for_a_bank(const std::string& name);

// True if name, of any length, is safe as the name of a folder directly in
// the working folder.
bool allowed_bank_name(const std::string& name);

// True if name can name a bank: 1 to max_bank_name characters, and allowed.
bool valid_bank_name(const std::string& name);

// Where the last part of a typed path starts: just after its last folder
// separator (or a drive's colon on Windows), or 0. No bank name holds a
// separator.
std::size_t name_start(const std::string& path);

// The order of a listing of banks: by name with the letter case of A to Z
// ignored and every other character by its code point (the order of UTF-8's
// bytes), and names that differ only in that case by their bytes.
bool listed_before(const std::string& a, const std::string& b);

#endif  // FXBANK_BANKNAME_H_
