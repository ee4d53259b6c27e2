#include "core/name_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(BankName, OneRuleForEveryName) {
  const char* const allowed[] = {
      "BANKA", "A",    "ABCDEFGHI",         "A..B",    ".hidden", "-A",  "CONX", "COMA",
      "LPT10", "NULL", "\xC3\xA9t\xC3\xA9", "A-B_C+D", "a'b",     "COM",
  };
  for (const std::string name : allowed) {
    EXPECT_TRUE(valid_bank_name(name)) << name;
    EXPECT_EQ(name_fault(name, NameUse::any_bank).kind, NameFault::none) << name;
  }
}

// Each refused name and its first fault, for any bank: the reason that its
// text gives.
TEST(BankName, EachRefusalHasItsFault) {
  struct Refused {
    std::string name;
    NameFault::Kind kind;
    char character;
  };
  const Refused refused[] = {
      {".", NameFault::this_folder, 0},
      {"..", NameFault::folder_above, 0},
      {"...", NameFault::ends_in_dot, 0},
      {"A.", NameFault::ends_in_dot, 0},
      {"A ", NameFault::ends_in_space, 0},
      {"A B ", NameFault::ends_in_space, 0},
      {"A B.", NameFault::ends_in_dot, 0},
      {"Mix 2", NameFault::space, 0},
      {" A", NameFault::space, 0},
      {"A B C", NameFault::space, 0},
      {"../A", NameFault::windows_character, '/'},
      {"A/B", NameFault::windows_character, '/'},
      {"A\\B", NameFault::windows_character, '\\'},
      {"C:A", NameFault::windows_character, ':'},
      {"A<B", NameFault::windows_character, '<'},
      {"A>B", NameFault::windows_character, '>'},
      {"A\"B", NameFault::windows_character, '"'},
      {"A|B", NameFault::windows_character, '|'},
      {"A?B", NameFault::windows_character, '?'},
      {"A*B", NameFault::windows_character, '*'},
      {"A *.", NameFault::windows_character, '*'},  // the first fault by place
      {"CON:", NameFault::windows_character, ':'},
      {"A\tB", NameFault::control_character, 0},  // whitespace, and a control
      {"A\nB", NameFault::control_character, 0},
      {"A\033B", NameFault::control_character, 0},
      {"A\x7f", NameFault::control_character, 0},
      {std::string("A\0B", 3), NameFault::control_character, 0},
      {"\x1b:", NameFault::control_character, 0},
      {"A\xC2\x85", NameFault::control_character, 0},
      {"\xC2\x9B[2J", NameFault::control_character, 0},
      {"CON", NameFault::device, 0},
      {"con", NameFault::device, 0},
      {"Prn", NameFault::device, 0},
      {"AUX", NameFault::device, 0},
      {"NUL", NameFault::device, 0},
      {"COM0", NameFault::device, 0},
      {"com9", NameFault::device, 0},
      {"LPT1", NameFault::device, 0},
      {"lpt0", NameFault::device, 0},
      {"CON.X", NameFault::device, 0},
      {"nul.txt", NameFault::device, 0},
      {"COM1.a.b", NameFault::device, 0},
      {"CON ", NameFault::ends_in_space, 0},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    for (const NameUse use : {NameUse::any_bank, NameUse::new_bank}) {
      const NameFault f = name_fault(r.name, use);
      EXPECT_EQ(f.kind, r.kind);
      EXPECT_EQ(f.character, r.character);
    }
    EXPECT_FALSE(valid_bank_name(r.name));
    EXPECT_FALSE(fit_for_a_new_bank(r.name));
    EXPECT_EQ(bank_name_fault(r.name).kind, r.kind);
  }
}

TEST(BankName, DevicesAlsoWithSuperscriptDigits) {
  // The wide calls take COM and LPT with a superscript 1, 2 or 3 as devices.
  for (const std::string name :
       {"COM\xC2\xB9", "lpt\xC2\xB2", "Com\xC2\xB3.x", "LPT\xC2\xB9.a.b"}) {
    EXPECT_EQ(name_fault(name, NameUse::any_bank).kind, NameFault::device) << name;
  }
  // Other superscripts, and a superscript with more after it, are names.
  for (const std::string name : {"COM\xE2\x81\xB4", "COM\xC2\xB9X", "CO\xC2\xB9", "AUX\xC2\xB9"}) {
    EXPECT_EQ(name_fault(name, NameUse::any_bank).kind, NameFault::none) << name;
  }
}

TEST(BankName, AnyLetterOfUnicodeButNoControl) {
  for (const std::string name : {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xE6\x97\xA5\xE6\x9C\xAC",
                                 "\xF0\x9F\x8E\xB9", "Caf\xC3\xA9", "\xC2\xA0x"}) {
    EXPECT_TRUE(valid_bank_name(name)) << name;
  }
  // C1 controls in UTF-8, and the U+8868 whose Shift-JIS bytes end in 0x5C
  // is no backslash once it is UTF-8.
  EXPECT_EQ(name_fault("A\xC2\x85", NameUse::any_bank).kind, NameFault::control_character);
  EXPECT_EQ(name_fault("\xC2\x9B[2J", NameUse::any_bank).kind, NameFault::control_character);
  EXPECT_TRUE(valid_bank_name("\xE8\xA1\xA8"));
}

