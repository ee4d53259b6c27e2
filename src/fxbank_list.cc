// fxbank-list [BANK ...]: shows the programs of the banks in the working
// folder, or of the banks named, one line per program, ready to be copied
// into a config file. It only reads. Every text the program prints is in
// this file or among the texts of a bank that cannot serve.
#include <cstdio>
#include <string>

#include "console.h"
#include "library.h"
#include "texts.h"

namespace {

// Shows one bank's eight lines, or says on standard error why it cannot
// serve as a source for every program: 0, or 1 after such a text.
int show_bank(const BankRecord& bank) {
  if (bank.problem != BankRecord::none) return fail("%s", bank_problem_text(bank).c_str());
  std::string name = shown(bank.name);
  if (name.size() < 9) name.resize(9, ' ');
  std::string out;
  for (unsigned n = 1; n <= programs_per_bank; ++n) {
    const std::string& line = bank.lines[n - 1];
    // The line without its newline, and without a CR before it, which is
    // part of the line end to the eye.
    std::size_t len = line.size() - 1;
    if (len > 0 && line[len - 1] == '\r') --len;
    out += name;
    out += ' ';
    out += static_cast<char>('0' + n);
    if (len > 0) {
      out += "  ";
      out += shown(line.substr(0, len));
    }
    out += '\n';
  }
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// The whole run; its exit status.
int run(int argc, char** argv) {
  int status = 0;
  if (argc > 1) {
    BankRecord bank;
    for (int i = 1; i < argc; ++i) {
      read_bank("", argv[i], bank);
      if (show_bank(bank) != 0) status = 1;
    }
    return status;
  }
  bool any = false;
  const bool listed = list_banks("", [&](const BankRecord& bank) {
    any = true;
    if (show_bank(bank) != 0) status = 1;
  });
  if (!listed) return fail("Error: Could not read the banks folder.\n");
  if (!any) (void)std::fprintf(stderr, "No banks found here.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const int status = run(argc, argv);
  hold_own_window();
  return status;
}
