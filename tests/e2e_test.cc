// End-to-end cases: each runs the built fxbank in a fresh working directory
// and compares its exit status, standard output, standard error and the
// whole directory tree afterwards, byte for byte.
//
// Arguments: --fxbank=PATH (the program), --launcher="CMD ..." (a command
// to start it with, such as an emulator), --target=linux|windows (the system
// the program was built for). Texts in the table are written as the Linux
// program prints them; for Windows every '/' in a console text becomes '\'
// and every newline there and in a written txt file becomes CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

using namespace fixtures;

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<Node> given;  // the working directory before the run
  int status;
  std::string out;
  std::string err;
  std::vector<Node> made;  // what the run adds to the working directory
  rlim_t file_size_limit = RLIM_INFINITY;
  bool linux_only = false;        // needs what a Windows program cannot see
  bool file_size_signal = false;  // the limit's signal is left at its default
  bool broken_pipe = false;       // standard output is a pipe that no one reads
  bool windows_only = false;      // what only the Windows program does
  std::vector<std::string> wrapper = {};  // a command that runs the program, as strace does
};

// A run that builds DEMO from demo_picks with cfg as its config file.
Case demo_success(const std::string& name, const std::string& cfg) {
  return {name,
          {"DEMO"},
          join({sources, {{"DEMO.cfg", cfg}}}),
          0,
          header("DEMO") + collecting + progress(demo_picks, 8) + success,
          "",
          built("DEMO", demo_picks)};
}

// A run that fails at position k (counted from 1) with err, after the
// positions before it were collected; only the new folder is made.
Case fails_at(const std::string& name, std::size_t k, const std::string& cfg,
              const std::string& err, std::vector<Node> extra = {}) {
  return {name,
          {"DEMO"},
          join({sources, std::move(extra), {{"DEMO.cfg", cfg}}}),
          1,
          header("DEMO") + collecting + progress(demo_picks, k - 1),
          err,
          {folder("DEMO")}};
}

// The demo config with entry k (from 1) replaced by entry.
std::string demo_with(std::size_t k, const std::string& entry) {
  std::string s;
  for (std::size_t i = 0; i < demo_picks.size(); ++i) {
    s += (i + 1 == k ? entry : demo_picks[i].bank + " " + std::to_string(demo_picks[i].program)) +
         "\n";
  }
  return s;
}

std::string parse_error(unsigned k) {
  return "\nError: Could not parse line " + std::to_string(k) + " from config file.\n\n";
}

std::string illegal(const std::string& shown, unsigned k) {
  return "\nError: Illegal program number (" + shown + ") at position " + std::to_string(k) +
         ".\n\n";
}

// A bank whose txt file is given, with a bin file like any other.
std::vector<Node> bank_with_txt(const std::string& name, const std::string& txt) {
  return {
      folder(name), {name + "/" + name + ".bin", bin_of(name)}, {name + "/" + name + ".txt", txt}};
}

// A run that takes program p of a bank TXTS whose txt file is txt, for all
// eight positions, and shows name for it.
Case txt_case(const std::string& case_name, const std::string& txt, int p, const std::string& shown,
              const std::string& line) {
  std::vector<Pick> picks(8, Pick{"TXTS", p});
  std::string bin;
  std::string new_txt;
  for (int k = 0; k < 8; ++k) {
    bin += slot_bytes("TXTS", p);
    new_txt += line;
  }
  return {case_name,
          {"DEMO"},
          join({bank_with_txt("TXTS", txt), {{"DEMO.cfg", config_of(picks)}}}),
          0,
          header("DEMO") + collecting + progress8(shown, "TXTS") + success,
          "",
          {folder("DEMO"), {"DEMO/DEMO.bin", bin}, {"DEMO/DEMO.txt", new_txt}}};
}

// --- Names beyond ASCII: Cyrillic, CJK and characters outside the BMP, in
// the folder, the bank names, new and source, and the program names.

// A source bank whose program k is named prefix + k.
struct NamedBank {
  std::string name;
  std::string prefix;
};

const NamedBank cyrillic_bank = {"Звуковики", "Зал"};  // nine letters, 18 bytes
const NamedBank cjk_bank = {"音色", "ホール"};
const NamedBank emoji_bank = {"🎹Keys", "🎸Riff"};

std::string named_line(const NamedBank& b, int k) {
  return b.prefix + std::to_string(k) + ",программа " + std::to_string(k) + " 🎵\n";
}

std::vector<Node> named_bank(const NamedBank& b) {
  std::string txt;
  for (int k = 1; k <= 8; ++k) txt += named_line(b, k);
  return bank_with_txt(b.name, txt);
}

struct NamedPick {
  const NamedBank* bank;
  int program;
};

