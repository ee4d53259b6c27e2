// The end-to-end table of fxbank: each case runs the built program in a
// fresh working directory (see e2e.h for the form of a case).
#include "e2e.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "texts_reached.h"
#include "version.h"

namespace e2e {
namespace {

using namespace fixtures;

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
                     under(in_folder, join({named_sources, {{name + ".cfg", cfg}}})),
                     0,
                     named_out(name),
                     "",
                     under(in_folder, named_built(name))});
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
                   "\nError: COM¹ cannot be a bank name: Windows keeps that name for a device.\n\n",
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

const std::string fxbank_help = texts::fxbank_help;

std::string bad_option(const std::string& arg) {
  return "\nError: " + arg +
         " is not an option of fxbank.\nRun fxbank --help to see what it takes.\n\n";
}

// The text for NAME.cfg.txt, the file, named as given; config is NAME.cfg.
std::string config_with_txt(const std::string& file, const std::string& config) {
  return "Error: " + file + " ends in .txt, so it is no config file.\nRename it to " + config +
         ": in its folder, run  " + rename_word + " " + config + ".txt " + config +
         "\n(Renamed in Explorer while it hides file name extensions, it keeps the .txt.)\n";
}

std::string not_a_config(const std::string& given) {
  return "Error: " + given +
         " is no config file: fxbank builds a bank from a config\nfile, NAME.cfg. fxbank-list "
         "shows what a bank holds.\n";
}

