// The runner of the end-to-end cases, the check that every console text of
// the programs is reached by some case, and the end-to-end tests' main.
//
// Arguments: --fxbank=PATH, --fxbank-list=PATH (the programs),
// --launcher="CMD ..." (a command to start them with, such as an
// emulator), --target=linux|windows (the system they were built for).
#include "e2e.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "skips.h"

namespace e2e {

using namespace fixtures;

std::vector<std::string> inject(const std::string& calls, const std::string& fault,
                                const std::string& path) {
  std::vector<std::string> opts;
  if (!path.empty()) opts = {"-P", path};
  opts.insert(opts.end(), {"-e", "trace=" + calls, "-e", "inject=" + calls + ":" + fault});
  return opts;
}

std::vector<Case> for_target(std::vector<Case> cases) {
  cases.erase(
      std::remove_if(cases.begin(), cases.end(),
                     [](const Case& c) { return target.windows ? c.linux_only : c.windows_only; }),
      cases.end());
  return cases;
}

std::string strace_missing() {
  if (target.windows) return "strace traces the Linux program only";
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    return "strace is missing or cannot trace here (apt-get install strace)";
  return "";
}

FatMount::FatMount(const fs::path& root) : mnt_(root / "fat") {
  const std::string image = (root / "fat.img").string();
  fs::create_directories(mnt_);
  if (geteuid() != 0) {
    why_ = "a FAT image is mounted by root only";
    return;
  }
  if (sh("command -v mkfs.fat >/dev/null") != 0) {
    why_ = "mkfs.fat is missing (apt-get install dosfstools)";
    return;
  }
  if (sh("truncate -s 64M '" + image + "' && mkfs.fat -F 32 '" + image + "' >/dev/null 2>&1") !=
      0) {
    why_ = "mkfs.fat failed";
    return;
  }
  const std::string m = "'" + mnt_.string() + "'";
  if (sh("mount -t vfat -o loop '" + image + "' " + m + " >/dev/null 2>&1") == 0) {
    unmount_ = "umount " + m;
  } else if (sh("command -v fusefat >/dev/null") != 0) {
    why_ = "the kernel has no vfat and fusefat is missing (apt-get install fusefat)";
    return;
  } else if (sh("fusefat -o rw+ '" + image + "' " + m + " >/dev/null 2>&1") == 0) {
    unmount_ = "fusermount -u " + m + " || umount " + m;
  } else {
    why_ = "neither the kernel's vfat nor fusefat could mount a FAT image here";
    return;
  }
  mounted_ = true;
}

FatMount::~FatMount() {
  if (mounted_) (void)sh(unmount_ + " >/dev/null 2>&1");
}

void check(const Case& c) {
  if (c.list && target.list_program.empty()) FAIL() << "--fxbank-list=PATH is needed";
  if (!c.strace.empty()) {
    const std::string why = strace_missing();
    if (!why.empty()) GTEST_SKIP() << "cannot inject the fault: " << why;
  }
  Scratch scratch;
  std::unique_ptr<FatMount> fat;
  fs::path dir = scratch.dir;
  if (c.on_fat) {
    fat = std::make_unique<FatMount>(scratch.root());
    if (!fat->ok()) GTEST_SKIP() << "no FAT file system here: " << fat->why();
    dir = fat->dir() / "work";
    fs::create_directory(dir);
  }
  make_tree(dir, c.given);

  Launch launch;
  launch.dir = dir;
  launch.args = c.args;
  launch.list = c.list;
  launch.file_size_limit = c.file_size_limit;
  launch.die_of_file_size = c.file_size_signal;
  launch.broken_pipe = c.broken_pipe;
  launch.full_output = c.full_output;
  launch.memory_limit_mb = c.memory_limit_mb;
  if (!c.strace.empty()) {
    launch.wrapper = {"strace", "-o", "/dev/null"};
    launch.wrapper.insert(launch.wrapper.end(), c.strace.begin(), c.strace.end());
  }
  const Result r = run(launch);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, on_target(c.out));
  EXPECT_EQ(c.strace.empty() ? r.err : without_strace_lines(r.err), on_target(c.err));
  EXPECT_EQ(snapshot(dir), tree_after(c.given, c.made));
}

TEST_P(E2e, Run) { check(GetParam()); }

