// End-to-end cases of fxbank-list: each runs it in a fresh working
// directory and compares its exit status, standard output and standard
// error byte for byte, and checks that it changed nothing on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"

namespace {

using namespace fixtures;

struct ListCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<Node> given;
  int status;
  std::string out;
  std::string err;
  bool linux_only = false;
  bool windows_only = false;
  std::vector<std::string> wrapper = {};  // a command that runs the program, as strace does
};

// The characters of a UTF-8 name: its bytes less the continuation bytes.
std::size_t characters(const std::string& name) {
  std::size_t n = 0;
  for (const char c : name) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The listing line of program n of bank: the name padded to 9 characters
// (not bytes), a space and n, then "  %s" for a line that is not empty.
std::string row(const std::string& bank, unsigned n, const std::string& line) {
  const std::size_t width = characters(bank);
  std::string s = bank + std::string(width < 9 ? 9 - width : 0, ' ') + " " + std::to_string(n);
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

std::vector<Node> txt_bank(const std::string& name, const std::string& txt) {
  return {
      folder(name), {name + "/" + name + ".bin", bin_of(name)}, {name + "/" + name + ".txt", txt}};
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
    const std::vector<Node> b = txt_bank(name, txt);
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

std::vector<ListCase> list_cases() {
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
       "",
       true},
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
       txt_bank("FEW", "A,x\n\nC,z\n"),
       0,
       rows("FEW", {"A,x", "", "C,z"}),
       ""},
      {"crlf_and_byte_order_mark",
       {},
       txt_bank("WIN",
                "\xEF\xBB\xBF"
                "A,x\r\nB,y\r\n\r\nD\r\n"),
       0,
       rows("WIN", {"A,x", "B,y", "", "D"}),
       ""},
      {"control_characters_shown_as_question_marks",
       {},
       txt_bank("ODD", "\x1b]0;T\x07\x1b[2J,x\tand\xC2\x9B\n"),
       0,
       rows("ODD", {"?]0;T??[2J,x?and?"}),
       ""},
      {"all_eight_lines_read_and_nothing_after_them",
       {},
       txt_bank("EIGHT", "1\n2\n3\n4\n5\n6\n7\n8\n" + std::string(5000, 'z') + "\n"),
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
       join({bank("MODS"), txt_bank("WIDE", std::string("\xFF\xFE"
                                                        "A\0,\0",
                                                        6))}),
       1,
       rows_of("MODS"),
       "Error: WIDE/WIDE.txt is saved as UTF-16; save it as UTF-8.\n"},
      {"txt_line_too_long",
       {},
       join({bank("MODS"),
             txt_bank("LONG", "1\n2\n3\n4\n5\n6\n7\n" + std::string(4096, 'l') + "\n")}),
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
       txt_bank("LONG", "1\r\n" + std::string(4095, 'l') + "\r\n"),
       0,
       rows("LONG", {"1", std::string(4095, 'l')}),
       ""},
      // A txt file saved as ANSI: its characters in the ANSI code page on
      // Windows (cp1252's 0x81 a C1 control, shown as '?'), bytes on Linux.
      {"ansi_txt_line_shown_in_its_characters",
       {},
       txt_bank("ANSI", "Caf\xE9\x81,x\n"),
       0,
       rows("ANSI", {"Café?,x"}),
       "",
       false,
       true},
      {"ansi_txt_line_shown_as_bytes_on_linux",
       {},
       txt_bank("ANSI", "Caf\xE9\x81,x\n"),
       0,
       rows("ANSI", {"Caf\xE9\x81,x"}),
       "",
       true},
      {"named_bank_refused",
       {"CON", "MODS", "A\x1b"},
       three,
       1,
       rows_of("MODS"),
       "Error: CON cannot be a bank name.\nError: A? cannot be a bank name.\n"},
      // What stands where a bank's file should be is read only if it is a
      // file: a FIFO would hold the listing for ever, a device fill it.
      {"fifo_where_the_bin_file_should_be",
       {},
       join({bank("MODS"), {folder("FIF"), fifo("FIF/FIF.bin"), {"FIF/FIF.txt", txt_of("FIF")}}}),
       1,
       rows_of("MODS"),
       "Error: Could not open bin file: FIF/FIF.bin.\n",
       true},
      {"device_where_the_txt_file_should_be",
       {"DEV", "MODS"},
       join({bank("MODS"),
             {folder("DEV"), {"DEV/DEV.bin", bin_of("DEV")}, symlink_to("DEV/DEV.txt", "/dev/zero")}}),
       1,
       rows_of("MODS"),
       "Error: Could not open txt file: DEV/DEV.txt.\n",
       true},
      {"folder_where_the_bin_file_should_be",
       {},
       join({bank("MODS"), {folder("DIR"), folder("DIR/DIR.bin"), {"DIR/DIR.txt", txt_of("DIR")}}}),
       1,
       rows_of("MODS"),
       "Error: Could not open bin file: DIR/DIR.bin.\n"},
      // A bank folder that cannot be searched, as another user's of mode
      // 700 is, is said rather than left out: the system refuses every look
      // into it.
      {"bank_folder_that_cannot_be_entered",
       {},
       join({bank("MODS"), bank("LOCK"), bank("ROOMS")}),
       1,
       rows_of("MODS") + rows_of("ROOMS"),
       "Error: Could not open bank folder: LOCK.\n",
       true,
       false,
       {"strace", "-o", "/dev/null", "-P", "LOCK/LOCK.bin", "-P", "LOCK/LOCK.txt", "-e",
        "trace=openat,newfstatat,lstat,statx", "-e",
        "inject=openat,newfstatat,lstat,statx:error=EACCES"}},
  };
}

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListEndToEnd : public testing::TestWithParam<ListCase> {};

TEST_P(ListEndToEnd, Run) {
  const ListCase& c = GetParam();
  ASSERT_FALSE(target.list_program.empty()) << "--fxbank-list=PATH is needed";
  if (c.linux_only && target.windows) GTEST_SKIP() << "what only the Linux program does";
  if (c.windows_only && !target.windows) GTEST_SKIP() << "what only the Windows program does";
  if (!c.wrapper.empty() && std::system(("command -v " + c.wrapper[0] + " >/dev/null").c_str()) != 0)
    GTEST_SKIP() << c.wrapper[0] << " is missing";
  Scratch scratch;
  make_tree(scratch.dir, c.given);
  Launch launch;
  launch.dir = scratch.dir;
  launch.args = c.args;
  launch.list = true;
  launch.wrapper = c.wrapper;
  Result r = run(launch);
  if (!c.wrapper.empty()) r.err = without_strace_lines(r.err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, console(c.out));
  EXPECT_EQ(r.err, console(c.err));
  EXPECT_EQ(snapshot(scratch.dir), expected_tree(c.given));  // it only reads
}

INSTANTIATE_TEST_SUITE_P(Cases, ListEndToEnd, testing::ValuesIn(list_cases()),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           return info.param.name;
                         });

}  // namespace