// Options, several banks in one run, patterns and the slips that the
// command line shows.
std::vector<Case> command_line_cases() {
  const std::string demo_cfg = config_of(demo_picks);
  const std::vector<Node> demo_given = join({sources, {{"DEMO.cfg", demo_cfg}}});
  const std::string demo_out = header("DEMO") + collecting + progress(demo_picks, 8) + success;
  const std::string other_out = header("OTHER") + collecting + progress(demo_picks, 8) + success;
  const std::string alt_out = header("alt") + collecting + progress(demo_picks, 8) + success;
  const std::vector<Node> two_configs = join({demo_given, {{"OTHER.cfg", demo_cfg}}});
  const std::vector<Node> both_built =
      join({built("DEMO", demo_picks), built("OTHER", demo_picks)});
  const std::string no_config = "\nCould not open config file DEMO.cfg\n\n";
  const std::string version = "fxbank " FXBANK_VERSION "\n" + std::string(texts::copyright_lines);
  std::vector<Case> cases = {
      // Options: anywhere before "--", the first of them decides.
      {"help", {"--help"}, demo_given, 0, fxbank_help, "", {}},
      {"help_short", {"-h"}, demo_given, 0, fxbank_help, "", {}},
      {"help_among_operands", {"DEMO", "--help"}, demo_given, 0, fxbank_help, "", {}},
      {"help_before_a_bad_option", {"--help", "-x"}, demo_given, 0, fxbank_help, "", {}},
      {"version", {"--version"}, demo_given, 0, version, "", {}},
      {"bad_option", {"-x"}, demo_given, 2, "", bad_option("-x"), {}},
      {"bad_long_option", {"--colour"}, demo_given, 2, "", bad_option("--colour"), {}},
      {"bad_option_after_an_operand_builds_nothing",
       {"DEMO", "-v"},
       demo_given,
       2,
       "",
       bad_option("-v"),
       {}},
      {"bad_option_before_help", {"-x", "--help"}, demo_given, 2, "", bad_option("-x"), {}},
      {"bad_option_shown_without_control_characters",
       {"-\x1b[2J"},
       demo_given,
       2,
       "",
       bad_option("-?[2J"),
       {}},
      {"double_dash_ends_the_options",
       {"--", "DEMO"},
       demo_given,
       0,
       demo_out,
       "",
       built("DEMO", demo_picks)},
      {"double_dash_alone",
       {"--"},
       demo_given,
       1,
       "",
       "\nMissing input file name for config file.\n\n",
       {}},
      {"new_name_beginning_with_a_dash",
       {"--", "-X"},
       join({sources, {{"-X.cfg", demo_cfg}}}),
       1,
       "",
       "\nError: -X cannot be a bank name: it begins with '-', which commands read as an "
       "option.\n\n",
       {}},
      {"help_after_double_dash_is_a_name",
       {"--", "--help"},
       demo_given,
       1,
       "",
       "\nError: --help cannot be a bank name: it begins with '-', which commands read as an "
       "option.\n\n",
       {}},

      // Several banks: each in turn, with the texts of a single run, and
      // a summary after them.
      {"two_banks",
       {"DEMO", "OTHER"},
       two_configs,
       0,
       demo_out + other_out + "All 2 banks created.\n\n",
       "",
       both_built},
      {"one_failure_does_not_stop_the_others",
       {"DEMO", "NOPE", "OTHER.cfg"},
       two_configs,
       1,
       demo_out + header("NOPE") + other_out,
       "\nCould not open config file NOPE.cfg\n\n2 of 3 banks created. Not created:\n  NOPE\n\n",
       both_built},
      {"every_bank_fails",
       {"banks/DEMO.cfg", "BANKA/BANKA.bin"},
       join({sources, {{"DEMO.cfg", demo_cfg}}}),
       1,
       header("DEMO"),
       no_config + "\n" + not_a_config("BANKA/BANKA.bin") +
           "\n0 of 2 banks created. Not created:\n  banks/DEMO.cfg\n  BANKA/BANKA.bin\n\n",
       {}},

      // Patterns, expanded by the program on the last part of the path.
      {"pattern_builds_each_match_in_order",
       {"*.cfg"},
       join({two_configs, {{"alt.cfg", demo_cfg}}}),
       0,
       alt_out + demo_out + other_out + "All 3 banks created.\n\n",
       "",
       join({both_built, built("alt", demo_picks)})},
      {"pattern_in_a_folder",
       {"banks/?EMO.cfg"},
       under("banks/", join({two_configs, {{"MEMO.cfg", demo_cfg}}})),
       0,
       header("DEMO") + collecting + progress(demo_picks, 8) + success + header("MEMO") +
           collecting + progress(demo_picks, 8) + success + "All 2 banks created.\n\n",
       "",
       under("banks/", join({built("DEMO", demo_picks), built("MEMO", demo_picks)}))},
      {"pattern_with_one_match_is_a_single_run",
       {"D*"},
       demo_given,
       0,
       demo_out,
       "",
       built("DEMO", demo_picks)},
      {"pattern_that_matches_nothing",
       {"*.cfg", "DEMO"},
       join({sources, {{".cfg", demo_cfg}}}),
       1,
       header("DEMO"),
       "\nError: No file matches *.cfg.\n\n" + no_config +
           "0 of 2 banks created. Not created:\n  *.cfg\n  DEMO\n\n",
       {}},
      {"pattern_in_a_folder_that_is_not_there",
       {"nowhere/*.cfg"},
       demo_given,
       1,
       "",
       "\nError: No file matches nowhere/*.cfg.\n\n",
       {}},

      // Slips.
      {"config_saved_with_txt",
       {"DEMO.cfg.txt"},
       join({sources, {{"DEMO.cfg.txt", demo_cfg}}}),
       1,
       "",
       "\n" + config_with_txt("DEMO.cfg.txt", "DEMO.cfg") + "\n",
       {}},
      {"config_saved_with_txt_in_a_folder",
       {"banks/DEMO.cfg.txt"},
       under("banks/", join({sources, {{"DEMO.cfg.txt", demo_cfg}}})),
       1,
       "",
       "\n" + config_with_txt("banks/DEMO.cfg.txt", "DEMO.cfg") + "\n",
       {}},
      // No new bank can be named -X, so -X.cfg.txt is a txt file given, not
      // the config of one saved with .txt.
      {"config_saved_with_txt_of_a_name_beginning_with_a_dash",
       {"--", "-X.cfg.txt"},
       join({sources, {{"-X.cfg.txt", demo_cfg}}}),
       1,
       "",
       "\n" + not_a_config("-X.cfg.txt") + "\n",
       {}},
      {"name_whose_config_was_saved_with_txt",
       {"DEMO"},
       join({sources, {{"DEMO.cfg.txt", demo_cfg}}}),
       1,
       header("DEMO"),
       no_config + config_with_txt("DEMO.cfg.txt", "DEMO.cfg") + "\n",
       {}},
      {"name_beside_a_folder_named_like_a_config_saved_with_txt",
       {"DEMO"},
       join({sources, {folder("DEMO.cfg.txt")}}),
       1,
       header("DEMO"),
       no_config,
       {}},
      {"folder_named_like_a_config_saved_with_txt",
       {"DEMO.cfg.txt"},
       join({sources, {folder("DEMO.cfg.txt")}}),
       1,
       "",
       "\nError: new bank name exceeds 9 chars.\n\n",
       {}},
      // A folder under the config's name is no config, and given with .cfg
      // it is no bank either.
      {"config_name_that_is_a_folder",
       {"DEMO.cfg"},
       join({sources, {folder("DEMO.cfg")}}),
       1,
       header("DEMO"),
       no_config,
       {}},
      {"config_whose_file_was_saved_with_txt",
       {"banks/DEMO.cfg"},
       under("banks/", join({sources, {{"DEMO.cfg.txt", demo_cfg}}})),
       1,
       header("DEMO"),
       no_config + config_with_txt("banks/DEMO.cfg.txt", "DEMO.cfg") + "\n",
       {}},
      {"folder_and_name_without_cfg",
       {"banks/DEMO"},
       under("banks/", demo_given),
       0,
       demo_out,
       "",
       under("banks/", built("DEMO", demo_picks))},
      {"folder_and_name_without_cfg_built_already",
       {"banks/DEMO"},
       under("banks/", join({demo_given, built("DEMO", demo_picks)})),
       1,
       header("DEMO"),
       already_exists("DEMO/DEMO.bin"),
       {}},
      {"parent_folder_and_name",
       {"../X"},
       demo_given,
       1,
       header("X"),
       "\nCould not open config file X.cfg\n\n",
       {}},
      {"bank_folder_given",
       {"BANKA"},
       sources,
       1,
       header("BANKA"),
       "\nCould not open config file BANKA.cfg\n\n" + not_a_config("BANKA") + "\n",
       {}},
      {"bank_folder_given_in_a_folder",
       {"banks/BANKA"},
       under("banks/", sources),
       1,
       header("BANKA"),
       "\nCould not open config file BANKA.cfg\n\n" + not_a_config("banks/BANKA") + "\n",
       {}},
      {"bank_folder_given_with_a_separator",
       {"BANKA/"},
       sources,
       1,
       "",
       "\n" + not_a_config("BANKA/") + "\n",
       {}},
      {"bank_bin_file_given",
       {"BANKA/BANKA.bin"},
       sources,
       1,
       "",
       "\n" + not_a_config("BANKA/BANKA.bin") + "\n",
       {}},
      {"bank_txt_file_given_in_a_folder",
       {"banks/BANKB/BANKB.txt"},
       under("banks/", sources),
       1,
       "",
       "\n" + not_a_config("banks/BANKB/BANKB.txt") + "\n",
       {}},
  };
  // A bank made elsewhere whose name begins with '-' serves as a source.
  std::vector<Pick> dash_picks = demo_picks;
  dash_picks[0] = {"-X", 2};
  std::string dash_cfg = config_of(dash_picks);
  cases.push_back({"source_bank_beginning_with_a_dash",
                   {"DEMO"},
                   join({sources, bank("-X"), {{"DEMO.cfg", dash_cfg}}}),
                   0,
                   header("DEMO") + collecting + progress(dash_picks, 8) + success,
                   "",
                   built("DEMO", dash_picks)});
  Case c = {"pattern_letter_case_as_the_system_counts_it", {"*.CFG"}, demo_given, 1, "",
            "\nError: No file matches *.CFG.\n\n",         {}};
  c.linux_only = true;
  cases.push_back(c);
  c.name += "_on_windows";
  c.linux_only = false;
  c.windows_only = true;
  c.status = 0;
  c.out = demo_out;
  c.err = "";
  c.made = built("DEMO", demo_picks);
  cases.push_back(c);
  // The rename command quotes a name as the system's shell needs it.
  Case quoted = {
      "config_saved_with_txt_quoted_for_the_shell",
      {"R&B.cfg.txt"},
      join({sources, {{"R&B.cfg.txt", demo_cfg}}}),
      1,
      "",
      "\nError: R&B.cfg.txt ends in .txt, so it is no config file.\nRename it to R&B.cfg: in "
      "its folder, run  mv 'R&B.cfg.txt' 'R&B.cfg'\n(Renamed in Explorer while it hides "
      "file name extensions, it keeps the .txt.)\n\n",
      {}};
  quoted.linux_only = true;
  cases.push_back(quoted);
  quoted.name += "_on_windows";
  quoted.linux_only = false;
  quoted.windows_only = true;
  quoted.err.replace(quoted.err.find("mv 'R&B.cfg.txt' 'R&B.cfg'"), 26,
                     "ren \"R&B.cfg.txt\" \"R&B.cfg\"");
  cases.push_back(quoted);
  Case slash = {"help_slash_question_mark", {"/?"}, demo_given, 0, fxbank_help, "", {}};
  slash.windows_only = true;
  cases.push_back(slash);
  Case backslash = {"folder_and_name_with_a_backslash",
                    {"banks\\DEMO"},
                    under("banks/", demo_given),
                    0,
                    demo_out,
                    "",
                    under("banks/", built("DEMO", demo_picks))};
  backslash.windows_only = true;
  cases.push_back(backslash);
  return cases;
}

}  // namespace