namespace {

// Which case reaches which console text. Every text that the programs can
// print is listed here (the check below compares the list with the
// sources), so a text that no case reaches stands out. Table names are
// those of the tables' instantiations.
struct Reached {
  const char* text;
  const char* table;
  const char* name;
};
const Reached texts_reached[] = {
    // fxbank
    {"\nMissing input file name for config file.\n\n", "Fxbank", "no_argument"},
    {"\nError: new bank name exceeds 9 chars.\n\n", "Fxbank", "name_of_ten_bytes"},
    {"\nError: a new bank needs a name.\n\n", "Fxbank", "empty_name_without_config"},
    {"\nCreating new effects bank: %s\n\n", "Fxbank", "demo"},
    {"\nCould not open config file %s.cfg\n\n", "Fxbank", "config_missing"},
    {"\nError while creating folder: %s.\n\n", "Strace", "folder_cannot_be_made"},
    {"\nError: Could not open folder %s to save the new bank; it must be readable.\n\n", "Strace",
     "working_folder_cannot_be_read"},
    {"\nError: %s file already exists.\n\n", "Fxbank", "txt_file_already_there"},
    {"Collecting data:\n", "Fxbank", "demo"},
    {"\nError: Could not parse line %u from config file.\n\n", "Fxbank", "only_five_entries"},
    {"\nError: Illegal program number (%d) at position %u.\n\n", "Fxbank", "program_minus_1"},
    {"\nError: Could not open bin file: %s.\n\n", "Fxbank", "source_missing"},
    {"\nError: Could not read %u bytes from bin file.\n\n", "Fxbank", "source_bin_too_short"},
    {"\nError: Could not open txt file: %s.\n\n", "Fxbank", "source_without_txt"},
    {"Position %u = Program: %s \tfrom Bank: %s\n", "Fxbank", "demo"},
    {"\nError: Could not create bin file.\n\n", "Fxbank", "plain_file_under_the_new_name"},
    {"\nError: Could not write to bin file.\n\n", "Fxbank", "bin_write_fails"},
    {"\nError: Could not create txt file.\n\n", "Fxbank", "txt_cannot_be_created"},
    {"\nError: Could not write to txt file.\n\n", "Fxbank", "txt_write_fails"},
    {"\nNew bank created successfully.\n\n", "Fxbank", "demo"},
    {"\nError: %s is saved as UTF-16; save it as UTF-8.\n\n", "Fxbank", "txt_file_saved_as_utf16"},
    {"\nError: Line %u of txt file %s is longer than 4095 characters.\n\n", "Fxbank",
     "txt_line_too_long"},
    {"\nError: Could not write to standard output.\n\n", "Fxbank", "output_to_a_full_disk"},
    {"Usage: fxbank NAME...\n"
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
     "Manual: man fxbank, or README.md beside fxbank.exe.\n",
     "Fxbank", "help"},
    {"Copyright (c) 2026 the fxbank authors\n"
     "MIT License: the file LICENSE says what it allows.\n",
     "Fxbank", "version"},
    {"\n%s\n", "Fxbank", "bad_option"},
    {".\n", "Fxbank", "bad_option"},
    {" --help to see what it takes.\n", "Fxbank", "bad_option"},
    {"Error: %s ends in .txt, so it is no config file.\nRename it to %s: in its folder, run  %s\n"
     "(Renamed in Explorer while it hides file name extensions, it keeps the .txt.)\n",
     "Fxbank", "config_saved_with_txt"},
    {"Error: %s is no config file: fxbank builds a bank from a config\n"
     "file, NAME.cfg. fxbank-list shows what a bank holds.\n",
     "Fxbank", "bank_bin_file_given"},
    {"\nError: No file matches %s.\n\n", "Fxbank", "pattern_that_matches_nothing"},
    {"All %u banks created.\n\n", "Fxbank", "two_banks"},
    {"%u of %u banks created. Not created:\n", "Fxbank", "one_failure_does_not_stop_the_others"},
    {"  %s\n", "Fxbank", "one_failure_does_not_stop_the_others"},
    // fxbank-list
    {"Usage: fxbank-list [BANK]...\n"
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
     "Manual: man fxbank-list, or README.md beside fxbank-list.exe.\n",
     "List", "help"},
    {"Error: Could not open bin file: %s.\n", "List", "bin_file_missing"},
    {"Error: Could not read %u bytes from bin file: %s.\n", "List", "bin_file_short"},
    {"Error: Could not open txt file: %s.\n", "List", "txt_file_missing"},
    {"Error: %s is saved as UTF-16; save it as UTF-8.\n", "List", "txt_file_utf16"},
    {"Error: Line %u of txt file %s is longer than 4095 characters.\n", "List",
     "txt_line_too_long"},
    {"Error: There is no bank %s here.\n", "List", "named_bank_not_there"},
    // the name rule's reasons, one line each, which fxbank frames with blank
    // lines
    {"Error: %s cannot be a bank name: it is empty.\n", "List", "empty_name_refused"},
    {"Error: %s cannot be a bank name: it is longer than %u characters.\n", "List",
     "named_bank_refused"},
    {"Error: %s cannot be a bank name: it means this folder.\n", "Fxbank", "refused_name_1"},
    {"Error: %s cannot be a bank name: it means the folder above.\n", "Fxbank", "refused_name_0"},
    {"Error: %s cannot be a bank name: it holds a control character, shown here as '?'.\n",
     "Fxbank", "refused_name_7"},
    {"Error: %s cannot be a bank name: it holds '%s', which Windows file names cannot hold.\n",
     "Fxbank", "refused_name_6"},
    {"Error: %s cannot be a bank name: it ends in a dot, which Windows drops from file names.\n",
     "Fxbank", "refused_name_2"},
    {"Error: %s cannot be a bank name: it ends in a space, which Windows drops from file "
     "names.\n",
     "Fxbank", "refused_name_10"},
    {"Error: %s cannot be a bank name: it holds a space, which ends a name in a config file.\n",
     "Fxbank", "refused_name_8"},
    {"Error: %s cannot be a bank name: Windows keeps that name for a device.\n", "List",
     "named_bank_refused"},
    {"Error: %s cannot be a bank name: it begins with '-', which commands read as an option.\n",
     "Fxbank", "refused_name_9"},
    {"Error: Could not open bank folder: %s.\n", "Strace", "bank_folder_that_cannot_be_entered"},
    {"Error: Could not read the banks folder.\n", "Strace", "list_folder_cannot_be_read"},
    {"No banks found here.\n", "List", "empty_folder"},
    {"Error: Could not write to standard output.\n", "List", "output_to_a_full_disk"},
};

// Texts that no case can reach, and why.
const std::pair<const char*, const char*> texts_unreached[] = {
    {"\nPress a key to close this window.\n",
     "shown only in a console window of the program's own, which Explorer opens"},
};

// A pattern that matches what printf makes of format.
std::regex format_pattern(const std::string& format) {
  std::string re;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char conv = format[++i];
      re += conv == 's' ? "[^\n]*" : conv == 'u' ? "[0-9]+" : "-?[0-9]+";
    } else if (std::string("\\^$.|?*+()[]{}").find(format[i]) != std::string::npos) {
      re += std::string("\\") + format[i];
    } else {
      re += format[i];
    }
  }
  return std::regex(re);
}

