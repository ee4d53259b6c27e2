/*
 * Checks how text is split into eight line slots and how a program name is taken from one line.
 * Each row of the case table goes through an in-memory reader into read_txt_lines, and the whole
 * result is compared with the wanted slots. A separate table feeds single lines straight to
 * program_name.
 */
#include "txtfile.h"

#include <gtest/gtest.h>

#include <string>

#include "string_reader.h"

namespace {

TxtLines read_lines(const std::string& text) {
  StringReader in(text);
  TxtLines lines;
  read_txt_lines(in, lines, false);
  return lines;
}

struct TxtCase {
  const char* what;
  std::string text;
  TxtLines want;
};

// Fills each slot the input has no line for, so a missing line and an empty one look the same. It
// must stay above txt_cases, whose initializers copy it.
const std::string nl = "\n";
const std::string long_line = std::string(5000, 'x') + ",tail";  // crosses the read buffer

// Text with a zero byte needs an explicit length, since a string built from a bare literal would
// stop at "a".
const TxtCase txt_cases[] = {
    {"eight lines",
     "1\n2\n3\n4\n5\n6\n7\n8\n",
     {"1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n"}},
    {"fewer lines", "a,x\nb,y\n", {"a,x\n", "b,y\n", nl, nl, nl, nl, nl, nl}},
    {"empty file", "", {nl, nl, nl, nl, nl, nl, nl, nl}},
    {"last line without its end", "a\nb", {"a\n", "b\n", nl, nl, nl, nl, nl, nl}},
    {"empty lines keep their places", "\n\nc\n", {nl, nl, "c\n", nl, nl, nl, nl, nl}},
    {"only the first eight lines",
     "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
     {"1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n"}},
    {"lines of 36, 37 and 40 characters stay whole",
     std::string(36, 'a') + "\n" + std::string(37, 'b') + "\n" + std::string(40, 'c') + "\nd\n",
     {std::string(36, 'a') + "\n", std::string(37, 'b') + "\n", std::string(40, 'c') + "\n", "d\n",
      nl, nl, nl, nl}},
    {"a very long line stays whole",
     "a\n" + long_line + "\nc\n",
     {"a\n", long_line + "\n", "c\n", nl, nl, nl, nl, nl}},
    {"carriage returns are kept", "a,x\r\nb\r\n", {"a,x\r\n", "b\r\n", nl, nl, nl, nl, nl, nl}},
    {"zero bytes are kept",
     std::string("a\0b\n", 4),
     {std::string("a\0b\n", 4), nl, nl, nl, nl, nl, nl, nl}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TxtCase's namespace.
void PrintTo(const TxtCase& c, std::ostream* os) { *os << c.what; }

class TxtRead : public testing::TestWithParam<TxtCase> {};

TEST_P(TxtRead, GivesTheFirstEightLinesWhole) {
  EXPECT_EQ(read_lines(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, TxtRead, testing::ValuesIn(txt_cases),
                         [](const testing::TestParamInfo<TxtCase>& info) {
                           // Test names allow no spaces, which rules out the what text; the index
                           // is also unique.
                           return "case" + std::to_string(info.index);
                         });

// Leading blanks are skipped, then a comma or whitespace ends the word: " \t Hall,x\n" gives
// "Hall", while a leading comma gives an empty name.
TEST(ProgramName, IsTheFirstWordUpToItsComma) {
  const std::pair<std::string, std::string> cases[] = {
      {"Reverb1,hall tail\n", "Reverb1"},
      {" \t Hall,x\n", "Hall"},
      {",starts with a comma\n", ""},
      {"NoComma and more\n", "NoComma"},
      {"Word\n", "Word"},
      {"A,b,c\n", "A"},
      {"Name\r\n", "Name"},
      {"\n", ""},
      {"  \t\n", ""},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(program_name(line), name) << line;
}

}  // namespace
