#include "core/txt_file.h"

#include <gtest/gtest.h>

#include <string>

#include "string_reader.h"

namespace {

struct TxtCase {
  const char* what;
  std::string text;
  TxtLines want;  // the lines read, when all of them could be read
  TxtRead::Result result = TxtRead::ok;
  unsigned line = 0;  // the line that is too long
  bool fold_crlf = false;
  unsigned count = programs_per_bank;  // how many lines are read
};

const std::string nl = "\n";
const std::string longest = std::string(max_line - 5, 'x') + ",tail";  // crosses the read buffer
const std::string bom = "\xEF\xBB\xBF";
const TxtLines none;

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
    {"the longest line stays whole",
     "a\n" + longest + "\nc\n",
     {"a\n", longest + "\n", "c\n", nl, nl, nl, nl, nl}},
    {"carriage returns are kept", "a,x\r\nb\r\n", {"a,x\r\n", "b\r\n", nl, nl, nl, nl, nl, nl}},
    {"zero bytes are kept",
     std::string("a\0b\n", 4),
     {std::string("a\0b\n", 4), nl, nl, nl, nl, nl, nl, nl}},
    {"Ctrl-Z is an ordinary byte", "a\x1a\nb\n", {"a\x1a\n", "b\n", nl, nl, nl, nl, nl, nl}},

    // CR LF folded, as on Windows: only a CR right before a newline goes.
    {"CR LF folded",
     "a\r\nb\r\r\nc\rd\ne\r",
     {"a\n", "b\r\n", "c\rd\n", "e\r\n", nl, nl, nl, nl},
     TxtRead::ok,
     0,
     true},

    // The bound, counted as the reader holds the line.
    {"one byte too long", "a\n" + longest + "y\n", none, TxtRead::too_long, 2},
    {"too long without a line end", longest + "y", none, TxtRead::too_long, 1},
    // A CR right before the line end does not count, kept or folded, so that
    // a line that Windows takes is taken on Linux too; one anywhere else does.
    {"a kept CR before the line end does not count",
     longest + "\r\n" + longest + "\r\n",
     {longest + "\r\n", longest + "\r\n", nl, nl, nl, nl, nl, nl}},
    {"a CR elsewhere counts", longest + "\rx\n", none, TxtRead::too_long, 1},
    {"a CR at the end of the data counts", longest + "\r", none, TxtRead::too_long, 1},
    {"one byte too long before a CR LF", longest + "y\r\n", none, TxtRead::too_long, 1},
    {"a folded CR does not count",
     longest + "\r\n",
     {longest + "\n", nl, nl, nl, nl, nl, nl, nl},
     TxtRead::ok,
     0,
     true},
    {"a long line after the last one read is not read",
     "a\nb\n" + std::string(100000, 'z') + "\n",
     {"a\n", "b\n", "", "", "", "", "", ""},
     TxtRead::ok,
     0,
     false,
     2},
    {"a long line within those read", "a\nb\n" + std::string(100000, 'z') + "\n", none,
     TxtRead::too_long, 3, false, 3},

    // Byte-order marks.
    {"UTF-8 mark skipped", bom + "A,x\nB\n", {"A,x\n", "B\n", nl, nl, nl, nl, nl, nl}},
    {"UTF-8 mark only at the start",
     "A\n" + bom + "B\n",
     {"A\n", bom + "B\n", nl, nl, nl, nl, nl, nl}},
    {"UTF-16 little-endian",
     std::string("\xFF\xFE"
                 "A\0,\0",
                 6),
     none, TxtRead::utf16},
    {"UTF-16 big-endian", std::string("\xFE\xFF\0A", 4), none, TxtRead::utf16},
    {"half a UTF-16 mark",
     "\xFF"
     "A\n",
     {"\xFF"
      "A\n",
      nl, nl, nl, nl, nl, nl, nl}},
};

void PrintTo(const TxtCase& c, std::ostream* os) { *os << c.what; }

class TxtLinesRead : public testing::TestWithParam<TxtCase> {};

TEST_P(TxtLinesRead, GivesTheLinesWholeOrSaysWhy) {
  const TxtCase& c = GetParam();
  // Read a few bytes at a time too, so that lines and marks cross buffer ends.
  for (const std::size_t chunk : {static_cast<std::size_t>(-1), std::size_t{3}}) {
    SCOPED_TRACE(chunk);
    StringReader in(c.text, chunk);
    TxtLines lines;
    const TxtRead got = read_txt_lines(in, lines, c.count, c.fold_crlf);
    ASSERT_EQ(got.result, c.result);
    EXPECT_EQ(got.line, c.line);
    if (c.result == TxtRead::ok) {
      EXPECT_EQ(lines, c.want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TxtLinesRead, testing::ValuesIn(txt_cases),
                         [](const testing::TestParamInfo<TxtCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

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
