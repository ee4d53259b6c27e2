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

}  // namespace
