#include "console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Shown, ControlCharactersBecomeQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hall1", "Hall1"},
      {"", ""},
      {"\x1b]0;title\x07\x1b[2J", "?]0;title??[2J"},
      {std::string("A\0B", 3), "A?B"},
      {"tab\there\r\n", "tab?here??"},
      {"del\x7f", "del?"},
      {"c1\xC2\x80 \xC2\x9B[2J", "c1? ?[2J"},  // C1 controls in UTF-8: one '?' each
      {"\xC2\xA0\xC2\xA9 \xC3\xA9", "\xC2\xA0\xC2\xA9 \xC3\xA9"},  // other letters stay
      {"end\xC2", "end\xC2"},                                      // half a pair stays
      {"\x9B", "\x9B"},  // a lone byte of 0x80 or more stays
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(shown(name), want) << name;
}

TEST(KeepsWindowOpen, OnlyInAWindowOfItsOwn) {
  EXPECT_TRUE(keeps_window_open(1, true));    // started from Explorer
  EXPECT_FALSE(keeps_window_open(2, true));   // from cmd or PowerShell
  EXPECT_FALSE(keeps_window_open(3, true));   // from a batch file in cmd
  EXPECT_FALSE(keeps_window_open(1, false));  // its output in a file or a pipe
  EXPECT_FALSE(keeps_window_open(0, false));  // no console at all, or not Windows
}

}  // namespace
