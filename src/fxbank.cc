// fxbank NAME: builds the effects bank NAME from the programs that NAME.cfg
// chooses out of existing banks, and writes it to NAME/NAME.bin and
// NAME/NAME.txt. fxbank FOLDER/NAME.cfg does the same in FOLDER. The build
// itself, and its texts, are shared with every front end; this file reads
// the command line and puts the texts on the console.
#include <cctype>
#include <string>
#include <vector>

#include "bankname.h"
#include "build.h"
#include "console.h"
#include "texts.h"

namespace {

// What the command line names: the new bank, its config file, and the
// folder to work in.
struct Argument {
  std::string name;
  std::string config;  // the config file's name, as typed
  std::string folder;  // empty: the working folder
};

// An argument that ends in ".cfg", in any letter case, names the config
// file itself, with or without folders in front of it; any other names the
// new bank.
Argument parse_argument(const std::string& arg) {
  static const char ext[] = ".cfg";
  const std::size_t n = sizeof ext - 1;
  bool is_config = arg.size() >= n;
  for (std::size_t i = 0; is_config && i < n; ++i) {
    is_config = std::tolower(static_cast<unsigned char>(arg[arg.size() - n + i])) == ext[i];
  }
  if (!is_config) return {arg, arg + ".cfg", ""};
  const std::size_t cut = name_start(arg);
  const std::string file = arg.substr(cut);
  return {file.substr(0, file.size() - n), file, arg.substr(0, cut)};
}

// Standard output and standard error, in the order written.
class Console : public TextSink {
 public:
  void out(const std::string& text) override { print_out(text); }
  void err(const std::string& text) override { print_err(text); }
  void flush() override { flush_out(); }
};

// The whole run; its exit status.
int run(const std::vector<std::string>& args) {
  if (args.size() < 2) return fail("\nMissing input file name for config file.\n\n");
  const Argument arg = parse_argument(args[1]);
  Console console;
  BuildTexts texts(console);
  const BuildOutcome outcome = build_bank(arg.folder, arg.name, arg.config, texts);
  texts.outcome(outcome, arg.name);
  return outcome.result == Built::created ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  start_console();
  const int status = run(command_line(argc, argv));
  hold_own_window();
  return status;
}
