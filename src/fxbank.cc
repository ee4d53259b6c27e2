// fxbank NAME: builds the effects bank NAME from the programs that NAME.cfg
// chooses out of existing banks, and writes it to NAME/NAME.bin and
// NAME/NAME.txt. fxbank FOLDER/NAME.cfg does the same in FOLDER. Every text
// the program prints is in this file.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bank.h"
#include "bankfiles.h"
#include "bankname.h"
#include "config.h"
#include "console.h"
#include "sys.h"
#include "txtfile.h"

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
  const std::size_t cut = sys::folder_part(arg);
  const std::string file = arg.substr(cut);
  return {file.substr(0, file.size() - n), file, arg.substr(0, cut)};
}

// A program number as the signed 32-bit value that its bits stand for.
int as_signed(std::uint32_t n) {
  return n <= 0x7FFFFFFFu ? static_cast<int>(n) : -static_cast<int>(0xFFFFFFFFu - n) - 1;
}

// The whole run; its exit status.
int run(const std::vector<std::string>& args) {
  if (args.size() < 2) return fail("\nMissing input file name for config file.\n\n");
  const Argument arg = parse_argument(args[1]);
  const std::string& name = arg.name;
  if (too_long_for_a_bank(name)) return fail("\nError: new bank name exceeds 9 chars.\n\n");
  if (!name.empty() && !allowed_bank_name(name))
    return fail("\nError: %s cannot be a bank name.\n\n", shown(name).c_str());
  printf_out("\nCreating new effects bank: %s\n\n", shown(name).c_str());

  ConfigFile config;
  if (!arg.folder.empty() && !sys::change_folder(arg.folder))
    return fail("\nCould not open config file %s.cfg\n\n", shown(name).c_str());
  switch (config.open(arg.config)) {
    case ConfigFile::ok:
      break;
    case ConfigFile::cannot_open:
      return fail("\nCould not open config file %s.cfg\n\n", shown(name).c_str());
    case ConfigFile::utf16:
      return fail("\nError: %s is saved as UTF-16; save it as UTF-8.\n\n",
                  shown(name + ".cfg").c_str());
  }
  const CreateFolder folder = create_folder(name);
  if (folder == CreateFolder::failed)
    return fail("\nError while creating folder: %s.\n\n", shown(name).c_str());
  const BankPaths out = bank_paths(name);
  if (sys::exists(out.bin))
    return fail("\nError: %s file already exists.\n\n", shown(out.bin).c_str());
  if (sys::exists(out.txt))
    return fail("\nError: %s file already exists.\n\n", shown(out.txt).c_str());

  static BankBuffer source;
  static BankBuffer bank;
  TxtLines source_lines;
  TxtLines lines;
  printf_out("Collecting data:\n");
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    Entry entry;
    switch (config.read_entry(entry)) {
      case ReadEntry::ok:
        break;
      case ReadEntry::cannot_parse:
        return fail("\nError: Could not parse line %u from config file.\n\n", k);
      case ReadEntry::illegal_number:
        return fail("\nError: Illegal program number (%d) at position %u.\n\n",
                    as_signed(entry.program), k);
    }
    const std::uint32_t p = entry.program;
    const BankPaths in = bank_paths(entry.bank);
    switch (load_bin(in.bin, source)) {
      case LoadBin::ok:
        break;
      case LoadBin::cannot_open:
        return fail("\nError: Could not open bin file: %s.\n\n", shown(in.bin).c_str());
      case LoadBin::short_read:
        return fail("\nError: Could not read %u bytes from bin file.\n\n",
                    static_cast<unsigned>(bank_size));
    }
    std::memcpy(bank.data() + (k - 1) * program_size, source.data() + (p - 1) * program_size,
                program_size);
    const TxtRead txt = load_txt(in.txt, source_lines, p);
    switch (txt.result) {
      case TxtRead::ok:
        break;
      case TxtRead::cannot_open:
        return fail("\nError: Could not open txt file: %s.\n\n", shown(in.txt).c_str());
      case TxtRead::utf16:
        return fail("\nError: %s is saved as UTF-16; save it as UTF-8.\n\n", shown(in.txt).c_str());
      case TxtRead::too_long:
        return fail("\nError: Line %u of txt file %s is longer than 4095 characters.\n\n", txt.line,
                    shown(in.txt).c_str());
    }
    printf_out("Position %u = Program: %s \tfrom Bank: %s\n", k,
               shown(program_name(source_lines[p - 1])).c_str(), shown(entry.bank).c_str());
    lines[k - 1] = std::move(source_lines[p - 1]);
  }
  config.close();

  switch (write_bank(out, bank, lines, folder == CreateFolder::made)) {
    case WriteBank::ok:
      break;
    case WriteBank::bin_cannot_create:
      return fail("\nError: Could not create bin file.\n\n");
    case WriteBank::bin_write_failed:
      return fail("\nError: Could not write to bin file.\n\n");
    case WriteBank::bin_exists:
      return fail("\nError: %s file already exists.\n\n", shown(out.bin).c_str());
    case WriteBank::txt_cannot_create:
      return fail("\nError: Could not create txt file.\n\n");
    case WriteBank::txt_write_failed:
      return fail("\nError: Could not write to txt file.\n\n");
    case WriteBank::txt_exists:
      return fail("\nError: %s file already exists.\n\n", shown(out.txt).c_str());
  }
  printf_out("\nNew bank created successfully.\n\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sys::start_run();
  const int status = run(sys::arguments(argc, argv));
  hold_own_window();
  return status;
}
