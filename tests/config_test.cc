/*
 * Feeds short config texts to read_entry and checks the bank name and program number it gives,
 * call after call on one reader. A table of cases drives one parameterised test, in which each
 * read starts where the one before it stopped. Separate tests cover a byte order mark, which
 * read_text_start has to take off before the first read_entry, how much text an entry uses up, and
 * words that are huge or never end.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank.h"
#include "string_reader.h"
#include "text.h"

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
// Data that has run out gives this result too, so a case that ends with it also shows that no
// further entry was found. Its bank and number are not compared.
const Read parse_error{ReadEntry::cannot_parse, "", 0};

struct ConfigCase {
  const char* what;
  std::string text;
  std::vector<Read> reads;  // read in order; the reader stops at a failure
};

// Programs 1 to 8 are legal. A minus negates modulo 2^32, so -4294967295 becomes 1 and is
// accepted. A magnitude over 32 bits gives 4294967295 whatever its sign: wrapping -42949672950
// would give 10 instead, and negating the capped value would give a legal 1. The zero byte case
// passes its length, 5, because a string built from the bare literal would end at that byte.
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
    {"up a folder", "../A 1", {parse_error}},
    {"dot dot", ".. 1", {parse_error}},
    {"dot", ". 1", {parse_error}},
    {"a slash", "A/B 1", {parse_error}},
    {"a backslash", "A\\B 1", {parse_error}},
    {"a drive", "C:A 1", {parse_error}},
    {"a zero byte", std::string("A\0B 1", 5), {parse_error}},
    {"dots inside a name", "A..B 1", {ok("A..B", 1)}},
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of ConfigCase;
// a failure then prints the description.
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
    // An assertion that ends the test, since after a wrong result the reader's position means
    // nothing for the later reads.
    ASSERT_EQ(got, want.result);
    if (got == ReadEntry::ok) {
      EXPECT_EQ(entry.bank, want.bank);
    }
    // An illegal number is still reported to the caller, so it is compared as well as a legal one.
    if (got != ReadEntry::cannot_parse) {
      EXPECT_EQ(entry.program, want.program);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRead, testing::ValuesIn(config_cases),
                         [](const testing::TestParamInfo<ConfigCase>& info) {
                           // Test names cannot hold the spaces and punctuation of the
                           // descriptions, so the index is used.
                           return "case" + std::to_string(info.index);
                         });

struct MarkCase {
  std::string text;
  std::string first_bank;  // empty: the first entry cannot be parsed
};

// Only a whole EF BB BF as the very first bytes is dropped. After a space the same three bytes
// belong to the bank name, and so do the first one or two of them alone.
TEST(ByteOrderMark, IsSkippedOnlyAtTheStart) {
  const MarkCase cases[] = {
      {"\xEF\xBB\xBF"
       "BANKA 1",
       "BANKA"},
      {"\xEF\xBB\xBF BANKA 1", "BANKA"},
      {"BANKA 1", "BANKA"},
      {"\xEF\xBB"
       "BANKA 1",
       "\xEF\xBB"
       "BANKA"},  // broken mark: kept
      {"\xEF"
       "BANKA 1",
       "\xEF"
       "BANKA"},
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
  // The space after the 1 is gone, so read_entry takes the one whitespace byte that ends the
  // number. The newline is added by read_line, as the text has none.
  EXPECT_EQ(rest, "rest\n");
}

TEST(ConfigRead, StopsAtABankWordLongerThanAName) {
  // A config that never ends, as a link to /dev/zero: its first word is
  // refused after max_bank_name bytes, within the first buffer read.
  for (const char c : {'\0', 'A'}) {
    EndlessReader in(c);
    Entry entry;
    EXPECT_EQ(read_entry(in, entry), ReadEntry::cannot_parse);
    EXPECT_LE(in.given(), 4096u);
    // The bound holds for a refused word too: entry.bank may keep part of it, but no more than a
    // name's length.
    EXPECT_LE(entry.bank.size(), max_bank_name);
  }
}

// The number word is used up to its end although its value is capped early. Digits left behind
// would be read as the next bank word, and the entry for B would be lost.
TEST(ConfigRead, ReadsAHugeNumberWordInFull) {
  StringReader in("A " + std::string(100000, '9') + " B 2");
  Entry entry;
  EXPECT_EQ(read_entry(in, entry), ReadEntry::illegal_number);
  EXPECT_EQ(entry.program, 4294967295u);
  ASSERT_EQ(read_entry(in, entry), ReadEntry::ok);
  EXPECT_EQ(entry.bank, "B");
}

}  // namespace