std::vector<Case> fxbank_cases() {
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
      {"empty_name_without_config",
       {""},
       sources,
       1,
       "",
       "\nError: a new bank needs a name.\n\n",
       {}},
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
       {}},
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
      // The number is taken as a 32-bit value: minus 4294967295 is 1.
      {"program_minus_4294967295_is_program_1",
       {"DEMO"},
       join({sources, {{"DEMO.cfg", demo_with(2, "BANKB -4294967295")}}}),
       0,
       header("DEMO") + collecting + progress(demo_picks, 8) + success,
       "",
       built("DEMO", demo_picks)},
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
       {folder("DEMO")}},
      {"txt_write_fails",
       {"DEMO"},
       join({bank_with_txt("TXTS", long_txt),
             {{"DEMO.cfg", config_of(std::vector<Pick>(8, {"TXTS", 1}))}}}),
       1,
       header("DEMO") + collecting + progress8("L1", "TXTS"),
       "\nError: Could not write to txt file.\n\n",
       {folder("DEMO")}},
  };
  const auto named = [&cases](const std::string& name) -> Case& {
    return *std::find_if(cases.begin(), cases.end(), [&](const Case& x) { return x.name == name; });
  };
  named("dangling_link_under_the_txt_name").linux_only = true;
  named("bin_write_fails").file_size_limit = 1000;
  named("txt_write_fails").file_size_limit = 6000;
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
    Case c = named(name);
    c.name += "_with_the_signal";
    c.file_size_signal = true;
    c.linux_only = true;
    cases.push_back(c);
  }
  Case piped = demo_success("output_to_a_pipe_no_one_reads", demo_cfg);
  piped.out.clear();
  piped.broken_pipe = true;
  cases.push_back(piped);
  piped = fails_at("failure_with_output_to_a_pipe_no_one_reads", 5, demo_with(5, "BANKA x"),
                   parse_error(5));
  piped.out.clear();
  piped.broken_pipe = true;
  cases.push_back(piped);
  // Standard output that cannot be written: the bank is made all the same,
  // and the run says what was lost. (Under Wine too: a write to /dev/full
  // fails there as a write to a full disk does on Windows, and one to a
  // pipe that no one reads as one to a closed pipe.)
  Case full = demo_success("output_to_a_full_disk", demo_cfg);
  full.out.clear();
  full.status = 1;
  full.err = "\nError: Could not write to standard output.\n\n";
  full.full_output = true;
  cases.push_back(full);
  full = fails_at("failure_with_output_to_a_full_disk", 5, demo_with(5, "BANKA x"),
                  parse_error(5) + "\nError: Could not write to standard output.\n\n");
  full.out.clear();
  full.full_output = true;
  cases.push_back(full);

  // Names that cannot be a bank's: refused before anything is printed or
  // made, each with its reason.
  const std::string dot_end = "it ends in a dot, which Windows drops from file names";
  const std::string device = "Windows keeps that name for a device";
  struct Refused {
    std::string name, shown, reason;
  };
  const Refused refused[] = {
      {"..", "..", "it means the folder above"},
      {".", ".", "it means this folder"},
      {"ROOMS.", "ROOMS.", dot_end},
      {"AUX", "AUX", device},
      {"com1", "com1", device},
      {"CON.X", "CON.X", device},
      {"A<B", "A<B", "it holds '<', which Windows file names cannot hold"},
      {"B\x1b[2J", "B?[2J", "it holds a control character, shown here as '?'"},
      {"MY BANK", "MY BANK", "it holds a space, which ends a name in a config file"},
      {"-", "-", "it begins with '-', which commands read as an option"},
      {"MIX ", "MIX ", "it ends in a space, which Windows drops from file names"},
      {"A\tB", "A?B", "it holds a control character, shown here as '?'"},
  };
  // A '\\' separates folders on Windows only.
  Case backslash = {"refused_name_with_a_backslash",
                    {"A\\B"},
                    join({sources, {{"BANKA.cfg", demo_cfg}}}),
                    1,
                    "",
                    "\nError: A\\B cannot be a bank name: it holds '\\', which Windows file "
                    "names cannot hold.\n\n",
                    {}};
  backslash.linux_only = true;
  cases.push_back(backslash);
  for (const Refused& r : refused) {
    cases.push_back({"refused_name_" + std::to_string(&r - refused),
                     {r.name},
                     join({sources, {{"BANKA.cfg", demo_cfg}}}),
                     1,
                     "",
                     "\nError: " + r.shown + " cannot be a bank name: " + r.reason + ".\n\n",
                     {}});
  }
  // A name too long that the rule refuses as well is refused for its
  // length, which is checked first. A '*' reaches the build only from a
  // config file named with one, which the pattern matches (Windows holds no
  // such file).
  Case long_with_a_space = {"name_of_ten_with_a_space",
                            {"ABCDEFGH J"},
                            join({sources, {{"ABCDEFGH J.cfg", demo_cfg}}}),
                            1,
                            "",
                            "\nError: new bank name exceeds 9 chars.\n\n",
                            {}};
  cases.push_back(long_with_a_space);
  Case long_with_a_star = {"name_of_ten_with_a_star",
                           {"LONG*NAMEX.cfg"},
                           join({sources, {{"LONG*NAMEX.cfg", demo_cfg}}}),
                           1,
                           "",
                           "\nError: new bank name exceeds 9 chars.\n\n",
                           {}};
  long_with_a_star.linux_only = true;
  cases.push_back(long_with_a_star);
  // The config file named on the command line, as Explorer and Tab
  // completion give it: the run works in its folder.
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
       "\nError: CON cannot be a bank name: Windows keeps that name for a device.\n\n",
       {}},
  };
  cases.insert(cases.end(), cfg_cases.begin(), cfg_cases.end());
  const std::vector<Case> more = command_line_cases();
  cases.insert(cases.end(), more.begin(), more.end());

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
  // A config file that never ends: its first word is refused once it is
  // longer than a bank name, not read on until memory runs out.
  Case zero_config = fails_at("config_file_that_never_ends", 1, "", parse_error(1));
  zero_config.given.back() = symlink_to("DEMO.cfg", "/dev/zero");
  zero_config.memory_limit_mb = 256;
  zero_config.linux_only = true;
  cases.push_back(zero_config);
  const std::vector<Case> unicode = unicode_cases();
  cases.insert(cases.end(), unicode.begin(), unicode.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fxbank, E2e, testing::ValuesIn(for_target(fxbank_cases())), case_name);

