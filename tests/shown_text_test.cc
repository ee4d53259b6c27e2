#include "core/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/printing.h"
#include "core/name_rule.h"
#include "sys/files.h"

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
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(shown(name), want) << name;
}

// Names are looked at eight bytes at a time: a control character is found
// at every place in a long name, and the bytes around it stay.
TEST(Shown, ControlCharactersFoundAnywhereInALongName) {
  const std::pair<std::string, std::string> odd[] = {
      {std::string(1, '\0'), "?"}, {"\x1f", "?"}, {"\x7f", "?"}, {"\xC2\x9B", "?"},
      {"\xC2\xA9", "\xC2\xA9"},    {" ~", " ~"},
  };
  const std::string plain = "Hall,large hall with a long tail";
  for (const auto& [bytes, want] : odd) {
    for (std::size_t at = 0; at <= 20; ++at) {
      const std::string name = plain.substr(0, at) + bytes + plain.substr(at);
      EXPECT_EQ(shown(name), plain.substr(0, at) + want + plain.substr(at)) << at;
      std::string out = "x";
      append_shown(out, name);
      EXPECT_EQ(out, "x" + plain.substr(0, at) + want + plain.substr(at)) << at;
    }
  }
}

// Bytes from a file that are not UTF-8 show as their characters in the
// ANSI code page where the system reads them so (cp1252 under Wine with
// LANG=C.UTF-8), and the control rule applies after that conversion:
// cp1252's 0x81 is U+0081, a C1 control. Elsewhere bytes stay bytes.
TEST(Shown, ConvertsBytesThatAreNotUtf8First) {
  if (sys::reads_ansi) {
    EXPECT_EQ(shown("Caf\xE9,x"), "Caf\xC3\xA9,x");
    EXPECT_EQ(shown("A\x81"
                    "B"),
              "A?B");
    EXPECT_EQ(shown("\x80"), "\xE2\x82\xAC");  // the euro sign
    EXPECT_EQ(shown("\x9B"), "\xE2\x80\xBA");
    EXPECT_EQ(shown("end\xC2"), "end\xC3\x82");
  } else {
    // A lone byte of 0x80 or more stays, and so does half a C1 pair.
    EXPECT_EQ(shown("\x9B"), "\x9B");
    EXPECT_EQ(shown("end\xC2"), "end\xC2");
    EXPECT_EQ(shown("Caf\xE9,x"), "Caf\xE9,x");
    EXPECT_EQ(shown("A\x81"
                    "B"),
              "A\x81"
              "B");
  }
  // UTF-8 stays as it is on every system, as do ANSI bytes that form UTF-8.
  EXPECT_EQ(shown("\xD0\x98\xF0\x9F\x8E\xB9"), "\xD0\x98\xF0\x9F\x8E\xB9");
  EXPECT_EQ(shown("\xC3\xA9"), "\xC3\xA9");
}

// A text of any length comes out whole: below, at and past the 512 bytes
// that format_text holds on the stack, where the last byte is the first to
// go when the length is misjudged.
TEST(FormatText, AnyLengthWhole) {
  for (const std::size_t n : {0U, 1U, 511U, 512U, 513U, 5000U}) {
    const std::string word = n == 0 ? "" : std::string(n - 1, 'x') + "y";
    EXPECT_EQ(format_text("%s", word.c_str()), word) << n;
    // The same length made of a format's own text and its value.
    if (n >= 2) {
      EXPECT_EQ(format_text("<%s", word.substr(1).c_str()), "<" + word.substr(1)) << n;
    }
  }
}

TEST(AsUtf8, AnsiWhereNotUtf8) {
  if (!sys::reads_ansi) {
    EXPECT_EQ(sys::as_utf8("Caf\xE9"), "Caf\xE9");
    EXPECT_EQ(sys::as_utf8("\x95\x5C", 932), "\x95\x5C");
    return;
  }
  EXPECT_EQ(sys::as_utf8("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_EQ(sys::as_utf8("Caf\xE9", 1252), "Caf\xC3\xA9");
  EXPECT_EQ(sys::as_utf8("\xC8\xE2\xE0\xED", 1251), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
  EXPECT_EQ(sys::as_utf8(std::string("a\0\xE9", 3)), std::string("a\0\xC3\xA9", 4));
  // In Shift-JIS 95 5C is one character, U+8868: its second byte is no
  // backslash, so the name rule takes it.
  const std::string sjis = sys::as_utf8("\x95\x5C", 932);
  EXPECT_EQ(sjis, "\xE8\xA1\xA8");
  EXPECT_TRUE(valid_bank_name(sjis));
}

TEST(FolderPart, UpToTheLastSeparatorOrADrive) {
  EXPECT_EQ(sys::folder_part("MIX.cfg"), 0u);
  EXPECT_EQ(sys::folder_part("banks/MIX.cfg"), 6u);
  EXPECT_EQ(sys::folder_part("a/b/MIX.cfg"), 4u);
  const bool windows = sys::separator == '\\';
  EXPECT_EQ(sys::folder_part("C:MIX.cfg"), windows ? 2u : 0u);
  EXPECT_EQ(sys::folder_part("C:\\Users\\MIX.cfg"), windows ? 9u : 0u);
  EXPECT_EQ(sys::folder_part("a\\MIX.cfg"), windows ? 2u : 0u);
}

TEST(KeepsWindowOpen, OnlyInAWindowOfItsOwn) {
  EXPECT_TRUE(keeps_window_open(1, true));    // started from Explorer
  EXPECT_FALSE(keeps_window_open(2, true));   // from cmd or PowerShell
  EXPECT_FALSE(keeps_window_open(3, true));   // from a batch file in cmd
  EXPECT_FALSE(keeps_window_open(1, false));  // its output in a file or a pipe
  EXPECT_FALSE(keeps_window_open(0, false));  // no console at all, or not Windows
}

}  // namespace
