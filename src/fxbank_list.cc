// fxbank-list [BANK ...]: shows the programs of the banks in the working
// folder, or of the banks named (by name, by folder, or by one of their two
// files), one line per program, ready to be copied into a config file. It
// only reads. Every text the program prints is in this file, among the
// texts of a bank that cannot serve, or among the console's texts of the
// command line.
#include <cstdio>
#include <string>

#include "arguments.h"
#include "console.h"
#include "library.h"
#include "texts.h"

namespace {

// Shows one bank's eight lines, or says on standard error why it cannot
// serve as a source for every program: 0, or 1 after such a text.
int show_bank(const BankRecord& bank) {
  if (bank.problem != BankRecord::none) return fail("%s\n", bank_problem_text(bank).c_str());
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

void show_help() {
  const std::string help = with_separators(
      "Usage: fxbank-list [BANK]...\n"
      "Shows the eight programs of every bank in this folder, or of each BANK\n"
      "given (a bank's name, its folder, or its NAME/NAME.bin or NAME/NAME.txt),\n"
      "one line per program. The first two words of a line are the config file\n"
      "entry that picks that program.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "\n"
      "Example: fxbank-list ROOMS MODS\n"
      "\n"
      "Manual: man fxbank-list, or README.md beside fxbank-list.exe.\n");
  print_out(help);
}

// The whole run; its exit status.
int run(int argc, char** argv) {
  const CommandLine line = read_command_line(command_line(argc, argv));
  switch (line.ask) {
    case CommandLine::run:
      break;
    case CommandLine::help:
      show_help();
      return 0;
    case CommandLine::version:
      print_out(version_text("fxbank-list"));
      return 0;
    case CommandLine::bad_option:
      (void)fail("%s", bad_option_text("fxbank-list", line.bad).c_str());
      return usage_status;
  }
  int status = 0;
  if (!line.operands.empty()) {
    BankRecord bank;
    for (const std::string& operand : line.operands) {
      const BankArgument arg = bank_argument(operand);
      read_bank(arg.folder, arg.name, bank);
      // A name that is no bank is shown as it was given.
      if (bank.problem == BankRecord::no_bank || bank.problem == BankRecord::name_refused)
        bank.name = with_separators(operand);
      if (show_bank(bank) != 0) status = 1;
    }
    return status;
  }
  bool any = false;
  const bool listed = list_banks("", [&](const BankRecord& bank) {
    any = true;
    if (show_bank(bank) != 0) status = 1;
  });
  if (!listed) return fail("%s\n", banks_unreadable_text().c_str());
  if (!any) print_err("No banks found here.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const int status = finish_output(run(argc, argv), "Error: Could not write to standard output.\n");
  hold_own_window();
  return status;
}
