// fxbank-list [BANK ...]: shows the programs of the banks in the working
// folder, or of the banks named, one line per program, ready to be copied
// into a config file. It only reads. Every text the program prints is in
// this file or among the texts of a bank that cannot serve.
#include <string>
#include <vector>

#include "console.h"
#include "library.h"
#include "texts.h"

namespace {

// Shows one bank's eight lines, or says on standard error why it cannot
// serve as a source for every program: 0, or 1 after such a text.
int show_bank(const BankRecord& bank) {
  if (bank.problem != BankRecord::none) return fail("%s", bank_problem_text(bank).c_str());
  // Padded to nine characters, not bytes, whatever the script.
  const std::string name = shown_padded(bank.name, max_bank_name);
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
  print_out(out);
  return 0;
}

// The whole run; its exit status.
int run(const std::vector<std::string>& args) {
  int status = 0;
  if (args.size() > 1) {
    BankRecord bank;
    for (std::size_t i = 1; i < args.size(); ++i) {
      read_bank("", args[i], bank);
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
  if (!any) print_err("No banks found here.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const int status = run(command_line(argc, argv));
  hold_own_window();
  return status;
}
