// The end-to-end table of fxbank-list (see e2e.h for the form of a case).
// It only reads: no case makes anything.
#include <string>
#include <vector>

#include "e2e.h"

namespace e2e {
namespace {

using namespace fixtures;

// The listing line of program n of bank: "%-9s %u", then "  %s" for a
// line that is not empty.
std::string row(const std::string& bank, unsigned n, const std::string& line) {
  std::string s =
      bank + std::string(bank.size() < 9 ? 9 - bank.size() : 0, ' ') + " " + std::to_string(n);
  return s + (line.empty() ? "" : "  " + line) + "\n";
}

// The eight listing lines of a bank made by bank().
std::string rows_of(const std::string& bank) {
  std::string s;
  for (unsigned n = 1; n <= 8; ++n) {
    std::string line = line_of(bank, static_cast<int>(n));
    line.pop_back();
    s += row(bank, n, line);
  }
  return s;
}

// The eight listing lines of a bank whose txt lines are given, without
// their line ends; missing ones are empty.
std::string rows(const std::string& bank, const std::vector<std::string>& lines) {
  std::string s;
  for (unsigned n = 1; n <= 8; ++n) s += row(bank, n, n <= lines.size() ? lines[n - 1] : "");
  return s;
}

}  // namespace

std::vector<Case> list_cases() {
  const std::vector<Node> three = join({bank("ROOMS"), bank("delays"), bank("MODS")});
  std::vector<Case> cases = {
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
      {"named_bank_refused",
       {"CON", "MODS", "A\x1b"},
       three,
       1,
       rows_of("MODS"),
       "Error: CON cannot be a bank name.\nError: A? cannot be a bank name.\n"},
  };
  Case full = cases[0];
  full.name = "output_to_a_full_disk";
  full.out.clear();
  full.status = 1;
  full.err = "Error: Could not write to standard output.\n";
  full.full_output = true;
  cases.push_back(full);
  for (Case& c : cases) {
    c.list = true;
    // Names that differ only in letter case are one name on Windows, and
    // Windows has no /dev/full.
    c.linux_only = c.name == "letter_case_ties_by_bytes" || c.full_output;
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(List, E2e, testing::ValuesIn(for_target(list_cases())), case_name);

}  // namespace e2e