namespace {

TEST(Fxbank, StreamsKeepTheirOrderInOneFile) {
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

TEST(Fxbank, AConsoleShowsNamesInAnyScript) {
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

TEST(Interrupted, BetweenTwoBanksTheRunEndsAfterTheWholeFirst) {
  if (target.windows) GTEST_SKIP() << "a FIFO holds the second bank's config, which Wine cannot";
  // The second config file is a FIFO: opening it waits for a writer, so
  // once the test can open it for writing, the first bank is done and the
  // second has begun.
  Scratch scratch;
  const std::vector<Node> given =
      join({sources, {{"DEMO.cfg", config_of(demo_picks)}, fifo("HELD.cfg")}});
  make_tree(scratch.dir, given);
  Launch launch;
  launch.dir = scratch.dir;
  launch.args = {"DEMO", "HELD"};
  Child child = start(launch);
  const std::string held = (scratch.dir / "HELD.cfg").string();
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
    writer = open(held.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(writer, 0) << "the run never reached the second bank";
  kill(child.pid, SIGINT);
  const Result r = finish(child);
  if (writer >= 0) close(writer);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.out, header("DEMO") + collecting + progress(demo_picks, 8) + success);
  EXPECT_EQ(snapshot(scratch.dir), tree_after(given, built("DEMO", demo_picks)));
}

}  // namespace
}  // namespace e2e