const std::vector<NamedPick> named_picks = {{&cyrillic_bank, 3}, {&cjk_bank, 1}, {&emoji_bank, 8},
                                            {&cyrillic_bank, 8}, {&cjk_bank, 5}, {&emoji_bank, 1},
                                            {&cyrillic_bank, 1}, {&cjk_bank, 2}};

const std::vector<Node> named_sources =
    join({named_bank(cyrillic_bank), named_bank(cjk_bank), named_bank(emoji_bank)});

std::string named_config() {
  std::string s;
  for (const NamedPick& p : named_picks)
    s += p.bank->name + " " + std::to_string(p.program) + "\r\n";
  return s;
}

// The whole output of a run that builds name from named_picks.
std::string named_out(const std::string& name) {
  std::string s = header(name) + collecting;
  for (std::size_t k = 0; k < named_picks.size(); ++k) {
    s += position(k + 1, named_picks[k].bank->prefix + std::to_string(named_picks[k].program),
                  named_picks[k].bank->name);
  }
  return s + success;
}

std::vector<Node> named_built(const std::string& name) {
  std::string bin;
  std::string txt;
  for (const NamedPick& p : named_picks) {
    bin += slot_bytes(p.bank->name, p.program);
    txt += named_line(*p.bank, p.program);
  }
  return {folder(name), {name + "/" + name + ".bin", bin}, {name + "/" + name + ".txt", txt}};
}

std::vector<Node> moved_under(const std::string& folder_path, const std::vector<Node>& nodes) {
  std::vector<Node> moved;
  for (Node n : nodes) {
    n.path = folder_path + n.path;
    moved.push_back(n);
  }
  return moved;
}

// Eight positions that take program 1 of the bank named by the config's
// word (its bytes as the file holds them), a bank whose folder is folder.
Case one_bank_case(const std::string& case_name, const std::string& word,
                   const std::string& folder_name, const std::string& txt,
                   const std::string& shown_program, const std::string& shown_bank,
                   const std::string& new_line) {
  std::string cfg;
  std::string bin;
  std::string new_txt;
  for (int k = 0; k < 8; ++k) {
    cfg += word + " 1\n";
    bin += slot_bytes(folder_name, 1);
    new_txt += new_line;
  }
  return {case_name,
          {"DEMO"},
          join({bank_with_txt(folder_name, txt), {{"DEMO.cfg", cfg}}}),
          0,
          header("DEMO") + collecting + progress8(shown_program, shown_bank) + success,
          "",
          {folder("DEMO"), {"DEMO/DEMO.bin", bin}, {"DEMO/DEMO.txt", new_txt}}};
}

std::vector<Case> unicode_cases() {
  const std::string cfg = named_config();
  const std::string in_folder = "Банки 日本 🎹/";
  std::vector<Case> cases;
  for (const std::string name : {"Новый", "新しい音", "🎛Mix😀", "Новыйбанк"}) {
    const std::string tag = std::to_string(cases.size() / 2);
    cases.push_back({"unicode_new_bank_" + tag,
                     {name},
                     join({named_sources, {{name + ".cfg", cfg}}}),
                     0,
                     named_out(name),
                     "",
                     named_built(name)});
    cases.push_back({"unicode_new_bank_in_a_unicode_folder_" + tag,
                     {in_folder + name + ".cfg"},
                     moved_under(in_folder, join({named_sources, {{name + ".cfg", cfg}}})),
                     0,
                     named_out(name),
                     "",
                     moved_under(in_folder, named_built(name))});
  }
  cases.push_back({"ten_cyrillic_letters",
                   {"Новыйбанки"},
                   join({named_sources, {{"Новыйбанки.cfg", cfg}}}),
                   1,
                   "",
                   "\nError: new bank name exceeds 9 chars.\n\n",
                   {}});
  cases.push_back(
      {"source_of_ten_cyrillic_letters",
       {"DEMO"},
       join({named_sources, named_bank({"Звуковикии", "X"}), {{"DEMO.cfg", "Звуковикии 1\n"}}}),
       1,
       header("DEMO") + collecting,
       parse_error(1),
       {folder("DEMO")}});
  cases.push_back({"superscript_device_refused",
                   {"COM¹"},
                   join({sources, {{"COM¹.cfg", config_of(demo_picks)}}}),
                   1,
                   "",
                   "\nError: COM¹ cannot be a bank name.\n\n",
                   {}});

  // A config saved as UTF-8 and one saved as ANSI (cp1252, Wine's ANSI code
  // page under LANG=C.UTF-8) name the same folder on Windows. On Linux the
  // ANSI bytes are a name of their own, shown as they are.
  const std::string cafe_txt = "Café,x\n";
  cases.push_back(one_bank_case("utf8_config_names_a_unicode_folder", "Café", "Café", cafe_txt,
                                "Café", "Café", cafe_txt));
  Case ansi = one_bank_case("ansi_config_names_the_same_folder", "Caf\xE9", "Café", cafe_txt,
                            "Café", "Café", cafe_txt);
  ansi.windows_only = true;
  cases.push_back(ansi);
  Case ansi_linux = fails_at("ansi_config_is_bytes_on_linux", 1, "Caf\xE9 1\n",
                             "\nError: Could not open bin file: Caf\xE9/Caf\xE9.bin.\n\n",
                             bank_with_txt("Café", cafe_txt));
  ansi_linux.linux_only = true;
  cases.push_back(ansi_linux);

  // A txt line saved as ANSI: copied byte for byte, shown on Windows as its
  // characters in the ANSI code page, where cp1252's 0x81 is a C1 control
  // and shows as '?'; on Linux shown as its bytes.
  const std::string ansi_txt = "Caf\xE9\x81,x\x9B\n";
  Case ansi_line = one_bank_case("ansi_txt_line_shown_in_its_characters", "TXTS", "TXTS", ansi_txt,
                                 "Café?", "TXTS", ansi_txt);
  ansi_line.windows_only = true;
  cases.push_back(ansi_line);
  ansi_line = one_bank_case("ansi_txt_line_shown_as_bytes_on_linux", "TXTS", "TXTS", ansi_txt,
                            "Caf\xE9\x81", "TXTS", ansi_txt);
  ansi_line.linux_only = true;
  cases.push_back(ansi_line);

  // A line of 4095 characters and CR LF, as a bank made on Windows holds
  // it: taken on both systems, its bytes unchanged.
  const std::string l4095 = std::string(4095, 'l');
  cases.push_back(txt_case("the_longest_line_with_crlf", "a\r\n" + l4095 + "\r\nc\r\n", 2, l4095,
                           l4095 + "\r\n"));
  // A drive and no folder: the config in the working folder of that drive
  // (the tests run on drive Z, where Wine puts the Linux root).
  Case drive = {"cfg_argument_with_a_drive_and_no_folder",
                {"Z:DEMO.cfg"},
                join({sources, {{"DEMO.cfg", config_of(demo_picks)}}}),
                0,
                header("DEMO") + collecting + progress(demo_picks, 8) + success,
                "",
                built("DEMO", demo_picks)};
  drive.windows_only = true;
  cases.push_back(drive);
  return cases;
}

