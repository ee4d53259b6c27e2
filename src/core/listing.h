// The banks of a folder, as records for any front end to show: which banks
// there are, in the order of a listing, and what each holds or why it
// cannot serve as a source.
#ifndef FXBANK_CORE_LISTING_H_
#define FXBANK_CORE_LISTING_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bank_format.h"
#include "core/name_rule.h"

// Which bank, and whether it can serve.
struct BankState {
  enum Problem {
    none,
    name_refused,     // name_fault: why the name cannot be a bank's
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
  NameFault name_fault;
};

// One bank as read from its folder.
struct BankRecord : BankState {
  // With problem none: the bin file's bytes, and the txt file's eight
  // lines, each ending in exactly one newline.
  BankBuffer bin{};
  TxtLines lines;
  // In a listing: how many banks it shows at most, so that a caller can
  // make room for them.
  std::size_t at_most = 0;
};

// Calls show for each bank of folder (empty: the working folder), in the
// order of a listing: by name with the letter case of A to Z ignored, and
// names that differ only in that case by their bytes. A bank is a folder
// whose name can be a bank's and that holds its bin file or its txt file,
// or that cannot be searched to tell. One record serves every call, so
// the memory a listing holds does not grow with its banks' contents.
// False, with no call, if folder cannot be read.
bool list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show);

// Reads the bank name of folder into bank, whatever name was given. Only
// regular files are read: a folder, FIFO or device where a bank's file
// should be makes a bank that cannot serve. bank can be reused from one
// bank to the next.
void read_bank(const std::string& folder, const std::string& name, BankRecord& bank);

// A cheap test of change of the banks of folder (empty: the working
// folder): a text that changes when a bank folder is added, removed or
// renamed, or a bank's bin or txt file is written, from the modification
// times of the folder and of each bank folder, and the times and sizes of
// the bank files. Nothing is read.
std::string library_stamp(const std::string& folder);
// One bank of a listing for a page, where a program is picked by pointing.
// It holds parts of the listing's own record: valid only during the call.
struct ListedBank {
  const BankState& state;
  std::size_t at_most;  // how many banks the listing shows at most
  // False if the name is not UTF-8, so that no request can name the bank:
  // then it has neither lines nor groups.
  bool pickable = true;
  // With problem none and pickable: each program's txt line without its
  // line end, as UTF-8 (a line that is not is read in the system's 8-bit
  // code page), its program name, and its group: the programs of the same
  // 512 bytes, numbered from 0 in the order in which they first appear in
  // the listing.
  std::string_view lines[programs_per_bank];
  std::string_view names[programs_per_bank];
  unsigned group[programs_per_bank] = {};
};

// Calls show for each bank of folder as list_banks gives them, with their
// programs' groups, then sets twins to each group's twin: 0 for a group of
// one program, and groups of two or more numbered from 1 in the order in
// which they first appear. False, with no call, if folder cannot be read.
// Each group's bytes are held once, and a program joins a group only when
// its bytes are the same, not only their hash.
bool list_banks_with_twins(const std::string& folder,
                           const std::function<void(const ListedBank&)>& show,
                           std::vector<unsigned>& twins);

#endif  // FXBANK_CORE_LISTING_H_
