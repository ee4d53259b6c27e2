/*
 * Pins down how the words of a command line turn into work: wildcard patterns against file names,
 * operands split into folder, name and config, and a whole argv sorted into options and operands.
 * Most tests walk a table of cases or words and stream the input into the expectation, so a
 * failure names its row and the remaining rows still run. The tests share no state, and each
 * builds its own input.
 */
#include "console/arguments.h"

#include <gtest/gtest.h>

#include <string>

#include "console/command_line.h"

namespace {

// Reaching the end of the pattern with letters left over counts as a mismatch too. For "*a*b" on
// "abab" the 'b' first matches at the second letter, "ab" remains, so the last '*' grows to "ba"
// and 'b' matches the final letter.
TEST(Pattern, MatchesAsTheShellsDo) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignore_case;
    bool matches;
  };
  const Case cases[] = {
      {"*.cfg", "MIX.cfg", false, true},
      {"*.cfg", "MIX.cfg.txt", false, false},
      {"*.cfg", "MIX.CFG", false, false},
      {"*.cfg", "MIX.CFG", true, true},
      {"*.cfg", ".cfg", false, false},  // a dot at the start is matched only by a dot
      {".*", ".cfg", false, true},
      {"?IX.cfg", "MIX.cfg", false, true},
      {"?IX.cfg", "IX.cfg", false, false},
      {"?t\xC3\xA9.cfg", "\xC3\xA9t\xC3\xA9.cfg", false, true},  // '?' is one letter, not one byte
      // After a mismatch '*' takes one more letter, not one more byte: the
      // byte after it never matches the second byte of é or the last of 中.
      {"*\xA9", "\xC3\xA9", false, false},
      {"*\xA9.cfg", "t\xC3\xA9.cfg", false, false},
      {"*\xAD", "\xE4\xB8\xAD", false, false},
      {"*\xC3\xA9", "\xE4\xB8\xAD\xC3\xA9", false, true},
      {"*a*b*", "xaxxbx", false, true},
      {"*a*b", "abab", false, true},  // the last '*' takes more on a mismatch
      {"*a*b", "abba", false, false},
      {"*", "", false, true},
      {"A*", "A", false, true},
      {"*?", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.name, c.ignore_case), c.matches)
        << c.pattern << " " << c.name;
  }
}

// The folder keeps its final slash, so folder + config is a usable path: "banks/" + "MIX.cfg". The
// ending is recognised in either letter case on every platform, but config keeps the spelling that
// was typed.
TEST(BuildArgument, NameConfigAndFolder) {
  struct Case {
    std::string operand, folder, name, config;
  };
  const Case cases[] = {
      {"MIX", "", "MIX", "MIX.cfg"},
      {"MIX.cfg", "", "MIX", "MIX.cfg"},
      {"MIX.CFG", "", "MIX", "MIX.CFG"},
      {"banks/MIX", "banks/", "MIX", "MIX.cfg"},
      {"banks/MIX.cfg", "banks/", "MIX", "MIX.cfg"},
      {"../MIX", "../", "MIX", "MIX.cfg"},
      {"nowhere/", "nowhere/", "", ".cfg"},  // no folder there: no slip
      {".cfg", "", "", ".cfg"},
  };
  for (const Case& c : cases) {
    const BuildArgument arg = build_argument(c.operand);
    EXPECT_EQ(arg.kind, BuildArgument::build) << c.operand;
    EXPECT_EQ(arg.folder, c.folder) << c.operand;
    EXPECT_EQ(arg.name, c.name) << c.operand;
    EXPECT_EQ(arg.config, c.config) << c.operand;
  }
}