std::vector<Case> all_cases() {
  const std::string demo_cfg = config_of(demo_picks);
  const std::string long_txt = long_lines_txt();
  std::vector<Case> cases = {
      // The checks of the command line and of the config file.
      {"no_argument", {}, sources, 1, "", "\nMissing input file name for config file.\n\n", {}},
      {"name_of_ten_bytes",
       {"ABCDEFGHIJ"},
       join({sources, {{"ABCDEFGHIJ.cfg", demo_cfg}}}),
       1,
       "",
       "\nError: new bank name exceeds 9 chars.\n\n",
       {}},
      {"name_of_nine_bytes",
       {"ABCDEFGHI"},
       join({sources, {{"ABCDEFGHI.cfg", demo_cfg}}}),
       0,
       header("ABCDEFGHI") + collecting + progress(demo_picks, 8) + success,
       "",
       built("ABCDEFGHI", demo_picks)},
      {"empty_name_without_config", {""}, sources, 1, "", "\nError: a new bank needs a name.\n\n", {}},
      {"empty_name_with_config",
       {""},
       join({sources, {{".cfg", demo_cfg}}}),
       1,
       "",
       "\nError: a new bank needs a name.\n\n",
       {}},
      {"config_file_with_an_empty_name",
       {".cfg"},
       join({sources, {{".cfg", demo_cfg}}}),
       1,
       "",
       "\nError: a new bank needs a name.\n\n",
       {}},
      {"config_missing",
       {"DEMO"},
       sources,
       1,
       header("DEMO"),
       "\nCould not open config file DEMO.cfg\n\n",
       {}},
      {"config_is_a_folder",
       {"DEMO"},
       join({sources, {folder("DEMO.cfg")}}),
       1,
       header("DEMO"),
       "\nCould not open config file DEMO.cfg\n\n",
       {}},

      // Building, with the config file in its several layouts.
      demo_success("demo", demo_cfg),
      demo_success("entries_on_one_line_and_text_after_them",
                   config_of(demo_picks, " ") + "junk -5 ../.. x"),
      demo_success("byte_order_mark_and_crlf", "\xEF\xBB\xBF" + config_of(demo_picks, "\r\n")),
      {"further_arguments_ignored",
       {"DEMO", "more", "args"},
       join({sources, {{"DEMO.cfg", demo_cfg}}}),
       0,
       header("DEMO") + collecting + progress(demo_picks, 8) + success,
       "",
       built("DEMO", demo_picks)},
      {"empty_folder_already_there",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", demo_cfg}, folder("DEMO")}}),
       0,
       header("DEMO") + collecting + progress(demo_picks, 8) + success,
       "",
       built("DEMO", demo_picks, false)},
      {"other_files_in_the_folder_kept",
       {"DEMO"},
       join({sources,
             {{"DEMO.cfg", demo_cfg},
              folder("DEMO"),
              {"DEMO/notes", "mine"},
              {"DEMO/DEMO.bin.tmp", "also mine"}}}),
       0,
       header("DEMO") + collecting + progress(demo_picks, 8) + success,
       "",
       built("DEMO", demo_picks, false)},

      // The new bank's files are never overwritten.
      {"txt_file_already_there",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", demo_cfg}, folder("DEMO"), {"DEMO/DEMO.txt", "old\n"}}}),
       1,
       header("DEMO"),
       already_exists("DEMO/DEMO.txt"),
       {}},
      {"both_files_already_there",
       {"DEMO"},
       join({sources,
             {{"DEMO.cfg", demo_cfg},
              folder("DEMO"),
              {"DEMO/DEMO.bin", "old"},
              {"DEMO/DEMO.txt", "old\n"}}}),
       1,
       header("DEMO"),
       already_exists("DEMO/DEMO.bin"),
       {}},
      {"folder_under_the_bin_name",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", demo_cfg}, folder("DEMO"), folder("DEMO/DEMO.bin")}}),
       1,
       header("DEMO"),
       already_exists("DEMO/DEMO.bin"),
       {}},
      {"dangling_link_under_the_txt_name",
       {"DEMO"},
       join({sources,
             {{"DEMO.cfg", demo_cfg}, folder("DEMO"), symlink_to("DEMO/DEMO.txt", "gone")}}),
       1,
       header("DEMO"),
       already_exists("DEMO/DEMO.txt"),
       {},
       RLIM_INFINITY,
       true},
      {"plain_file_under_the_new_name",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", demo_cfg}, {"DEMO", "a file"}}}),
       1,
       header("DEMO") + collecting + progress(demo_picks, 8),
       "\nError: Could not create bin file.\n\n",
       {}},

      // Entries of the config file.
      fails_at("failure_at_position_5", 5, demo_with(5, "BANKA x"), parse_error(5)),
      fails_at("config_file_empty", 1, "", parse_error(1)),
      fails_at("only_five_entries", 6, config_of({demo_picks.begin(), demo_picks.begin() + 5}),
               parse_error(6)),
      fails_at("program_0", 2, demo_with(2, "BANKB 0"), illegal("0", 2)),
      fails_at("program_9", 3, demo_with(3, "BANKA 9"), illegal("9", 3)),
      fails_at("program_minus_1", 4, demo_with(4, "BANKB -1"), illegal("-1", 4)),
      fails_at("program_too_large", 8, demo_with(8, "BANKA 4294967296"), illegal("-1", 8)),
      fails_at("program_2147483648", 1, demo_with(1, "BANKA 2147483648"),
               illegal("-2147483648", 1)),
      fails_at("number_with_letters", 7, demo_with(7, "BANKB 5a"), parse_error(7)),
      fails_at("bank_word_of_ten_bytes", 1, demo_with(1, "BANKAXXXXX1 3"), parse_error(1)),
      fails_at("bank_word_leaves_the_folder", 2, demo_with(2, "../BANKB 1"), parse_error(2)),
      fails_at("bank_word_with_backslash", 2, demo_with(2, "x\\BANKB 1"), parse_error(2)),
      fails_at("bank_word_a_device", 4, demo_with(4, "aux 1"), parse_error(4)),
      fails_at("bank_word_ending_in_a_dot", 6, demo_with(6, "BANKA. 1"), parse_error(6)),
      fails_at("bank_word_with_a_control_character", 3, demo_with(3, "BAN\x1bKA 1"),
               parse_error(3)),

      // Source banks.
      fails_at("source_is_the_new_bank", 1, demo_with(1, "DEMO 1"),
               "\nError: Could not open bin file: DEMO/DEMO.bin.\n\n"),
      fails_at("source_missing", 3, demo_with(3, "NOBANK 1"),
               "\nError: Could not open bin file: NOBANK/NOBANK.bin.\n\n"),
      fails_at("source_without_txt", 3, demo_with(3, "HALF 1"),
               "\nError: Could not open txt file: HALF/HALF.txt.\n\n",
               {folder("HALF"), {"HALF/HALF.bin", bin_of("HALF")}}),
      fails_at("source_bin_too_short", 3, demo_with(3, "SHORT 1"),
               "\nError: Could not read 4096 bytes from bin file.\n\n",
               {folder("SHORT"),
                {"SHORT/SHORT.bin", bin_of("SHORT").substr(1)},
                {"SHORT/SHORT.txt", txt_of("SHORT")}}),
      fails_at("source_bin_is_a_folder", 2, demo_with(2, "ODD 1"),
               "\nError: Could not open bin file: ODD/ODD.bin.\n\n",
               {folder("ODD"), folder("ODD/ODD.bin"), {"ODD/ODD.txt", txt_of("ODD")}}),
      fails_at("source_txt_is_a_folder", 2, demo_with(2, "ODD 1"),
               "\nError: Could not open txt file: ODD/ODD.txt.\n\n",
               {folder("ODD"), {"ODD/ODD.bin", bin_of("ODD")}, folder("ODD/ODD.txt")}),
      {"source_bin_longer_than_a_bank",
       {"DEMO"},
       {folder("LONGB"),
        {"LONGB/LONGB.bin", bin_of("LONGB") + std::string(1000, '\x7f')},
        {"LONGB/LONGB.txt", txt_of("LONGB")},
        {"DEMO.cfg", config_of(std::vector<Pick>(8, {"LONGB", 8}))}},
       0,
       header("DEMO") + collecting + progress(std::vector<Pick>(8, {"LONGB", 8}), 8) + success,
       "",
       built("DEMO", std::vector<Pick>(8, {"LONGB", 8}))},

      // Txt lines and the program names shown for them.
      txt_case("name_up_to_the_comma", "a\nb\nReverb1,hall tail\n", 3, "Reverb1",
               "Reverb1,hall tail\n"),
      txt_case("name_after_leading_whitespace", " \t Hall,x\n", 1, "Hall", " \t Hall,x\n"),
      txt_case("comma_first_gives_an_empty_name", ",nameless\n", 1, "", ",nameless\n"),
      txt_case("no_comma_gives_the_word", "Plain words here\n", 1, "Plain", "Plain words here\n"),
      txt_case("line_that_is_not_there", "only one\n", 5, "", "\n"),
      txt_case("empty_txt_file", "", 3, "", "\n"),
      txt_case("last_line_without_its_end", "1\n2\nLast,end", 3, "Last", "Last,end\n"),
      txt_case("long_line_stays_whole",
               "x\n" + std::string(37, 'a') + "," + std::string(100, 'b') + "\nthird,line\n", 2,
               std::string(37, 'a'), std::string(37, 'a') + "," + std::string(100, 'b') + "\n"),
      txt_case("line_after_a_long_one_keeps_its_place", std::string(80, 'z') + "\nSecond,line\n", 2,
               "Second", "Second,line\n"),
      txt_case("crlf_lines", "A,x\r\nB,y\r\n", 2, "B", "B,y\r\n"),
      txt_case("ctrl_z_is_an_ordinary_byte", "A\x1a,x\nB,y\n", 2, "B", "B,y\n"),
      txt_case("byte_order_mark_skipped", "\xEF\xBB\xBFHall,x\nB,y\n", 1, "Hall", "Hall,x\n"),
      txt_case("control_characters_shown_as_question_marks", "\x1b]0;T\x07\x1b[2J\xC2\x9B,x\n", 1,
               "?]0;T??[2J?", "\x1b]0;T\x07\x1b[2J\xC2\x9B,x\n"),
      txt_case("the_longest_line", "a\n" + std::string(4095, 'l') + "\n", 2, std::string(4095, 'l'),
               std::string(4095, 'l') + "\n"),
      txt_case("a_long_line_after_the_chosen_one_is_not_read",
               "a\nb\n" + std::string(100000, 'l') + "\n", 2, "b", "b\n"),
      fails_at("txt_line_too_long", 3, demo_with(3, "LONGL 2"),
               "\nError: Line 2 of txt file LONGL/LONGL.txt is longer than 4095 characters.\n\n",
               bank_with_txt("LONGL", "a\n" + std::string(4096, 'l') + "\nc\n")),
      fails_at("txt_file_saved_as_utf16", 2, demo_with(2, "WIDE 1"),
               "\nError: WIDE/WIDE.txt is saved as UTF-16; save it as UTF-8.\n\n",
               bank_with_txt("WIDE", std::string("\xFF\xFEW\0,\0x\0\r\0\n\0", 12))),
      {"config_saved_as_utf16",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", std::string("\xFE\xFF\0B\0A", 6)}}}),
       1,
       header("DEMO"),
       "\nError: DEMO.cfg is saved as UTF-16; save it as UTF-8.\n\n",
       {}},

      // Real write failures: a file-size limit stops the writing.
      {"bin_write_fails",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", demo_cfg}}}),
       1,
       header("DEMO") + collecting + progress(demo_picks, 8),
       "\nError: Could not write to bin file.\n\n",
       {folder("DEMO")},
       1000},
      {"txt_write_fails",
       {"DEMO"},
       join({bank_with_txt("TXTS", long_txt),
             {{"DEMO.cfg", config_of(std::vector<Pick>(8, {"TXTS", 1}))}}}),
       1,
       header("DEMO") + collecting + progress8("L1", "TXTS"),
       "\nError: Could not write to txt file.\n\n",
       {folder("DEMO")},
       6000},
  };
  // Every temporary name for the txt file is taken, so it cannot be created
  // after the bin file was written; what was there is left as it was.
  Case taken = {"txt_cannot_be_created",
                {"DEMO"},
                join({sources, {{"DEMO.cfg", demo_cfg}}}),
                1,
                header("DEMO") + collecting + progress(demo_picks, 8),
                "\nError: Could not create txt file.\n\n",
                {}};
  for (int n = 0; n < 100; ++n)
    taken.given.push_back({"DEMO/DEMO.txt.tmp" + (n > 0 ? std::to_string(n) : ""), "taken"});
  cases.push_back(taken);

  // A file-size limit whose signal would kill, and a console that has gone:
  // the writes fail like any other, and the run says so or succeeds.
  for (const char* name : {"bin_write_fails", "txt_write_fails"}) {
    Case c =
        *std::find_if(cases.begin(), cases.end(), [&](const Case& x) { return x.name == name; });
    c.name += "_with_the_signal";
    c.file_size_signal = true;
    c.linux_only = true;
    cases.push_back(c);
  }
  Case piped = demo_success("output_to_a_pipe_no_one_reads", demo_cfg);
  piped.out.clear();
  piped.broken_pipe = true;
  piped.linux_only = true;
  cases.push_back(piped);
  piped = fails_at("failure_with_output_to_a_pipe_no_one_reads", 5, demo_with(5, "BANKA x"),
                   parse_error(5));
  piped.out.clear();
  piped.broken_pipe = true;
  piped.linux_only = true;
  cases.push_back(piped);

  // Names that cannot be a bank's: refused before anything is printed or made.
  struct Refused {
    std::string name, shown;
    bool linux_only;  // a '/' in the text, which the Windows program shows as given
  };
  const Refused refused[] = {
      {"..", "..", false},     {".", ".", false},       {"ROOMS.", "ROOMS.", false},
      {"AUX", "AUX", false},   {"com1", "com1", false}, {"CON.X", "CON.X", false},
      {"A\\B", "A\\B", false}, {"A<B", "A<B", false},   {"B\x1b[2J", "B?[2J", false},
      {"../X", "../X", true},  {"/q", "/q", true},
  };
  for (const Refused& r : refused) {
    Case c = {"refused_name_" + std::to_string(&r - refused),
              {r.name},
              join({sources, {{"BANKA.cfg", demo_cfg}}}),
              1,
              "",
              "\nError: " + r.shown + " cannot be a bank name.\n\n",
              {}};
    c.linux_only = r.linux_only;
    cases.push_back(c);
  }
  // The config file named on the command line, as Explorer and Tab
  // completion give it: the run works in its folder.
  const auto under = [](const std::string& folder_path, const std::vector<Node>& nodes) {
    std::vector<Node> moved;
    for (Node n : nodes) {
      n.path = folder_path + n.path;
      moved.push_back(n);
    }
    return moved;
  };
  const std::vector<Node> demo_given = join({sources, {{"DEMO.cfg", demo_cfg}}});
  const std::string demo_out = header("DEMO") + collecting + progress(demo_picks, 8) + success;
  const std::string no_config = "\nCould not open config file DEMO.cfg\n\n";
  const std::vector<Case> cfg_cases = {
      {"cfg_argument", {"DEMO.cfg"}, demo_given, 0, demo_out, "", built("DEMO", demo_picks)},
      {"cfg_argument_in_capitals",
       {"DEMO.CFG"},
       join({sources, {{"DEMO.CFG", demo_cfg}}}),
       0,
       demo_out,
       "",
       built("DEMO", demo_picks)},
      {"cfg_argument_one_folder_deep",
       {"banks/DEMO.cfg"},
       under("banks/", demo_given),
       0,
       demo_out,
       "",
       under("banks/", built("DEMO", demo_picks))},
      {"cfg_argument_two_folders_deep",
       {"my/banks/DEMO.cfg"},
       under("my/banks/", demo_given),
       0,
       demo_out,
       "",
       under("my/banks/", built("DEMO", demo_picks))},
      {"cfg_argument_folder_missing",
       {"nowhere/DEMO.cfg"},
       demo_given,
       1,
       header("DEMO"),
       no_config,
       {}},
      {"cfg_argument_file_missing",
       {"banks/DEMO.cfg"},
       under("banks/", sources),
       1,
       header("DEMO"),
       no_config,
       {}},
      {"cfg_argument_name_too_long",
       {"banks/TOOLONGNAME.cfg"},
       under("banks/", join({sources, {{"TOOLONGNAME.cfg", demo_cfg}}})),
       1,
       "",
       "\nError: new bank name exceeds 9 chars.\n\n",
       {}},
      {"cfg_argument_name_refused",
       {"banks/CON.cfg"},
       under("banks/", join({sources, {{"CON.cfg", demo_cfg}}})),
       1,
       "",
       "\nError: CON cannot be a bank name.\n\n",
       {}},
  };
  cases.insert(cases.end(), cfg_cases.begin(), cfg_cases.end());

  Case zero = {"txt_file_that_never_ends",
               {"DEMO"},
               join({sources,
                     {folder("ZERO"),
                      {"ZERO/ZERO.bin", bin_of("ZERO")},
                      symlink_to("ZERO/ZERO.txt", "/dev/zero"),
                      {"DEMO.cfg", demo_with(1, "ZERO 1")}}}),
               1,
               header("DEMO") + collecting,
               "\nError: Line 1 of txt file ZERO/ZERO.txt is longer than 4095 characters.\n\n",
               {folder("DEMO")}};
  zero.linux_only = true;
  cases.push_back(zero);
  const std::vector<Case> unicode = unicode_cases();
  cases.insert(cases.end(), unicode.begin(), unicode.end());

  // The system refuses to make the bank's folder.
  Case no_folder = {"folder_cannot_be_made",
                    {"DEMO"},
                    join({sources, {{"DEMO.cfg", demo_cfg}}}),
                    1,
                    header("DEMO"),
                    "\nError while creating folder: DEMO.\n\n",
                    {}};
  no_folder.linux_only = true;
  no_folder.wrapper = {"strace", "-o", "/dev/null", "-e", "trace=mkdir,mkdirat",
                       "-e", "inject=mkdir,mkdirat:error=EACCES"};
  cases.push_back(no_folder);

  // The working folder cannot be opened to make the new folder's name
  // durable, as when it can be written but not read: the bank is removed.
  Case unreadable = {"working_folder_cannot_be_read",
                     {"DEMO"},
                     join({sources, {{"DEMO.cfg", demo_cfg}}}),
                     1,
                     header("DEMO") + collecting + progress(demo_picks, 8),
                     "\nError: Could not open folder . to save the new bank; it must be readable.\n\n",
                     {folder("DEMO")}};
  unreadable.linux_only = true;
  unreadable.wrapper = {"strace", "-o", "/dev/null", "-P", ".", "-e", "trace=openat",
                        "-e", "inject=openat:error=EACCES"};
  cases.push_back(unreadable);
  return cases;
}

