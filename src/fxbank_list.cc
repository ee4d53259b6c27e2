// fxbank-list [BANK ...]: shows the programs of the banks in the working
// folder, or of the banks named, one line per program, ready to be copied
// into a config file. It only reads. Every text the program prints is in
// this file.
#include <algorithm>
#include <string>
#include <vector>

#include "bank.h"
#include "bankfiles.h"
#include "bankname.h"
#include "console.h"
#include "sys.h"
#include "text.h"
#include "txtfile.h"

namespace {

// The banks of the working folder: the folders whose names can be a
// bank's and that hold the bin file or the txt file of that name.
bool banks_here(std::vector<std::string>& banks) {
  std::vector<std::string> names;
  if (!sys::list_folder(".", names)) return false;
  banks.clear();
  for (const std::string& name : names) {
    if (!valid_bank_name(name) || !sys::is_folder(name)) continue;
    const BankPaths p = bank_paths(name);
    if (sys::exists(p.bin) || sys::exists(p.txt)) banks.push_back(name);
  }
  std::sort(banks.begin(), banks.end(), listed_before);
  return true;
}

// Shows one bank, or says on standard error why it cannot serve as a
// source for every program: 0, or 1 after such a text.
int list_bank(const std::string& name) {
  if (!valid_bank_name(name))
    return fail("Error: %s cannot be a bank name.\n", shown(name).c_str());
  if (!sys::is_folder(name)) return fail("Error: There is no bank %s here.\n", shown(name).c_str());
  const BankPaths p = bank_paths(name);
  static BankBuffer bin;
  switch (load_bin(p.bin, bin)) {
    case LoadBin::ok:
      break;
    case LoadBin::cannot_open:
      return fail("Error: Could not open bin file: %s.\n", shown(p.bin).c_str());
    case LoadBin::short_read:
      return fail("Error: Could not read %u bytes from bin file: %s.\n",
                  static_cast<unsigned>(bank_size), shown(p.bin).c_str());
  }
  TxtLines lines;
  const TxtRead txt = load_txt(p.txt, lines, programs_per_bank);
  switch (txt.result) {
    case TxtRead::ok:
      break;
    case TxtRead::cannot_open:
      return fail("Error: Could not open txt file: %s.\n", shown(p.txt).c_str());
    case TxtRead::utf16:
      return fail("Error: %s is saved as UTF-16; save it as UTF-8.\n", shown(p.txt).c_str());
    case TxtRead::too_long:
      return fail("Error: Line %u of txt file %s is longer than 4095 characters.\n", txt.line,
                  shown(p.txt).c_str());
  }
  for (unsigned n = 1; n <= programs_per_bank; ++n) {
    std::string& line = lines[n - 1];
    line.pop_back();
    // A CR before the line end is part of the line end, for the eye.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    printf_out("%s %u%s%s\n", padded(shown(name), max_bank_name).c_str(), n,
               line.empty() ? "" : "  ", shown(line).c_str());
  }
  return 0;
}

// The whole run; its exit status.
int run(const std::vector<std::string>& args) {
  std::vector<std::string> banks;
  if (args.size() > 1) {
    banks.assign(args.begin() + 1, args.end());
  } else if (!banks_here(banks)) {
    return fail("Error: Could not read the banks folder.\n");
  } else if (banks.empty()) {
    print_err("No banks found here.\n");
    return 0;
  }
  int status = 0;
  for (const std::string& bank : banks) {
    if (list_bank(bank) != 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  sys::start_run();
  const int status = run(sys::arguments(argc, argv));
  hold_own_window();
  return status;
}
