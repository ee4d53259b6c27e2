/*
 * Checks which bank names are accepted: the characters and device names refused, the extra rule
 * for new banks, and the length limit in bytes.
 */
#include "bankname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BankName, OneRuleForEveryName) {
  // These stay within nine bytes, since valid_bank_name also refuses longer names. A device name
  // with more letters or digits, such as LPT10, is an ordinary name.
  const char* const allowed[] = {
      "BANKA", "A",    "ABCDEFGHI",         "A..B",    ".hidden", "-A",  "CONX", "COMA",
      "LPT10", "NULL", "\xC3\xA9t\xC3\xA9", "A-B_C+D", "a'b",     "COM",
  };
  for (const std::string name : allowed) {
    EXPECT_TRUE(allowed_bank_name(name)) << name;
    EXPECT_TRUE(valid_bank_name(name)) << name;
  }
  // Device names are refused in either case and with an extension. The zero byte name passes its
  // length, 3, or it would be just "A".
  const std::string refused[] = {
      ".",     "..",   "A.",    "A ",     "../A",    "A/B",
      "A\\B",  "C:A",  "A<B",   "A>B",    "A\"B",    "A|B",
      "A?B",   "A*B",  "A\tB",  "A\033B", "A\x7f",   std::string("A\0B", 3),
      "CON",   "con",  "Prn",   "AUX",    "NUL",     "COM0",
      "com9",  "LPT1", "lpt0",  "CON.X",  "nul.txt", "COM1.a.b",
      "Mix 2", " A",   "A B C",
  };
  for (const std::string& name : refused) {
    EXPECT_FALSE(allowed_bank_name(name)) << name;
    EXPECT_FALSE(valid_bank_name(name)) << name;
  }
}

TEST(BankName, NewBanksDoNotBeginWithADash) {
  EXPECT_TRUE(fit_for_a_new_bank("A-B"));
  EXPECT_TRUE(fit_for_a_new_bank(""));  // refused as empty, by the build
  EXPECT_FALSE(fit_for_a_new_bank("-A"));
  EXPECT_FALSE(fit_for_a_new_bank("--help"));
  EXPECT_FALSE(fit_for_a_new_bank("A B"));
  EXPECT_FALSE(fit_for_a_new_bank("CON"));
}

TEST(BankName, CountsBytes) {
  EXPECT_FALSE(too_long_for_a_bank("ABCDEFGHI"));
  EXPECT_TRUE(too_long_for_a_bank("ABCDEFGHIJ"));
  // Two bytes a letter make 10, one over the limit of nine.
  EXPECT_TRUE(too_long_for_a_bank("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));  // 5 letters
  EXPECT_FALSE(valid_bank_name(""));
  EXPECT_TRUE(allowed_bank_name(""));  // the empty new name is the run's own case
  EXPECT_FALSE(valid_bank_name("ABCDEFGHIJ"));
}

}  // namespace