// Which case reaches which console text of the program. Every text that the
// program can print is listed here (ConsoleTexts checks the list against the
// program's source), so a text that no case reaches stands out.
const std::pair<std::string, std::string> texts_reached[] = {
    {"\nMissing input file name for config file.\n\n", "no_argument"},
    {"\nError: new bank name exceeds 9 chars.\n\n", "name_of_ten_bytes"},
    {"\nCreating new effects bank: %s\n\n", "demo"},
    {"\nCould not open config file %s.cfg\n\n", "config_missing"},
    {"\nError while creating folder: %s.\n\n", "folder_cannot_be_made"},
    {"\nError: a new bank needs a name.\n\n", "empty_name_without_config"},
    {"\nError: Could not open folder %s to save the new bank; it must be readable.\n\n",
     "working_folder_cannot_be_read"},
    {"\nError: %s file already exists.\n\n", "txt_file_already_there"},
    {"Collecting data:\n", "demo"},
    {"\nError: Could not parse line %u from config file.\n\n", "only_five_entries"},
    {"\nError: Illegal program number (%d) at position %u.\n\n", "program_minus_1"},
    {"\nError: Could not open bin file: %s.\n\n", "source_missing"},
    {"\nError: Could not read %u bytes from bin file.\n\n", "source_bin_too_short"},
    {"\nError: Could not open txt file: %s.\n\n", "source_without_txt"},
    {"Position %u = Program: %s \tfrom Bank: %s\n", "demo"},
    {"\nError: Could not create bin file.\n\n", "plain_file_under_the_new_name"},
    {"\nError: Could not write to bin file.\n\n", "bin_write_fails"},
    {"\nError: Could not create txt file.\n\n", "txt_cannot_be_created"},
    {"\nError: Could not write to txt file.\n\n", "txt_write_fails"},
    {"\nNew bank created successfully.\n\n", "demo"},
    {"\nError: %s cannot be a bank name.\n\n", "refused_name_0"},
    {"\nError: %s is saved as UTF-16; save it as UTF-8.\n\n", "txt_file_saved_as_utf16"},
    {"\nError: Line %u of txt file %s is longer than 4095 characters.\n\n", "txt_line_too_long"},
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

// The console texts in the program's source and in the build's texts: their
// string literals that hold a newline, with their escapes undone. The texts
// of a bank that cannot serve, after the build's, are fxbank-list's.
std::set<std::string> texts_in_source() {
  const std::string shared = read_file(FXBANK_SOURCE_DIR "/src/texts.cc");
  const std::string source = read_file(FXBANK_SOURCE_DIR "/src/fxbank.cc") +
                             shared.substr(0, shared.find("std::string bank_problem_text("));
  std::set<std::string> texts;
  const std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), literal);
       it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[1];
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\\' && i + 1 < body.size()) {
        const char e = body[++i];
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        text += body[i];
      }
    }
    if (text.find('\n') != std::string::npos) texts.insert(text);
  }
  return texts;
}

