// The byte reader and the text line reader: what each promises its callers.
#include "core/byte_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/text_rules.h"
#include "scratch.h"
#include "string_reader.h"

namespace {

// Reads until get gives a negative value, which stands for the end and for a read error alike; a
// caller that must tell them apart asks failed() afterwards. The value stays an int until it is
// tested, so that a 0xFF byte is not taken for the end.
std::string all_of(ByteReader& in) {
  std::string s;
  for (int c = in.get(); c >= 0; c = in.get()) s.push_back(static_cast<char>(c));
  return s;
}

TEST(ByteReader, GivesEveryByteInAnyChunkingThenEnds) {
  std::string data;
  // 13 is odd, so each run of 256 bytes holds every byte value once, 0x00 and 0xFF among them. The
  // 9000 bytes fill two chunks of 4096 and part of a third.
  for (int i = 0; i < 9000; ++i) data.push_back(static_cast<char>(i * 13));
  for (const std::size_t chunk : {1u, 7u, 4096u, 100000u}) {
    SCOPED_TRACE(chunk);
    StringReader in(data, chunk);
    EXPECT_EQ(all_of(in), data);
    EXPECT_EQ(in.get(), -1);
    EXPECT_FALSE(in.failed());
  }
}

TEST(ByteReader, AReadErrorEndsTheDataAndIsKept) {
  StringReader in("abc", 2, true);
  EXPECT_EQ(all_of(in), "abc");
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.get(), -1);
}

TEST(ByteReader, BytesGivenBackComeFirstLastFirst) {
  StringReader in("xyz");
  const int x = in.get();
  // Bytes given back form a stack: x, then b, then a on top, so a comes out first and the unread
  // yz follows x. No newline is found, hence the false.
  in.unget(x);
  in.unget('b');
  in.unget('a');
  std::string line;
  EXPECT_FALSE(in.append_line(line, 100));
  EXPECT_EQ(line, "abxyz");
}

TEST(ByteReader, AppendLineStopsAtTheNewlineOrTheCap) {
  StringReader in("first\nsecond line\n", 3);
  std::string line;
  EXPECT_TRUE(in.append_line(line, 100));
  EXPECT_EQ(line, "first\n");
  line.clear();
  // The cap cuts the line after four bytes and leaves the rest unread. The next call appends to
  // the same string without a clear, so "seco" and "nd line" join up.
  EXPECT_FALSE(in.append_line(line, 4));
  EXPECT_EQ(line, "seco");
  EXPECT_TRUE(in.append_line(line, 100));
  EXPECT_EQ(line, "second line\n");
}

class FileReaderTest : public testing::Test {
 protected:
  FileReaderTest() {
    // Each ofstream is a temporary, closed at the end of its statement, so the files are complete
    // before a test opens them.
    std::ofstream(scratch_.dir / "big", std::ios::binary) << std::string(5000, 'b');
    std::ofstream(scratch_.dir / "small", std::ios::binary) << "small";
  }
  std::string path(const char* name) const { return (scratch_.dir / name).string(); }
  fixtures::Scratch scratch_;
};

TEST_F(FileReaderTest, ReadsAFileAcrossItsBuffers) {
  FileReader in;
  ASSERT_TRUE(in.open(path("big")));
  EXPECT_EQ(all_of(in), std::string(5000, 'b'));
  EXPECT_FALSE(in.failed());
}

TEST_F(FileReaderTest, NothingIsReadAfterClose) {
  // The first buffer was read when the file opened: close drops it too.
  FileReader in;
  ASSERT_TRUE(in.open(path("big")));
  EXPECT_EQ(in.get(), 'b');
  // A byte given back is held as well as the buffered ones, and close must drop both.
  in.unget('b');
  in.close();
  EXPECT_EQ(in.get(), -1);
  std::string line;
  EXPECT_FALSE(in.append_line(line, 100));
  EXPECT_EQ(line, "");
}

TEST_F(FileReaderTest, OpensAgainAfterTheEnd) {
  FileReader in;
  ASSERT_TRUE(in.open(path("small")));
  EXPECT_EQ(all_of(in), "small");
  ASSERT_TRUE(in.open(path("big")));
  EXPECT_EQ(all_of(in), std::string(5000, 'b'));
}

TEST_F(FileReaderTest, OpenFailsOnWhatCannotBeRead) {
  FileReader in;
  EXPECT_FALSE(in.open(path("missing")));
  EXPECT_EQ(in.get(), -1);
  EXPECT_FALSE(in.open(scratch_.dir.string()));  // a folder
  EXPECT_EQ(in.get(), -1);
}

struct LineCase {
  const char* what;
  std::string text;
  // Counts the bytes before the line end: abcd passes at 4 with either ending, abcde does not.
  std::size_t max;
  bool fold_crlf;
  Line result;
  std::string line;  // as read_line leaves it
};

TEST(ReadLine, GivesOneLineWithOneNewline) {
  const LineCase cases[] = {
      {"a line", "ab\ncd\n", 10, false, Line::ok, "ab\n"},
      {"no line end at the end", "ab", 10, false, Line::ok, "ab\n"},
      {"empty data", "", 10, false, Line::end, ""},
      {"empty line", "\nx", 10, false, Line::ok, "\n"},
      {"CR kept", "ab\r\n", 10, false, Line::ok, "ab\r\n"},
      {"CR LF folded", "ab\r\n", 10, true, Line::ok, "ab\n"},
      {"lone CR kept when folding", "a\rb\n", 10, true, Line::ok, "a\rb\n"},
      {"exactly max", "abcd\n", 4, false, Line::ok, "abcd\n"},
      {"exactly max before a CR LF", "abcd\r\n", 4, true, Line::ok, "abcd\n"},
      {"one over max", "abcde\n", 4, false, Line::too_long, "abcde"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Chunks of 1 and 3 put the CR and the LF of "ab\r\n" in different reads, so folding has to
    // work across a refill.
    for (const std::size_t chunk : {1u, 3u, 4096u}) {
      StringReader in(c.text, chunk);
      std::string line;
      EXPECT_EQ(read_line(in, line, c.max, c.fold_crlf), c.result);
      EXPECT_EQ(line, c.line);
    }
  }
}

TEST(ReadLine, HoldsNoMoreThanMaxAndTwoOfALongLine) {
  EndlessReader in('x');
  std::string line;
  // No newline ever comes, so read_line has to stop by itself.
  EXPECT_EQ(read_line(in, line, 100, false), Line::too_long);
  EXPECT_LE(line.size(), 102u);
}

TEST(ReadTextStart, TellsUtf16AndSkipsOnlyAWholeUtf8Mark) {
  const std::pair<std::string, std::pair<Encoding, std::string>> cases[] = {
      {"\xFF\xFEx", {Encoding::utf16, ""}},     {"\xFE\xFFx", {Encoding::utf16, ""}},
      {"\xEF\xBB\xBFx", {Encoding::utf8, "x"}}, {"\xEF\xBBx", {Encoding::utf8, "\xEF\xBBx"}},
      {"\xFF", {Encoding::utf8, "\xFF"}},       {"", {Encoding::utf8, ""}},
  };
  for (const auto& [text, want] : cases) {
    StringReader in(text);
    EXPECT_EQ(read_text_start(in), want.first);
    // For UTF-16 only the encoding is checked. For UTF-8 an incomplete mark such as EF BB must
    // still be there to read as data.
    if (want.first == Encoding::utf8) {
      EXPECT_EQ(all_of(in), want.second);
    }
  }
}

}  // namespace
