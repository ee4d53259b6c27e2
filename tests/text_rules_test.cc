#include "core/text_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, WellFormedOnly) {
  const std::string good[] = {
      "",
      "plain",
      "\xC3\xA9",              // U+00E9
      "\xD0\x98\xD0\xB2",      // Cyrillic
      "\xE6\x97\xA5",          // U+65E5
      "\xEF\xBF\xBD",          // U+FFFD
      "\xF0\x9F\x8E\xB9",      // U+1F3B9, outside the BMP
      "\xF4\x8F\xBF\xBF",      // U+10FFFF, the last
      std::string("a\0b", 3),  // a zero byte is one character
      "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80",  // range ends
  };
  for (const std::string& s : good) EXPECT_TRUE(is_utf8(s)) << s;
  const std::string bad[] = {
      "Caf\xE9",           // cp1252
      "\x80",              // a stray continuation byte
      "\xC3",              // cut short
      "\xC3\xA9\xC3",      // cut short at the end
      "\xE6\x97",          // cut short
      "\xC0\xAF",          // overlong '/'
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong
      "\xF0\x8F\xBF\xBF",  // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xED\xBF\xBF",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",  // past U+10FFFF
      "\xFF",              // never in UTF-8
      "\xC3\x41",          // continuation missing
      "\x95\x5C",          // Shift-JIS
  };
  for (const std::string& s : bad) EXPECT_FALSE(is_utf8(s)) << s;
}

TEST(Characters, CodePointsOfUtf8ElseBytes) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"ABCDEFGHI", 9},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 4},  // 8 bytes
      {"\xE6\x97\xA5\xE6\x9C\xAC", 2},          // 6 bytes
      {"\xF0\x9F\x8E\xB9x", 2},                 // 5 bytes
      {"Caf\xE9", 4},                           // not UTF-8: bytes
      {"\xD0\x98\xD0\xB2\xE9", 5},              // not UTF-8 as a whole: bytes
  };
  for (const auto& [s, n] : cases) EXPECT_EQ(characters(s), n) << s;
}

TEST(Padded, ToCharactersNotBytes) {
  EXPECT_EQ(padded("MODS", 9), "MODS     ");
  EXPECT_EQ(padded("", 3), "   ");
  EXPECT_EQ(padded("ABCDEFGHI", 9), "ABCDEFGHI");
  EXPECT_EQ(padded("ABCDEFGHIJ", 9), "ABCDEFGHIJ");
  EXPECT_EQ(padded("\xD0\x98\xD0\xB2", 9), "\xD0\x98\xD0\xB2       ");  // two letters, seven spaces
  EXPECT_EQ(padded("\xF0\x9F\x8E\xB9", 3), "\xF0\x9F\x8E\xB9  ");
  EXPECT_EQ(padded("Caf\xE9", 6), "Caf\xE9  ");
}

// Only A to Z fold: no byte beside them whose bit 0x20 differs ('@' and
// '`', '[' and '{'), and no letter outside ASCII.
TEST(AsciiCase, OnlyAToZFold) {
  const std::pair<std::string, std::string> same[] = {
      {"", ""}, {"AZaz", "azAZ"}, {".CFG", ".cfg"}, {"Content-Type", "content-type"}};
  for (const auto& [a, b] : same) EXPECT_TRUE(equal_ignoring_ascii_case(a, b)) << a << " " << b;
  const std::pair<std::string, std::string> other[] = {
      {"@", "`"},       {"[", "{"},      {"]", "}"}, {"^", "~"}, {"\xC3\x89", "\xC3\xA9"},  // É, é
      {"\xC9", "\xE9"}, {"cfg", ".cfg"}, {"A", "AA"}};
  for (const auto& [a, b] : other) EXPECT_FALSE(equal_ignoring_ascii_case(a, b)) << a << " " << b;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool letter = c >= 'A' && c <= 'Z';
    EXPECT_EQ(ascii_lower(ch), letter ? static_cast<char>(c + 32) : ch) << c;
  }
}

// A C0 control, DEL, and a C1 control in UTF-8, one character of two
// bytes; no other byte, nor C2 without what makes it a control.
TEST(ControlLength, C0DelAndC1) {
  const std::pair<std::string, std::size_t> cases[] = {
      {std::string(1, '\0'), 1}, {"\x1f", 1},      {"\x7f", 1},     {"\x1b[2J", 1}, {"\xC2\x80", 2},
      {"\xC2\x9F", 2},           {"\xC2\x85x", 2}, {" ", 0},        {"~", 0},       {"\xC2\xA0", 0},
      {"\xC2\x7F", 0},           {"\xC2", 0},      {"\xC3\x80", 0}, {"\x80", 0},    {"\x9B", 0},
      {"\xE2\x80\x8B", 0},
  };
  for (const auto& [s, n] : cases) EXPECT_EQ(control_length(s, 0), n) << s;
  // A C2 at the end has no second byte.
  EXPECT_EQ(control_length("A\xC2", 1), 0u);
  EXPECT_EQ(control_length("A\xC2\x9B", 1), 2u);
}

}  // namespace
