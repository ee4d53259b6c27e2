// The listing as the page shows it: each program with its group of twins,
// the programs of the same 512 bytes across the banks.
#ifndef FXBANK_STUDIO_TWINS_H_
#define FXBANK_STUDIO_TWINS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bank_format.h"
#include "core/listing.h"

// Where a program's twin goes in a text being written, and its group.
struct TwinPlace {
  std::size_t at;
  unsigned group;
};

// A text that a listing writes, with the places of its twins noted in it
// and what a program without a twin gets there.
struct TwinText {
  std::string* out;
  std::string_view none;
  std::vector<TwinPlace> places;
};

// One bank of a listing for a page, where a program is picked by pointing.
// It holds parts of the listing's own record: valid only during the call.
struct ListedBank {
  const BankState& state;
  std::size_t at_most;  // how many banks the listing shows at most
  // False if the name is not UTF-8, so that no request can name the bank:
  // then it has neither lines nor twins.
  bool pickable = true;
  // With problem none and pickable: each program's txt line without its
  // line end, as UTF-8 (a line that is not is read in the system's 8-bit
  // code page).
  std::string_view lines[programs_per_bank];

  // With problem none and pickable: notes the end of text t (from 0, in
  // the order given to the listing) as it is now as the place of the twin
  // of program n (from 0).
  void twin_here(unsigned n, std::size_t t = 0) const {
    texts[t].places.push_back({texts[t].out->size(), group[n]});
  }

  // The listing's own: each program's group, the programs of the same 512
  // bytes, numbered from 0 in the order in which they first appear; the
  // texts, and the places noted in each.
  unsigned group[programs_per_bank] = {};
  std::vector<TwinText>& texts;
};

// Lists the banks of folder as list_banks does into out, a JSON text:
// show appends each bank to out and marks with twin_here where each of its
// programs' twin goes. Once every bank is listed, each twin is written in
// its place, as JSON: null for a program that has none, otherwise the
// number of its group of programs of the same 512 bytes, the groups of two
// or more numbered from 1 in the order in which they first appear. The
// twins go in from the last to the first, in the same text, so that it is
// never copied. Ends as list_banks does, the twins put in only where it
// ended done. A program
// joins a group only when its bytes are the same, not only their hash: a
// group's bytes are held only once another program's hash meets its own,
// read again then from the bin file of the group's first program, so that
// programs with no twin are never copied.
Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::function<void(const ListedBank&)>& show);

// The same into several texts at once from one reading of the banks:
// each text's twins go in as above, "null" where a program has none in
// out, and none in each of texts.
Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::vector<std::pair<std::string*, std::string_view>>& texts,
                             const std::function<void(const ListedBank&)>& show);

// The hash of a program's 512 bytes that groups them.
using ProgramHash = std::uint64_t (*)(const unsigned char* program);
std::uint64_t program_hash(const unsigned char* program);

// The same with another hash, for tests that make hashes meet.
Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::function<void(const ListedBank&)>& show, ProgramHash hash);
Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::vector<std::pair<std::string*, std::string_view>>& texts,
                             const std::function<void(const ListedBank&)>& show, ProgramHash hash);

#endif  // FXBANK_STUDIO_TWINS_H_
