// The one rule for a bank's name, which names its folder and both of its
// files: for the new bank's name and for the names in a config file alike.
#ifndef FXBANK_CORE_NAME_RULE_H_
#define FXBANK_CORE_NAME_RULE_H_

#include <string>
#include <vector>

// True if name is longer than a bank name may be: more than max_bank_name
// characters, counted as characters() counts them (code points of UTF-8,
// otherwise bytes).
bool too_long_for_a_bank(const std::string& name);

// Why a name cannot be a bank's: the first fault found, or none.
struct NameFault {
  enum Kind {
    none,
    empty,              // no character at all
    too_long,           // more than max_bank_name characters
    this_folder,        // "."
    folder_above,       // ".."
    control_character,  // C0, DEL, or a C1 control in UTF-8
    windows_character,  // character: one of < > : " / \ | ? *
    ends_in_dot,
    ends_in_space,
    space,         // anywhere else
    device,        // CON, NUL, COM1 and so on, alone or with an extension
    leading_dash,  // for a new bank only
  };
  Kind kind = none;
  char character = '\0';  // with windows_character
};

// Who the name is for: any bank, or a bank that is made now.
enum class NameUse { any_bank, new_bank };

// The first fault of name, of any length, under the name rule: the rule
// for a folder directly in the working folder that both systems hold and
// that means the same on both. Never empty or too_long. Checked in this
// order: "." and "..", then each character in turn (a control character, a
// character that Windows forbids or that separates folders), a dot or a
// space at the end (which Windows drops, so "A." would be "A"), a space
// anywhere (the words of a config file are separated by whitespace, so no
// config could name such a bank; every other whitespace character is a
// control character), a device name, and for a new bank a leading '-',
// which every shell would read as an option of the commands that handle
// the bank's folder later (banks of such a name made elsewhere stay usable
// as sources and are listed).
NameFault name_fault(const std::string& name, NameUse use);

// The first fault of name as the name of any bank: empty, too long, or
// refused by the rule.
NameFault bank_name_fault(const std::string& name);

// True if name holds a space.
bool holds_a_space(const std::string& name);

// True if name is allowed, and fit to be given to a bank that is made now:
// name_fault finds nothing for a new bank.
bool fit_for_a_new_bank(const std::string& name);

// True if name can name a bank: 1 to max_bank_name characters, and allowed
// (bank_name_fault finds nothing).
bool valid_bank_name(const std::string& name);

// The order of a listing of banks: by name with the letter case of A to Z
// ignored and every other character by its code point (the order of UTF-8's
// bytes), and names that differ only in that case by their bytes.
bool listed_before(const std::string& a, const std::string& b);

// Puts names in the order of a listing, as listed_before orders them, with
// each name's letter case folded once rather than at every comparison.
void sort_for_listing(std::vector<std::string>& names);

#endif  // FXBANK_CORE_NAME_RULE_H_