// The string literals of C++ source, with their escapes undone; comments
// and character literals are passed over. Literals with only whitespace
// between them are one, as the compiler joins them.
std::vector<std::string> string_literals(const std::string& src) {
  std::vector<std::string> found;
  std::size_t end = std::string::npos;  // just after the last string literal
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (src[i] == '\'' || src[i] == '"') {
      const char quote = src[i];
      const bool joined =
          quote == '"' && end != std::string::npos && src.find_first_not_of(" \t\n", end) == i;
      std::string text;
      for (++i; i < src.size() && src[i] != quote; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) {
          const char e = src[++i];
          text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else {
          text += src[i];
        }
      }
      if (quote != '"') continue;
      if (joined) {
        found.back() += text;
      } else {
        found.push_back(text);
      }
      end = i + 1;
    }
  }
  return found;
}

// The console texts in the programs' sources (every .cc file of src/):
// their string literals that hold a newline and something besides line
// ends.
std::set<std::string> texts_in_sources() {
  std::set<std::string> texts;
  // fxbank-studio's own texts (its console lines, its answers and its
  // redirect page) are checked by its tests, over HTTP.
  const std::set<std::string> studio = {"fxbank_studio.cc", "server.cc", "http.cc"};
  for (const auto& entry : fs::directory_iterator(FXBANK_SOURCE_DIR)) {
    if (entry.path().extension() != ".cc" || studio.count(entry.path().filename().string()) > 0)
      continue;
    for (const std::string& text : string_literals(read_file(entry.path()))) {
      const bool line_end_only = text.find_first_not_of("\r\n") == std::string::npos;
      // The page that sends a browser on to fxbank-studio (in the sys unit)
      // is HTML, no console text.
      const bool html =
          text.find("html") != std::string::npos || text.find("</") != std::string::npos;
      if (text.find('\n') != std::string::npos && !line_end_only && !html) texts.insert(text);
    }
  }
  return texts;
}

TEST(ConsoleTexts, EachIsReachedByACase) {
  const std::pair<const char*, std::vector<Case>> tables[] = {
      {"Fxbank", fxbank_cases()},
      {"List", list_cases()},
      {"Strace", strace_cases()},
      {"Fat", fat_cases()},
  };
  std::set<std::string> listed;
  for (const Reached& r : texts_reached) {
    listed.insert(r.text);
    const Case* found = nullptr;
    for (const auto& [table, cases] : tables) {
      for (const Case& c : cases) {
        if (r.table == std::string(table) && c.name == r.name) found = &c;
      }
    }
    ASSERT_NE(found, nullptr) << r.table << "/" << r.name;
    EXPECT_TRUE(std::regex_search(found->out + found->err, format_pattern(r.text)))
        << "case " << r.table << "/" << r.name << " does not print " << r.text;
  }
  for (const auto& u : texts_unreached) listed.insert(u.first);
  EXPECT_EQ(listed, texts_in_sources());
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  // The target first: the tables are made for it when GoogleTest starts.
  if (!parse_target(argc, argv)) return 2;
  testing::InitGoogleTest(&argc, argv);
  return skips::run_all_tests();
}
