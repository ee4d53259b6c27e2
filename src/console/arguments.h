// What the operands of the console programs mean: the patterns that a
// Windows shell leaves to the program, the config file or bank that each
// operand names, and the slips that an operand shows.
#ifndef FXBANK_CONSOLE_ARGUMENTS_H_
#define FXBANK_CONSOLE_ARGUMENTS_H_

#include <string>
#include <vector>

// An operand once its pattern is expanded.
struct Operand {
  std::string text;        // as typed, or a match with the typed folder in front
  bool unmatched = false;  // text is a pattern that matched nothing
};

// The operands with each pattern expanded, in the order given: an operand
// whose last part (after its last folder separator) holds '*' or '?' is
// replaced by the names in its folder that match it, in the order of a
// listing. '*' matches any characters and '?' one; neither matches a dot
// at the start of a name. Letter case counts as the system's names count
// it. A pattern that matches nothing, or whose folder cannot be read, stays
// as it is, marked unmatched.
std::vector<Operand> expand_patterns(const std::vector<std::string>& operands);

// True if name matches the pattern as expand_patterns matches them;
// ignore_case folds A to Z.
bool matches_pattern(const std::string& pattern, const std::string& name, bool ignore_case);

// What an operand of fxbank asks for.
struct BuildArgument {
  enum Kind {
    build,            // build name from config, both in folder
    config_with_txt,  // an existing file NAME.cfg.txt: config is NAME.cfg
    not_a_config,     // an existing bank file or a folder, given whole
  };
  Kind kind = build;
  std::string folder;  // as typed, with its separator at the end; empty: here
  std::string name;
  std::string config;  // the config file's name in folder
};

// NAME, NAME.cfg and FOLDER/NAME.cfg name a config file NAME.cfg (in any
// letter case) and the bank NAME, in the working folder or in FOLDER, and
// so does FOLDER/NAME, as no bank name holds a separator. An existing
// NAME.cfg.txt, .bin or .txt file, or a folder given with a separator at
// its end, is a slip of its own.
BuildArgument build_argument(const std::string& operand);

// After the config file of a build could not be opened: what the operand
// shows. config_with_txt if the config's name with ".txt" added is there
// (then file is that file, as reached from here); not_a_config if the
// operand, without .cfg, names a folder; build for neither.
BuildArgument::Kind missing_config_slip(const std::string& operand, const BuildArgument& arg,
                                        std::string& file);

// What an operand of fxbank-list names: the bank name in folder (as typed,
// with its separator at the end; empty: here). A bank's name, its folder
// (with a separator at the end or not), and the bank's own NAME/NAME.bin
// or NAME/NAME.txt all name the bank NAME.
struct BankArgument {
  std::string folder;
  std::string name;
};
BankArgument bank_argument(const std::string& operand);

#endif  // FXBANK_CONSOLE_ARGUMENTS_H_
