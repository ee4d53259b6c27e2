// The end-to-end table of fxbank: each case runs the built program in a
// fresh working directory (see e2e.h for the form of a case).
#include "e2e.h"

#include <algorithm>
#include <string>
#include <vector>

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
       header(""),
       "\nCould not open config file .cfg\n\n",
       {}},
      {"empty_name_with_config",
       {""},
       join({sources, {{".cfg", demo_cfg}}}),
       1,
       header(""),
       "\nError while creating folder: .\n\n",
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
  piped.linux_only = true;
  cases.push_back(piped);
  piped = fails_at("failure_with_output_to_a_pipe_no_one_reads", 5, demo_with(5, "BANKA x"),
                   parse_error(5));
  piped.out.clear();
  piped.broken_pipe = true;
  piped.linux_only = true;
  cases.push_back(piped);
  // Standard output that cannot be written: the bank is made all the same,
  // and the run says what was lost.
  Case full = demo_success("output_to_a_full_disk", demo_cfg);
  full.out.clear();
  full.status = 1;
  full.err = "\nError: Could not write to standard output.\n\n";
  full.full_output = true;
  full.linux_only = true;
  cases.push_back(full);
  full = fails_at("failure_with_output_to_a_full_disk", 5, demo_with(5, "BANKA x"),
                  parse_error(5) + "\nError: Could not write to standard output.\n\n");
  full.out.clear();
  full.full_output = true;
  full.linux_only = true;
  cases.push_back(full);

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
  const std::vector<Node> demo_given = fixtures::demo_given();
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
  // A config file that never ends: its first word is refused once it is
  // longer than a bank name, not read on until memory runs out.
  Case zero_config = fails_at("config_file_that_never_ends", 1, "", parse_error(1));
  zero_config.given.back() = symlink_to("DEMO.cfg", "/dev/zero");
  zero_config.memory_limit_mb = 256;
  zero_config.linux_only = true;
  cases.push_back(zero_config);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fxbank, E2e, testing::ValuesIn(for_target(fxbank_cases())), case_name);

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

}  // namespace e2e
