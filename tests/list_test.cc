// The end-to-end table of fxbank-list (see e2e.h for the form of a case).
// It only reads: no case makes anything.
#include <string>
#include <vector>

#include "e2e.h"
#include "process.h"
#include "scratch.h"
#include "texts_reached.h"
#include "version.h"

namespace e2e {
namespace {

using namespace fixtures;

const std::string list_help = texts::list_help;

std::string list_bad_option(const std::string& arg) {
  return "Error: " + arg +
         " is not an option of fxbank-list.\nRun fxbank-list --help to see what it takes.\n";
}

// A bank whose programs are named in Cyrillic, CJK and emoji.
std::string unicode_line(const std::string& bank, unsigned n) {
  return bank + "Зал音🎸" + std::to_string(n) + ",программа";
}

std::vector<Node> unicode_banks(const std::vector<std::string>& names) {
  std::vector<Node> all;
  for (const std::string& name : names) {
    std::string txt;
    for (unsigned n = 1; n <= 8; ++n) txt += unicode_line(name, n) + "\r\n";
    const std::vector<Node> b = bank_with_txt(name, txt);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

std::string unicode_rows(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& name : names) {
    for (unsigned n = 1; n <= 8; ++n) s += row(name, n, unicode_line(name, n));
  }
  return s;
}

std::vector<Case> listing_cases();

// Options, and banks named by their folders or files, as a drop gives them.
std::vector<Case> command_line_cases() {
  const std::vector<Node> three = join({bank("ROOMS"), bank("delays"), bank("MODS")});
  const std::string version =
      "fxbank-list " FXBANK_VERSION "\n" + std::string(texts::copyright_lines);
  std::vector<Case> cases = {
      {"help", {"--help"}, three, 0, list_help, ""},
      {"help_short_after_a_bank", {"MODS", "-h"}, three, 0, list_help, ""},
      {"version", {"--version"}, three, 0, version, ""},
      {"bad_option", {"-l"}, three, 2, "", list_bad_option("-l")},
      {"bad_option_among_banks", {"MODS", "--all"}, three, 2, "", list_bad_option("--all")},
      {"double_dash_then_a_bank_beginning_with_a_dash",
       {"--", "-X", "MODS"},
       join({three, bank("-X")}),
       0,
       rows_of("-X") + rows_of("MODS"),
       ""},
      {"bank_beginning_with_a_dash_is_listed",
       {},
       join({bank("MODS"), bank("-X")}),
       0,
       rows_of("-X") + rows_of("MODS"),
       ""},
      {"bank_folders_given_as_paths",
       {"banks/ROOMS", "banks/MODS/", "../work/delays"},
       join({three, under("banks/", three)}),
       0,
       rows_of("ROOMS") + rows_of("MODS") + rows_of("delays"),
       ""},
      {"bank_files_given",
       {"ROOMS/ROOMS.bin", "banks/MODS/MODS.txt"},
       join({three, under("banks/", three)}),
       0,
       rows_of("ROOMS") + rows_of("MODS"),
       ""},
      {"file_not_of_its_folders_bank",
       {"ROOMS/MODS.bin"},
       join({three, {{"ROOMS/MODS.bin", "x"}}}),
       1,
       "",
       "Error: There is no bank ROOMS/MODS.bin here.\n"},
      {"bank_path_not_there",
       {"banks/GONE", "MODS"},
       three,
       1,
       rows_of("MODS"),
       "Error: There is no bank banks/GONE here.\n"},
      {"bank_path_that_is_a_file",
       {"banks/ROOMS"},
       {{"banks/ROOMS", "a file"}},
       1,
       "",
       "Error: There is no bank banks/ROOMS here.\n"},
      // Config entries are separated by whitespace, so no config can name a
      // bank whose name holds a space: such a folder is no bank.
      {"folder_with_a_space_is_no_bank",
       {},
       join({bank("MODS"), bank("MY BANK")}),
       0,
       rows_of("MODS"),
       ""},
      {"name_with_a_space_refused",
       {"MY BANK"},
       join({bank("MODS"), bank("MY BANK")}),
       1,
       "",
       "Error: MY BANK cannot be a bank name: it holds a space, which ends a name in a config "
       "file.\n"},
      {"empty_name_refused",
       {"", "MODS"},
       join({bank("MODS")}),
       1,
       rows_of("MODS"),
       "Error:  cannot be a bank name: it is empty.\n"},
  };
  Case slash = {"help_slash_question_mark", {"/?"}, three, 0, list_help, ""};
  slash.windows_only = true;
  cases.push_back(slash);
  Case backslash = {"bank_file_given_with_backslashes",
                    {"banks\\MODS\\mods.BIN"},
                    under("banks/", three),
                    0,
                    rows_of("MODS"),
                    ""};
  backslash.windows_only = true;
  cases.push_back(backslash);
  // Names of another letter case are other names on Linux.
  Case other_case = {"bank_file_of_another_letter_case",
                     {"ROOMS/rooms.bin"},
                     join({three, {{"ROOMS/rooms.bin", "x"}}}),
                     1,
                     "",
                     "Error: There is no bank ROOMS/rooms.bin here.\n"};
  other_case.linux_only = true;
  cases.push_back(other_case);
  return cases;
}

std::vector<Case> listing_cases() {
  const std::vector<Node> three = join({bank("ROOMS"), bank("delays"), bank("MODS")});
  const std::vector<Node> unicode =
      unicode_banks({"🎹Keys", "zeta", "Ｂank", "音色", "ABC", "Звуковики"});
  return {
      {"every_bank_sorted_by_name",
       {},
       three,
       0,
       rows_of("delays") + rows_of("MODS") + rows_of("ROOMS"),
       ""},
      {"letter_case_ties_by_bytes",
       {},
       join({bank("mods"), bank("MODS"), bank("Mods")}),
       0,
       rows_of("MODS") + rows_of("Mods") + rows_of("mods"),
       ""},
      {"banks_named_in_their_order",
       {"ROOMS", "MODS", "ROOMS"},
       three,
       0,
       rows_of("ROOMS") + rows_of("MODS") + rows_of("ROOMS"),
       ""},
      {"what_is_not_a_bank_is_left_out",
       {},
       join({bank("MODS"),
             {folder("notes"),
              {"notes/readme", "x"},
              {"PLAIN", "a file"},
              folder("TOOLONGNAME"),
              {"TOOLONGNAME/TOOLONGNAME.bin", bin_of("X")},
              {"README.txt", "x"}}}),
       0,
       rows_of("MODS"),
       ""},
      {"empty_folder", {}, {}, 0, "", "No banks found here.\n"},
      {"only_folders_that_are_not_banks",
       {},
       {folder("a"), folder("b")},
       0,
       "",
       "No banks found here.\n"},
      {"empty_and_missing_lines",
       {},
       bank_with_txt("FEW", "A,x\n\nC,z\n"),
       0,
       rows("FEW", {"A,x", "", "C,z"}),
       ""},
      {"crlf_and_byte_order_mark",
       {},
       bank_with_txt("WIN",
                     "\xEF\xBB\xBF"
                     "A,x\r\nB,y\r\n\r\nD\r\n"),
       0,
       rows("WIN", {"A,x", "B,y", "", "D"}),
       ""},
      {"control_characters_shown_as_question_marks",
       {},
       bank_with_txt("ODD", "\x1b]0;T\x07\x1b[2J,x\tand\xC2\x9B\n"),
       0,
       rows("ODD", {"?]0;T??[2J,x?and?"}),
       ""},
      {"all_eight_lines_read_and_nothing_after_them",
       {},
       bank_with_txt("EIGHT", "1\n2\n3\n4\n5\n6\n7\n8\n" + std::string(5000, 'z') + "\n"),
       0,
       rows("EIGHT", {"1", "2", "3", "4", "5", "6", "7", "8"}),
       ""},

      // Banks that could not serve as sources: named, the rest listed.
      {"bin_file_missing",
       {},
       join({bank("MODS"), {folder("HALF"), {"HALF/HALF.txt", txt_of("HALF")}}}),
       1,
       rows_of("MODS"),
       "Error: Could not open bin file: HALF/HALF.bin.\n"},
      {"bin_file_short",
       {},
       join({{folder("SHORT"),
              {"SHORT/SHORT.bin", bin_of("SHORT").substr(1)},
              {"SHORT/SHORT.txt", txt_of("SHORT")}},
             bank("MODS")}),
       1,
       rows_of("MODS"),
       "Error: Could not read 4096 bytes from bin file: SHORT/SHORT.bin.\n"},
      {"txt_file_missing",
       {},
       join({bank("MODS"), {folder("NOTXT"), {"NOTXT/NOTXT.bin", bin_of("NOTXT")}}}),
       1,
       rows_of("MODS"),
       "Error: Could not open txt file: NOTXT/NOTXT.txt.\n"},
      {"txt_file_utf16",
       {},
       join({bank("MODS"), bank_with_txt("WIDE", std::string("\xFF\xFE"
                                                             "A\0,\0",
                                                             6))}),
       1,
       rows_of("MODS"),
       "Error: WIDE/WIDE.txt is saved as UTF-16; save it as UTF-8.\n"},
      {"txt_line_too_long",
       {},
       join({bank("MODS"),
             bank_with_txt("LONG", "1\n2\n3\n4\n5\n6\n7\n" + std::string(4096, 'l') + "\n")}),
       1,
       rows_of("MODS"),
       "Error: Line 8 of txt file LONG/LONG.txt is longer than 4095 characters.\n"},
      {"named_bank_not_there",
       {"MODS", "GONE", "ROOMS"},
       three,
       1,
       rows_of("MODS") + rows_of("ROOMS"),
       "Error: There is no bank GONE here.\n"},

      // Names beyond ASCII, padded to nine characters and in the order of
      // their code points, A to Z in any case first: U+FF22 before U+1F3B9,
      // which UTF-16's order would put the other way round.
      {"unicode_banks_sorted_by_code_point",
       {},
       unicode,
       0,
       unicode_rows({"ABC", "zeta", "Звуковики", "音色", "Ｂank", "🎹Keys"}),
       ""},
      {"unicode_banks_named",
       {"🎹Keys", "音色", "Звуковики"},
       unicode,
       0,
       unicode_rows({"🎹Keys", "音色", "Звуковики"}),
       ""},
      {"unicode_bank_not_there", {"Нет"}, unicode, 1, "", "Error: There is no bank Нет here.\n"},
      // A bank made on Windows: a line of 4095 characters and CR LF.
      {"longest_line_with_crlf",
       {},
       bank_with_txt("LONG", "1\r\n" + std::string(4095, 'l') + "\r\n"),
       0,
       rows("LONG", {"1", std::string(4095, 'l')}),
       ""},
      // A txt file saved as ANSI: its characters in the ANSI code page on
      // Windows (cp1252's 0x81 a C1 control, shown as '?'), bytes on Linux.
      {"ansi_txt_line_shown_in_its_characters",
       {},
       bank_with_txt("ANSI", "Caf\xE9\x81,x\n"),
       0,
       rows("ANSI", {"Café?,x"}),
       ""},
      {"ansi_txt_line_shown_as_bytes_on_linux",
       {},
       bank_with_txt("ANSI", "Caf\xE9\x81,x\n"),
       0,
       rows("ANSI", {"Caf\xE9\x81,x"}),
       ""},
      {"named_bank_refused",
       {"CON", "MODS", "A\x1b", "banks/ABCDEFGHIJ"},
       three,
       1,
       rows_of("MODS"),
       "Error: CON cannot be a bank name: Windows keeps that name for a device.\n"
       "Error: A? cannot be a bank name: it holds a control character, shown here as '?'.\n"
       "Error: banks/ABCDEFGHIJ cannot be a bank name: it is longer than 9 characters.\n"},
      // What stands where a bank's file should be is read only if it is a
      // file: a FIFO would hold the listing for ever, a device fill it.
      {"fifo_where_the_bin_file_should_be",
       {},
       join({bank("MODS"), {folder("FIF"), fifo("FIF/FIF.bin"), {"FIF/FIF.txt", txt_of("FIF")}}}),
       1,
       rows_of("MODS"),
       "Error: Could not open bin file: FIF/FIF.bin.\n"},
      {"device_where_the_txt_file_should_be",
       {"DEV", "MODS"},
       join({bank("MODS"),
             {folder("DEV"),
              {"DEV/DEV.bin", bin_of("DEV")},
              symlink_to("DEV/DEV.txt", "/dev/zero")}}),
       1,
       rows_of("MODS"),
       "Error: Could not open txt file: DEV/DEV.txt.\n"},
      // A bank's folder that is a link to a bank elsewhere is a bank of its
      // own name: sources read through links stay a use. The folder that
      // holds the real one has no bank files of its own name.
      {"bank_folder_that_is_a_link",
       {},
       join(
           {bank("MODS"), under("store/", bank("LINKED")), {symlink_to("LINKED", "store/LINKED")}}),
       0,
       rows_of("LINKED") + rows_of("MODS"),
       ""},
      {"folder_where_the_bin_file_should_be",
       {},
       join({bank("MODS"), {folder("DIR"), folder("DIR/DIR.bin"), {"DIR/DIR.txt", txt_of("DIR")}}}),
       1,
       rows_of("MODS"),
       "Error: Could not open bin file: DIR/DIR.bin.\n"},
  };
}

}  // namespace

std::vector<Case> list_cases() {
  std::vector<Case> cases = command_line_cases();
  const std::vector<Case> more = listing_cases();
  cases.insert(cases.end(), more.begin(), more.end());
  Case full = more[0];
  full.name = "output_to_a_full_disk";
  full.out.clear();
  full.status = 1;
  full.err = "Error: Could not write to standard output.\n";
  full.full_output = true;
  cases.push_back(full);
  for (Case& c : cases) {
    c.list = true;
    // Names that differ only in letter case are one name on Windows;
    // Windows has no FIFO or /dev/zero, and reads a txt line saved as ANSI
    // in its ANSI code page.
    c.linux_only = c.linux_only || c.name == "letter_case_ties_by_bytes" ||
                   c.name == "ansi_txt_line_shown_as_bytes_on_linux" ||
                   c.name == "fifo_where_the_bin_file_should_be" ||
                   c.name == "device_where_the_txt_file_should_be";
    c.windows_only = c.windows_only || c.name == "ansi_txt_line_shown_in_its_characters";
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(List, E2e, testing::ValuesIn(for_target(list_cases())), case_name);

TEST(FxbankList, StreamsKeepTheirOrderInOneFile) {
  // Both streams into one file, as a console shows them: the text of a bank
  // that cannot serve between the lines of the banks around it, though
  // the lines go out many banks at a time.
  Scratch scratch;
  make_tree(scratch.dir,
            join({bank("AAA"), {folder("HALF"), {"HALF/HALF.txt", txt_of("HALF")}}, bank("ZZZ")}));
  Launch launch;
  launch.dir = scratch.dir;
  launch.list = true;
  launch.one_file = true;
  const Result r = run(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console(rows_of("AAA") + "Error: Could not open bin file: HALF/HALF.bin.\n" +
                           rows_of("ZZZ")));
}

}  // namespace e2e
