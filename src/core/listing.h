// The banks of a folder, as records for any front end to show: which banks
// there are, in the order of a listing, and what each holds or why it
// cannot serve as a source.
#ifndef FXBANK_CORE_LISTING_H_
#define FXBANK_CORE_LISTING_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bank_format.h"
#include "core/file_results.h"
#include "core/name_rule.h"

// Which bank, and whether it can serve.
struct BankState {
  enum Problem {
    none,
    name_refused,  // name_fault: why the name cannot be a bank's
    no_bank,       // there is no folder of that name
    cannot_enter,  // path: the bank's folder, which cannot be searched
    bin_unread,    // bin: why; path: the bin file
    txt_unread,    // txt: why (and the line); path: the txt file
  };
  std::string name;
  Problem problem = none;
  std::string path;  // relative to the folder listed, as the texts show it
  BinRead bin_read = BinRead::ok;
  TxtRead txt_read;
  NameFault name_fault;
};

// One bank as read from its folder.
struct BankRecord : BankState {
  // With problem none: the bin file's bytes, and the txt file's eight
  // lines, each ending in exactly one newline.
  BankBuffer bin{};
  TxtLines lines;
  // Line k + 1 of the txt file, without its line end.
  std::string_view line_text(unsigned k) const;
  // In a listing: how many banks it shows at most, so that a caller can
  // make room for them.
  std::size_t at_most = 0;
};

// How a listing ended: every bank shown; the folder not read; or stopped
// where the system had no descriptor left to open the folder (path empty)
// or a bank's file (path: that file, relative to the folder listed, as the
// texts show it), which is not shown: the banks may well be whole, and
// only the system is to blame.
struct Listed {
  enum Result { done, unreadable, no_descriptor } result = done;
  std::string path;
};

// Calls show for each bank of folder (empty: the working folder), in the
// order of a listing: by name with the letter case of A to Z ignored, and
// names that differ only in that case by their bytes. A bank is a folder
// whose name can be a bank's and that holds its bin file or its txt file,
// or that cannot be searched to tell. One record serves every call, so
// the memory a listing holds does not grow with its banks' contents. A
// listing that does not end done has shown only the banks before it
// stopped (none where the folder could not be read).
Listed list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show);

// Reads banks 0 to count - 1: calls read(i) once for each i, on any
// threads and in any order, and returns once every call has returned.
using ReadBanks =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& read)>;

// As list_banks, with the banks read a batch at a time through read_banks,
// which may read them side by side; show is called as list_banks calls it,
// on the calling thread, once each batch is read. The records of a batch
// are held at once.
Listed list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show,
                  const ReadBanks& read_banks);

// True if bank could not be read because the system had no descriptor
// left to open one of its files.
bool out_of_descriptors(const BankState& bank);

// Reads the bank name of folder into bank, whatever name was given. Only
// regular files are read, and what each is, is told by what its reads
// give, with no look of its own: a folder, FIFO or device where a bank's
// file should be makes a bank that cannot serve. bank can be reused from one
// bank to the next.
void read_bank(const std::string& folder, const std::string& name, BankRecord& bank);

#endif  // FXBANK_CORE_LISTING_H_
