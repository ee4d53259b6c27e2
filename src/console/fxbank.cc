// fxbank NAME: builds the effects bank NAME from the programs that NAME.cfg
// chooses out of existing banks, and writes it to NAME/NAME.bin and
// NAME/NAME.txt. fxbank FOLDER/NAME.cfg, or FOLDER/NAME, does the same in
// FOLDER. Several operands build several banks, one after the other. The
// build itself, and its texts, are shared with every front end; this file
// reads the command line, says what its slips mean, and puts the texts on
// the console.
#include <string>
#include <vector>

#include "console/arguments.h"
#include "console/command_line.h"
#include "console/printing.h"
#include "core/build.h"
#include "core/messages.h"
#include "core/shown_text.h"
#include "sys/console.h"

namespace {

// Standard output and standard error, in the order written.
class Console : public TextSink {
 public:
  void out(const std::string& text) override { print_out(text); }
  void err(const std::string& text) override { print_err(text); }
  void flush() override { flush_out(); }
};

void show_help() {
  const std::string help = with_separators(
      "Usage: fxbank NAME...\n"
      "   or: fxbank [FOLDER/]NAME.cfg...\n"
      "Builds the effects bank NAME, a folder NAME holding NAME.bin and NAME.txt,\n"
      "from the eight programs that the config file NAME.cfg chooses out of\n"
      "existing banks. Several banks are built one after the other.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "\n"
      "Example: fxbank MIX    builds the bank MIX from MIX.cfg in this folder\n"
      "\n"
      "Manual: man fxbank, or README.md beside fxbank.exe.\n");
  print_out(help);
}

// A path as typed, shown with the system's separators.
std::string shown_path(const std::string& path) { return shown(with_separators(path)); }

// What to do about a config file saved as file (NAME.cfg.txt), whose name
// should be config (NAME.cfg).
std::string config_with_txt(const std::string& file, const std::string& config) {
  const std::string last = file.substr(file.size() - config.size() - 4);
  return format_text(
      "Error: %s ends in .txt, so it is no config file.\n"
      "Rename it to %s: in its folder, run  %s\n"
      "(Renamed in Explorer while it hides file name extensions, it keeps the .txt.)\n",
      shown_path(file).c_str(), shown(config).c_str(),
      shown(sys::rename_command(last, config)).c_str());
}

// What to do about a bank's own file or folder, given for a config file.
std::string not_a_config(const std::string& operand) {
  return format_text(
      "Error: %s is no config file: fxbank builds a bank from a config\n"
      "file, NAME.cfg. fxbank-list shows what a bank holds.\n",
      shown_path(operand).c_str());
}

// Builds the bank that operand names, with the texts of a single run;
// true if it was created.
bool build_one(const Operand& operand, Console& console);

// build_one, whose texts then reach their reader: an interrupt between two
// banks ends the run at once, and the texts of the bank before it stay.
bool build_and_report(const Operand& operand, Console& console) {
  const bool created = build_one(operand, console);
  console.flush();
  return created;
}

bool build_one(const Operand& operand, Console& console) {
  if (operand.unmatched) {
    console.err(format_text("\nError: No file matches %s.\n\n", shown_path(operand.text).c_str()));
    return false;
  }
  const BuildArgument arg = build_argument(operand.text);
  switch (arg.kind) {
    case BuildArgument::build:
      break;
    case BuildArgument::config_with_txt:
      console.err('\n' + config_with_txt(operand.text, arg.config) + '\n');
      return false;
    case BuildArgument::not_a_config:
      console.err('\n' + not_a_config(operand.text) + '\n');
      return false;
  }
  BuildTexts texts(console);
  const BuildOutcome outcome = build_bank(arg.folder, arg.name, arg.config, texts);
  texts.outcome(outcome, arg.name);
  if (outcome.result == Built::config_unread && outcome.config_read == ConfigRead::cannot_open) {
    // The commonest slips leave the config file unfound: each says more.
    std::string file;
    switch (missing_config_slip(operand.text, arg, file)) {
      case BuildArgument::build:
        break;
      case BuildArgument::config_with_txt:
        console.err(config_with_txt(file, arg.config) + '\n');
        break;
      case BuildArgument::not_a_config:
        console.err(not_a_config(operand.text) + '\n');
        break;
    }
  }
  return outcome.result == Built::created;
}

// After more than one bank: how many were created, and which were not.
void summary(Console& console, unsigned banks, const std::vector<std::string>& not_created) {
  if (not_created.empty()) {
    console.out(format_text("All %u banks created.\n\n", banks));
    return;
  }
  std::string text = format_text("%u of %u banks created. Not created:\n",
                                 banks - static_cast<unsigned>(not_created.size()), banks);
  for (const std::string& operand : not_created)
    text += format_text("  %s\n", shown_path(operand).c_str());
  console.err(text + '\n');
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
      print_out(version_text("fxbank"));
      return 0;
    case CommandLine::bad_option:
    case CommandLine::missing_value:  // no option of its own takes a value
      (void)fail("\n%s\n", bad_option_text("fxbank", line.bad).c_str());
      return usage_status;
  }
  if (line.operands.empty()) return fail("\nMissing input file name for config file.\n\n");
  const std::vector<Operand> operands = expand_patterns(line.operands);
  Console console;
  std::vector<std::string> not_created;
  for (const Operand& operand : operands) {
    if (!build_and_report(operand, console)) not_created.push_back(operand.text);
  }
  if (operands.size() > 1) summary(console, static_cast<unsigned>(operands.size()), not_created);
  return not_created.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const int status =
      finish_output(run(argc, argv), "\nError: Could not write to standard output.\n\n");
  hold_own_window();
  return status;
}
