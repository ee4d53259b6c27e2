// The banks of a folder, as records for any front end to show: which banks
// there are, in the order of a listing, and what each holds or why it
// cannot serve as a source.
#ifndef FXBANK_LIBRARY_H_
#define FXBANK_LIBRARY_H_

#include <string>
#include <vector>

#include "bank.h"

// One bank as read from its folder.
struct BankRecord {
  enum Problem {
    none,
    name_refused,     // the name rule refuses the name
    no_bank,          // there is no folder of that name
    cannot_enter,     // path: the bank's folder, which cannot be searched
    bin_cannot_open,  // path: the bin file
    bin_short,        // path: the bin file
    txt_cannot_open,  // path: the txt file
    txt_utf16,        // path: the txt file
    txt_too_long,     // path: the txt file, line
  };
  std::string name;
  Problem problem = none;
  std::string path;  // relative to the folder listed, as the texts show it
  unsigned line = 0;
  // With problem none: the bin file's bytes, and the txt file's eight
  // lines, each ending in exactly one newline.
  BankBuffer bin{};
  TxtLines lines;
};

// The names of the banks of folder (empty: the working folder), in the
// order of a listing: by name with the letter case of A to Z ignored, and
// names that differ only in that case by their bytes. A bank is a folder
// whose name can be a bank's and that holds its bin file or its txt file,
// or that cannot be searched to tell. False if folder cannot be read.
bool find_banks(const std::string& folder, std::vector<std::string>& names);

// Reads the bank name of folder into bank. Only regular files are read: a
// folder, FIFO or device where a bank's file should be makes the bank one
// that cannot serve. bank can be reused from one bank to the next.
void read_bank(const std::string& folder, const std::string& name, BankRecord& bank);

#endif  // FXBANK_LIBRARY_H_
