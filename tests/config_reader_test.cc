#include "core/config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bank_format.h"
#include "core/text_rules.h"
#include "string_reader.h"
#include "sys/files.h"

namespace {

// What one read_entry call gives: its result, and the entry when it is ok
// or the number when it is illegal.
struct Read {
  ReadEntry result;
  std::string bank;
  std::uint32_t program;
};

Read ok(const std::string& bank, std::uint32_t program) { return {ReadEntry::ok, bank, program}; }
Read illegal(std::uint32_t program) { return {ReadEntry::illegal_number, "", program}; }
const Read parse_error{ReadEntry::cannot_parse, "", 0};

struct ConfigCase {
  const char* what;
  std::string text;
  std::vector<Read> reads;  // read in order; the reader stops at a failure
};

// Nine letters of Cyrillic (18 bytes), of CJK (27 bytes), and nine emoji
// (36 bytes): each nine characters.
const std::string cyrillic9 =
    "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE";
const std::string cjk9 =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE9\x9F\xB3\xE8\x89\xB2\xE9\x9F\xBF"
    "\xE9\x9F\xB3\xE6\xA5\xBD\xE9\x9F\xB3";
const std::string emoji9 = [] {
  std::string s;
  for (int i = 0; i < 9; ++i) s += "\xF0\x9F\x8E\xB9";
  return s;
}();

const ConfigCase config_cases[] = {
    {"one entry per line", "BANKA 3\nBANKB 1\n", {ok("BANKA", 3), ok("BANKB", 1), parse_error}},
    {"entries on one line, any whitespace",
     " BANKA\t3 BANKB\r\n\v\f1",
     {ok("BANKA", 3), ok("BANKB", 1), parse_error}},
    {"signs and leading zeros", "A +3 B 0008 C -0", {ok("A", 3), ok("B", 8), illegal(0)}},
    {"zero", "A 0", {illegal(0)}},
    {"nine", "A 9", {illegal(9)}},
    {"minus one", "A -1", {illegal(4294967295u)}},
    {"largest 32-bit value", "A 4294967295", {illegal(4294967295u)}},
    {"too large for 32 bits", "A 4294967296", {illegal(4294967295u)}},
    {"far too large", "A 99999999999999999999999999999", {illegal(4294967295u)}},
    {"too large after a minus", "A -4294967297", {illegal(4294967295u)}},
    {"all digits of a large magnitude count after a minus",
     "A -42949672950",
     {illegal(4294967295u)}},
    {"negation modulo 2^32", "A -4294967295", {ok("A", 1)}},
    {"a word for the number", "A x", {parse_error}},
    {"digits then letters", "A 3x B 1", {parse_error}},
    {"a sign alone", "A + 3", {parse_error}},
    {"two signs", "A --3", {parse_error}},
    {"the number missing", "A", {parse_error}},
    {"nothing at all", "", {parse_error}},
    {"whitespace only", " \n\t\r\n", {parse_error}},
    {"bank name of 9 bytes", "ABCDEFGHI 2", {ok("ABCDEFGHI", 2)}},
    {"bank word of 10 bytes", "ABCDEFGHIJ 2", {parse_error}},
    {"long bank word with a number in it", "ABCDEFGHI3 BANKB 1", {parse_error}},
    {"non-ASCII bytes in a name", "\xC3\xA9t\xC3\xA9 4", {ok("\xC3\xA9t\xC3\xA9", 4)}},
    // Nine characters, not nine bytes: Cyrillic takes two bytes each, CJK
    // three, a character outside the BMP four (nine of them the longest word).
    {"nine Cyrillic letters",
     cyrillic9 + " 1 " + cjk9 + " 2 " + emoji9 + " 3",
     {ok(cyrillic9, 1), ok(cjk9, 2), ok(emoji9, 3)}},
    {"ten Cyrillic letters", cyrillic9 + "\xD0\xB0 1", {parse_error}},
    {"ten characters outside the BMP", emoji9 + "\xF0\x9F\x98\x80 1", {parse_error}},
    {"a superscript device", "COM\xC2\xB9 1", {parse_error}},
    {"up a folder", "../A 1", {parse_error}},
    {"dot dot", ".. 1", {parse_error}},
    {"dot", ". 1", {parse_error}},
    {"a slash", "A/B 1", {parse_error}},
    {"a backslash", "A\\B 1", {parse_error}},
    {"a drive", "C:A 1", {parse_error}},
    {"a zero byte", std::string("A\0B 1", 5), {parse_error}},
    {"dots inside a name", "A..B 1", {ok("A..B", 1)}},
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.what; }

class ConfigRead : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigRead, GivesEachEntryInTurn) {
  const ConfigCase& c = GetParam();
  StringReader in(c.text);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    const Read& want = c.reads[i];
    Entry entry;
    const ReadEntry got = read_entry(in, entry);
    ASSERT_EQ(got, want.result);
    if (got == ReadEntry::ok) {
      EXPECT_EQ(entry.bank, want.bank);
    }
    if (got != ReadEntry::cannot_parse) {
      EXPECT_EQ(entry.program, want.program);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRead, testing::ValuesIn(config_cases),
                         [](const testing::TestParamInfo<ConfigCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

struct MarkCase {
  std::string text;
  std::string first_bank;  // empty: the first entry cannot be parsed
};

// A config saved as ANSI names the same bank as one saved as UTF-8 where
// bytes that are not UTF-8 are read in the ANSI code page; elsewhere its
// bytes are the name.
TEST(ConfigRead, ReadsAnAnsiNameAsItsCharacters) {
  StringReader in("Caf\xE9 1 \xC3\xA9 2");
  Entry entry;
  ASSERT_EQ(read_entry(in, entry), ReadEntry::ok);
  EXPECT_EQ(entry.bank, sys::reads_ansi ? "Caf\xC3\xA9" : "Caf\xE9");
  // ANSI bytes that form UTF-8 (cp1252's two letters C3 A9) are read as UTF-8.
  ASSERT_EQ(read_entry(in, entry), ReadEntry::ok);
  EXPECT_EQ(entry.bank, "\xC3\xA9");
}

TEST(ByteOrderMark, IsSkippedOnlyAtTheStart) {
  const MarkCase cases[] = {
      {"\xEF\xBB\xBF"
       "BANKA 1",
       "BANKA"},
      {"\xEF\xBB\xBF BANKA 1", "BANKA"},
      {"BANKA 1", "BANKA"},
      // A broken mark is kept, as part of the name, read as any name is.
      {"\xEF\xBB"
       "BANKA 1",
       sys::as_utf8("\xEF\xBB"
                    "BANKA")},
      {"\xEF"
       "BANKA 1",
       sys::as_utf8("\xEF"
                    "BANKA")},
      {" \xEF\xBB\xBF"
       "A 1",
       "\xEF\xBB\xBF"
       "A"},  // not at the start
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", ""},                   // a name, no number
      {std::string("\0BANKA 1", 8), ""},  // a zero byte first is kept, and refused
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.text);
    StringReader in(c.text);
    (void)read_text_start(in);
    Entry entry;
    const ReadEntry got = read_entry(in, entry);
    if (c.first_bank.empty()) {
      EXPECT_EQ(got, ReadEntry::cannot_parse);
    } else {
      ASSERT_EQ(got, ReadEntry::ok);
      EXPECT_EQ(entry.bank, c.first_bank);
    }
  }
}

TEST(ConfigRead, ReadsOnlyTheWordsOfAnEntry) {
  // What follows an entry stays unread for the next one.
  StringReader in("A 1 rest");
  Entry entry;
  ASSERT_EQ(read_entry(in, entry), ReadEntry::ok);
  std::string rest;
  (void)read_line(in, rest, any_length, false);
  EXPECT_EQ(rest, "rest\n");
}

TEST(ConfigRead, StopsAtABankWordLongerThanAName) {
  // A config that never ends, as a link to /dev/zero: its first word is
  // refused after max_bank_word bytes, within the first buffer read.
  for (const char c : {'\0', 'A'}) {
    EndlessReader in(c);
    Entry entry;
    EXPECT_EQ(read_entry(in, entry), ReadEntry::cannot_parse);
    EXPECT_LE(in.given(), 4096u);
    EXPECT_LE(entry.bank.size(), max_bank_word);
  }
}

TEST(ConfigRead, ReadsAHugeNumberWordInFull) {
  StringReader in("A " + std::string(100000, '9') + " B 2");
  Entry entry;
  EXPECT_EQ(read_entry(in, entry), ReadEntry::illegal_number);
  EXPECT_EQ(entry.program, 4294967295u);
  ASSERT_EQ(read_entry(in, entry), ReadEntry::ok);
  EXPECT_EQ(entry.bank, "B");
}

}  // namespace
