// The listing as the page shows it: each program with its group of twins,
// the programs of the same 512 bytes across the banks.
#ifndef FXBANK_STUDIO_TWINS_H_
#define FXBANK_STUDIO_TWINS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bank_format.h"
#include "core/listing.h"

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

#endif  // FXBANK_STUDIO_TWINS_H_