// Slashes at the end are dropped first, except that "/" stays a folder. A .bin or .txt file named
// like the folder it lies in then stands for that folder's bank, so "banks/ROOMS/ROOMS.txt" gives
// "banks/" and "ROOMS". Any other file keeps its ending in the name.
TEST(BankArgument, NameFolderOrFile) {
  struct Case {
    std::string operand, folder, name;
  };
  const Case cases[] = {
      {"ROOMS", "", "ROOMS"},
      {"ROOMS/", "", "ROOMS"},
      {"ROOMS//", "", "ROOMS"},
      {"banks/ROOMS", "banks/", "ROOMS"},
      {"ROOMS/ROOMS.bin", "", "ROOMS"},
      {"banks/ROOMS/ROOMS.txt", "banks/", "ROOMS"},
      {"ROOMS/MODS.bin", "ROOMS/", "MODS.bin"},  // not the file of its folder's bank
      {"ROOMS.bin", "", "ROOMS.bin"},
      {"/", "/", ""},
  };
  for (const Case& c : cases) {
    const BankArgument arg = bank_argument(c.operand);
    EXPECT_EQ(arg.folder, c.folder) << c.operand;
    EXPECT_EQ(arg.name, c.name) << c.operand;
  }
  // A file of another letter case is the bank's own only where names
  // ignore letter case.
  for (const std::string file : {"rooms.bin", "Rooms.TXT"}) {
    // The loop variable is a std::string because two string literals could not be joined with +.
    const BankArgument arg = bank_argument("ROOMS/" + file);
#ifdef _WIN32
    EXPECT_EQ(arg.folder, "") << file;
    EXPECT_EQ(arg.name, "ROOMS") << file;
#else
    EXPECT_EQ(arg.folder, "ROOMS/") << file;
    EXPECT_EQ(arg.name, file);
#endif
  }
}

TEST(CommandLine, OptionsOperandsAndTheDoubleDash) {
  const auto read = [](std::initializer_list<const char*> args) {
    // The first word is the program's own name, which must not show up among the operands.
    std::vector<std::string> argv = {"fxbank"};
    argv.insert(argv.end(), args.begin(), args.end());
    return read_command_line(argv);
  };
  EXPECT_EQ(read({}).ask, CommandLine::run);
  EXPECT_EQ(read({"A", "--help"}).ask, CommandLine::help);
  EXPECT_EQ(read({"-h"}).ask, CommandLine::help);
  // Reading stops at the first word that settles the outcome: here --version comes before the
  // unknown -x, while below -x comes before --help and wins.
  EXPECT_EQ(read({"--version", "-x"}).ask, CommandLine::version);
  const CommandLine bad = read({"A", "-x", "--help"});
  EXPECT_EQ(bad.ask, CommandLine::bad_option);
  EXPECT_EQ(bad.bad, "-x");
  // Only the first "--" is dropped; a later one is an operand like any other word.
  const CommandLine after = read({"A", "--", "--help", "-", "--"});
  EXPECT_EQ(after.ask, CommandLine::run);
  EXPECT_EQ(after.operands, (std::vector<std::string>{"A", "--help", "-", "--"}));
  EXPECT_EQ(read({"-"}).operands, std::vector<std::string>{"-"});
}

// A program's own options: switches, and values in either form, in order.
TEST(CommandLine, TheProgramsOwnOptions) {
  // The flag tells whether the option takes a value.
  const std::vector<ProgramOption> own = {{"--quiet", false}, {"--port", true}};
  const auto read = [&own](std::initializer_list<const char*> args) {
    std::vector<std::string> argv = {"fxbank-studio"};
    argv.insert(argv.end(), args.begin(), args.end());
    return read_command_line(argv, own);
  };
  using Given = std::vector<std::pair<std::string, std::string>>;
  // "--port" takes the next word whatever it looks like, even "-1". The joined form splits at the
  // first '=', so "--port=8=9" gives "8=9" and "--port=" an empty value. Repeats are all kept, in
  // order.
  const CommandLine all =
      read({"A", "--port", "-1", "--quiet", "--port=", "--port=8=9", "--", "--port"});
  EXPECT_EQ(all.ask, CommandLine::run);
  EXPECT_EQ(all.options,
            (Given{{"--port", "-1"}, {"--quiet", ""}, {"--port", ""}, {"--port", "8=9"}}));
  EXPECT_EQ(all.operands, (std::vector<std::string>{"A", "--port"}));
  const CommandLine missing = read({"A", "--port"});
  EXPECT_EQ(missing.ask, CommandLine::missing_value);
  EXPECT_EQ(missing.bad, "--port");
  EXPECT_EQ(read({"--port", "--help"}).ask, CommandLine::run);  // --help is the value
  EXPECT_EQ(read({"--help", "--port"}).ask, CommandLine::help);
  // A switch refuses a value, and names must match in full, neither shortened nor lengthened. The
  // word is reported whole, as typed.
  for (const char* bad : {"--quiet=yes", "--por", "--ports", "-p"}) {
    const CommandLine line = read({bad, "--version"});
    EXPECT_EQ(line.ask, CommandLine::bad_option) << bad;
    EXPECT_EQ(line.bad, bad);
  }
  // Without a list of its own options passed in, a program does not know --port.
  EXPECT_EQ(read_command_line({"fxbank", "--port", "1"}).ask, CommandLine::bad_option);
}

}  // namespace