TEST(BankName, CountsCharacters) {
  const std::string cyrillic = "\xD0\x96";       // two bytes
  const std::string cjk = "\xE9\x9F\xB3";        // three bytes
  const std::string emoji = "\xF0\x9F\x8E\xB9";  // four bytes
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  for (const std::string& c : {std::string("A"), cyrillic, cjk, emoji}) {
    EXPECT_FALSE(too_long_for_a_bank(times(c, 9))) << c;
    EXPECT_TRUE(valid_bank_name(times(c, 9))) << c;
    EXPECT_TRUE(too_long_for_a_bank(times(c, 10))) << c;
    EXPECT_FALSE(valid_bank_name(times(c, 10))) << c;
  }
  // Bytes that are not UTF-8 count one each.
  EXPECT_FALSE(too_long_for_a_bank(times("\xE9", 9)));
  EXPECT_TRUE(too_long_for_a_bank(times("\xE9", 10)));
  // Five letters and a stray byte: 11 bytes that are not UTF-8.
  EXPECT_TRUE(too_long_for_a_bank(times(cyrillic, 5) + "\xE9"));
}

TEST(BankName, NewBanksDoNotBeginWithADash) {
  EXPECT_TRUE(fit_for_a_new_bank("A-B"));
  EXPECT_TRUE(fit_for_a_new_bank(""));  // refused as empty, by the build
  EXPECT_FALSE(fit_for_a_new_bank("-A"));
  EXPECT_FALSE(fit_for_a_new_bank("--help"));
  EXPECT_EQ(name_fault("-A", NameUse::new_bank).kind, NameFault::leading_dash);
  EXPECT_EQ(name_fault("-A", NameUse::any_bank).kind, NameFault::none);
  // A fault of the rule for any bank comes first.
  EXPECT_EQ(name_fault("-A.", NameUse::new_bank).kind, NameFault::ends_in_dot);
  EXPECT_EQ(name_fault("-CON", NameUse::new_bank).kind, NameFault::leading_dash);
}

TEST(BankName, LengthOfPlainNamesAndTheEmptyName) {
  EXPECT_FALSE(too_long_for_a_bank("ABCDEFGHI"));
  EXPECT_TRUE(too_long_for_a_bank("ABCDEFGHIJ"));
  EXPECT_FALSE(valid_bank_name(""));
  // the empty new name is the run's own case
  EXPECT_EQ(name_fault("", NameUse::any_bank).kind, NameFault::none);
  // As any bank's name: empty, then too long, before the rule.
  EXPECT_EQ(bank_name_fault("").kind, NameFault::empty);
  EXPECT_EQ(bank_name_fault("ABCDEFGHIJ").kind, NameFault::too_long);
  // A name too long that the rule refuses as well is refused for its length.
  for (const std::string name : {"ABCDEFGH:IJ", "ABCDEFGH J", "ABCDEFGHI*", "A*B C D E ."})
    EXPECT_EQ(bank_name_fault(name).kind, NameFault::too_long) << name;
  EXPECT_EQ(bank_name_fault("-A").kind, NameFault::none);
}

TEST(ListedBefore, LetterCaseOfAToZIgnoredOtherwiseCodePoints) {
  // In order: A to Z folded, so '_' (0x5F) comes before every letter; other
  // letters by code point, so no case is folded there; U+FF21 before
  // U+1F3B9, which UTF-16's order would put the other way round; names
  // that differ only in case by their bytes.
  const std::vector<std::string> order = {"_x",
                                          "ABC",
                                          "abc",
                                          "abd",
                                          "B",
                                          "b2",
                                          "Z",
                                          "\xC3\x84",
                                          "\xC3\xA4",
                                          "\xD0\x96",
                                          "\xD0\xB6",
                                          "\xEF\xBC\xA1",
                                          "\xF0\x9F\x8E\xB9"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = 0; j < order.size(); ++j) {
      EXPECT_EQ(listed_before(order[i], order[j]), i < j) << order[i] << " / " << order[j];
    }
  }
  std::vector<std::string> names = {"mods", "MODS", "Mods", "moda"};
  std::sort(names.begin(), names.end(), listed_before);
  EXPECT_EQ(names, (std::vector<std::string>{"moda", "MODS", "Mods", "mods"}));
}

// sort_for_listing gives listed_before's order from any order, also for
// names alike in their first eight bytes, which only the rest tells apart.
TEST(SortForListing, TheOrderOfListedBefore) {
  const std::vector<std::string> order = {"_x",        "ABC",          "abc",
                                          "B",         "b2",           "longnam",
                                          "LONGNAME",  "longname",     "longnameA",
                                          "LONGNAMEb", "longnameb",    "Z",
                                          "\xC3\x84",  "\xEF\xBC\xA1", "\xF0\x9F\x8E\xB9"};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_TRUE(listed_before(order[i], order[i + 1])) << order[i] << " / " << order[i + 1];
  }
  std::vector<std::string> reversed(order.rbegin(), order.rend());
  for (std::size_t turn = 0; turn < order.size(); ++turn) {
    std::vector<std::string> names = reversed;
    std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(turn), names.end());
    sort_for_listing(names);
    EXPECT_EQ(names, order) << turn;
  }
}

}  // namespace
