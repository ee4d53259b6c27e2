// The one rule for a bank's name, which names its folder and both of its
// files: for the new bank's name and for the names in a config file alike.
#ifndef FXBANK_BANKNAME_H_
#define FXBANK_BANKNAME_H_

#include <cstddef>
#include <string>
#include <vector>

// True if name is longer than a bank name may be: more than max_bank_name
// characters, counted as characters() counts them (code points of UTF-8,
// otherwise bytes).
bool too_long_for_a_bank(const std::string& name);

// True if name, of any length, is safe as the name of a folder directly in
// the working folder.
bool allowed_bank_name(const std::string& name);

// True if name holds a space. The words of a config file are separated by
// whitespace, so no config could name such a bank as a source: the rule
// refuses it. (Every other whitespace character is a control character,
// refused already.)
bool holds_a_space(const std::string& name);

// True if name is allowed, and fit to be given to a bank that is made now:
// it does not begin with '-', which every shell would read as an option of
// the commands that handle the bank's folder later. Banks of such a name
// made elsewhere stay usable as sources and are listed.
bool fit_for_a_new_bank(const std::string& name);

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

// Puts names in the order of a listing, as listed_before orders them, with
// each name's letter case folded once rather than at every comparison.
void sort_for_listing(std::vector<std::string>& names);

#endif  // FXBANK_BANKNAME_H_