TEST(ConsoleTexts, EachIsReachedByACase) {
  const std::vector<Case> cases = all_cases();
  std::set<std::string> listed;
  for (const auto& [text, name] : texts_reached) {
    const std::string case_name = name;
    listed.insert(text);
    const auto c = std::find_if(cases.begin(), cases.end(),
                                [&](const Case& x) { return x.name == case_name; });
    ASSERT_NE(c, cases.end()) << case_name;
    EXPECT_TRUE(std::regex_search(c->out + c->err, format_pattern(text)))
        << "case " << case_name << " does not print " << text;
  }
  EXPECT_EQ(listed, texts_in_source());
}

// --- Running a case.

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, Run) {
  const Case& c = GetParam();
  if (c.linux_only && target.windows) GTEST_SKIP() << "needs what only the Linux program sees";
  if (c.windows_only && !target.windows) GTEST_SKIP() << "what only the Windows program does";
  if (!c.wrapper.empty() && std::system(("command -v " + c.wrapper[0] + " >/dev/null").c_str()) != 0)
    GTEST_SKIP() << c.wrapper[0] << " is missing";
  Scratch scratch;
  const fs::path& dir = scratch.dir;
  make_tree(dir, c.given);

  Launch launch;
  launch.dir = dir;
  launch.args = c.args;
  launch.file_size_limit = c.file_size_limit;
  launch.die_of_file_size = c.file_size_signal;
  launch.broken_pipe = c.broken_pipe;
  launch.wrapper = c.wrapper;
  Result r = run(launch);
  if (!c.wrapper.empty()) r.err = without_strace_lines(r.err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, console(c.out));
  EXPECT_EQ(r.err, console(c.err));

  EXPECT_EQ(snapshot(dir), tree_after(c.given, c.made));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(EndToEnd, StreamsKeepTheirOrderInOneFile) {
  // Both streams into one file, as a console shows them: the progress lines
  // before the error that ends the run.
  Scratch scratch;
  make_tree(scratch.dir, join({sources, {{"DEMO.cfg", demo_with(5, "BANKA x")}}}));
  Launch launch;
  launch.dir = scratch.dir;
  launch.args = {"DEMO"};
  launch.one_file = true;
  const Result r = run(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console(header("DEMO") + collecting + progress(demo_picks, 4) + parse_error(5)));
}

TEST(EndToEnd, AConsoleShowsNamesInAnyScript) {
  // Standard output and error on a terminal, as in a console window: the
  // Windows program writes through the console's wide call, which Wine's
  // console turns into UTF-8 on the terminal (among its own cursor
  // sequences); the Linux program writes its bytes. Either way the names
  // arrive as their characters, a txt line saved as ANSI too on Windows.
  Scratch scratch;
  const std::string ansi_txt = "Caf\xE9,x\n";
  make_tree(scratch.dir, join({named_sources,
                               bank_with_txt("TXTS", ansi_txt),
                               {{"Новый.cfg", named_config()},
                                {"DEMO.cfg", config_of(std::vector<Pick>(8, {"TXTS", 1}))}}}));
  Launch launch;
  launch.dir = scratch.dir;
  launch.terminal = true;
  // Under Wine the program is the only one on its console, as when started
  // from Explorer, so it waits for a key at the end: one is typed for it.
  if (target.windows) launch.typed = "\r";
  launch.args = {"Новый"};
  Result r = run(launch);
  EXPECT_EQ(r.status, 0);
  if (target.windows) {
    // (Wine's console turns a tab into spaces.)
    for (const std::string& part :
         {std::string("Creating new effects bank: Новый"), std::string("Program: Зал3 "),
          std::string("Bank: Звуковики"), std::string("Program: ホール1 "),
          std::string("Bank: 音色"), std::string("New bank created successfully.")})
      EXPECT_NE(r.out.find(part), std::string::npos) << part << " not in " << r.out;
  } else {
    // The terminal's own line ends: every newline comes as CR LF.
    EXPECT_EQ(r.out, crlf(named_out("Новый")));
  }
  launch.args = {"DEMO"};
  if (target.windows) launch.typed = "\r";
  r = run(launch);
  EXPECT_EQ(r.status, 0);
  const std::string shown_line = target.windows ? "Program: Café " : "Program: Caf\xE9 \tfrom";
  EXPECT_NE(r.out.find(shown_line), std::string::npos) << r.out;
  EXPECT_EQ(read_file(scratch.dir / "DEMO" / "DEMO.txt").substr(0, 7),
            target.windows ? "Caf\xE9,x\r" : "Caf\xE9,x\n");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!parse_target(argc, argv)) return 2;
  return RUN_ALL_TESTS();
}
