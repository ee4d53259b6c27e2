// fxbank-list [BANK ...]: shows the programs of the banks in the working
// folder, or of the banks named (by name, by folder, or by one of their two
// files), one line per program, ready to be copied into a config file. It
// only reads. Every text the program prints is in this file, among the
// texts of a bank that cannot serve, or among the console's texts of the
// command line.
#include <cstddef>
#include <string>
#include <string_view>

#include "console/arguments.h"
#include "console/command_line.h"
#include "console/printing.h"
#include "core/listing.h"
#include "core/messages.h"
#include "core/shown_text.h"

namespace {

// The listing's lines, handed to standard output some 64 KiB at a time
// rather than a bank at a time: a few writes for a folder of a thousand
// banks. What is held is handed on before any error text and by flush(),
// which the run calls before it ends.
class Listing {
 public:
  Listing() { out_.reserve(chunk + 1024); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Shows one bank's eight lines, or says on standard error why it cannot
  // serve as a source for every program, after the lines shown before it:
  // 0, or 1 after such a text.
  int show(const BankRecord& bank) {
    if (bank.problem != BankRecord::none) {
      flush();
      return fail("%s\n", bank_problem_text(bank).c_str());
    }
    // "NAME N  " before a program's line, the name padded to nine
    // characters, not bytes, whatever the script, N its position, and
    // "NAME N" alone where the line is empty.
    std::string head = shown_padded(bank.name, max_bank_name) + " 0  ";
    const std::size_t digit = head.size() - 3;
    for (unsigned n = 1; n <= programs_per_bank; ++n) {
      const std::string_view line = bank.line_text(n - 1);
      head[digit] = static_cast<char>('0' + n);
      out_.append(head, 0, line.empty() ? digit + 1 : head.size());
      append_shown(out_, line);
      out_ += '\n';
    }
    if (out_.size() >= chunk) flush();
    return 0;
  }

  // Hands every line shown so far on to standard output.
  void flush() {
    if (out_.empty()) return;
    print_out(out_);
    out_.clear();
  }

 private:
  static constexpr std::size_t chunk = std::size_t{64} * 1024;
  std::string out_;
};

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
    case CommandLine::missing_value:  // no option of its own takes a value
      (void)fail("%s", bad_option_text("fxbank-list", line.bad).c_str());
      return usage_status;
  }
  int status = 0;
  Listing listing;
  if (!line.operands.empty()) {
    BankRecord bank;
    for (const std::string& operand : line.operands) {
      const BankArgument arg = bank_argument(operand);
      read_bank(arg.folder, arg.name, bank);
      // A name that is no bank is shown as it was given.
      if (bank.problem == BankRecord::no_bank || bank.problem == BankRecord::name_refused)
        bank.name = with_separators(operand);
      if (listing.show(bank) != 0) status = 1;
    }
    listing.flush();
    return status;
  }
  bool any = false;
  const Listed listed = list_banks("", [&](const BankRecord& bank) {
    any = true;
    if (listing.show(bank) != 0) status = 1;
  });
  listing.flush();
  if (listed.result != Listed::done) return fail("%s\n", listing_failed_text(listed).c_str());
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
