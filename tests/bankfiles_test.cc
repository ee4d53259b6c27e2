/*
 * Checks how a bank's bin and txt files are named, read and written. Line splitting runs over a
 * table of strings in memory, while the tests that touch the disk use a fixture that makes a fresh
 * folder the working directory, so their relative names stay inside it. The reading tests feed
 * missing, short and overlong input. The writing tests pass one sample bank to write_bank, then
 * compare both the bytes and the folder's listing, since a leftover file counts as a failure too.
 */
#include "bankfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Parses from memory, so a case needs no file and its bytes reach read_txt_lines untouched by any
// text mode.
TxtLines read_lines(const std::string& text) {
  StringSource in(text);
  TxtLines lines;
  read_txt_lines(in, lines);
  return lines;
}

// want has eight entries whatever the text holds; lines that the text lacks are expected as a lone
// newline.
struct TxtCase {
  const char* what;
  std::string text;
  TxtLines want;
};

// Both strings stay above txt_cases, whose initialisers copy them: objects in one file are
// initialised in the order of their definitions.
const std::string nl = "\n";
const std::string long_line = std::string(5000, 'x') + ",tail";  // crosses the read buffer

// A last line without its end gains one: "a\nb" gives "a\n", "b\n" and six lone newlines. The zero
// byte case passes its length, 4, because a string built from the bare literal would stop after
// the "a".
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

// googletest finds this by the argument's namespace and shows the description on a failure instead
// of the struct's raw bytes.
void PrintTo(const TxtCase& c, std::ostream* os) { *os << c.what; }

class TxtRead : public testing::TestWithParam<TxtCase> {};

TEST_P(TxtRead, GivesTheFirstEightLinesWhole) {
  EXPECT_EQ(read_lines(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, TxtRead, testing::ValuesIn(txt_cases),
                         [](const testing::TestParamInfo<TxtCase>& info) {
                           // Test names may not hold spaces, so the index is used and not the
                           // description; a case inserted in the middle renumbers those after it.
                           return "case" + std::to_string(info.index);
                         });

TEST(ProgramName, IsTheFirstWordUpToItsComma) {
  // Leading spaces and tabs are skipped, then a comma or white space, the carriage return
  // included, ends the name. A line that starts with a comma has an empty name.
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

TEST(BankPaths, AreFolderAndFilesOfTheName) {
  const BankPaths p = bank_paths("BANKA");
  const std::string s(1, dir_separator);
  EXPECT_EQ(p.bin, "BANKA" + s + "BANKA.bin");
  EXPECT_EQ(p.txt, "BANKA" + s + "BANKA.txt");
}

// Each test runs in a fresh, empty working directory.
class InFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // create_directory returns false when the folder is already there, so another number is drawn;
    // other errors throw and end the loop.
    do {
      dir_ = fs::temp_directory_path() / ("fxbank-unit-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Left before it is removed, as Windows will not remove a working directory and later tests
    // need one that exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void put(const std::string& path, const std::string& data) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the next call reads it.
    std::ofstream(path, std::ios::binary) << data;
  }
  static std::string get(const std::string& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in folder, sorted.
  static std::string listing(const std::string& folder) {
    // The set does the sorting, as a directory iterator has no fixed order. Each name is followed
    // by a space, the last one too.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::string all;
    for (const auto& n : names) all += n + " ";
    return all;
  }

  fs::path dir_, old_;
};

TEST_F(InFolder, LoadBinReadsTheFirstBankSizeBytes) {
  BankBuffer bank{};
  EXPECT_EQ(load_bin("missing.bin", bank), LoadBin::cannot_open);
  fs::create_directory("folder.bin");
  // A folder must not pass for a short file, though some systems open one and fail only at the
  // read.
  EXPECT_EQ(load_bin("folder.bin", bank), LoadBin::cannot_open);
  put("empty.bin", "");
  EXPECT_EQ(load_bin("empty.bin", bank), LoadBin::short_read);
  put("short.bin", std::string(bank_size - 1, 'a'));
  EXPECT_EQ(load_bin("short.bin", bank), LoadBin::short_read);
  std::string data;
  // Steps of 7 repeat only after 256 bytes, so a read that starts a little off shows; the last 100
  // bytes must be ignored.
  for (std::size_t i = 0; i < bank_size + 100; ++i) data.push_back(static_cast<char>(i * 7));
  put("long.bin", data);
  ASSERT_EQ(load_bin("long.bin", bank), LoadBin::ok);
  EXPECT_EQ(std::string(bank.begin(), bank.end()), data.substr(0, bank_size));
}

TEST_F(InFolder, LoadTxtFailsOnWhatCannotBeRead) {
  TxtLines lines;
  EXPECT_FALSE(load_txt("missing.txt", lines));
  fs::create_directory("folder.txt");
  EXPECT_FALSE(load_txt("folder.txt", lines));
  put("ok.txt", "a,1\nb,2");
  ASSERT_TRUE(load_txt("ok.txt", lines));
  EXPECT_EQ(lines[1], "b,2\n");
}

TEST_F(InFolder, CreateFolderAcceptsAnythingAlreadyThere) {
  EXPECT_TRUE(create_folder("NEW"));
  EXPECT_TRUE(fs::is_directory("NEW"));
  EXPECT_TRUE(create_folder("NEW"));
  put("PLAIN", "x");
  // True means only that something is at the path, not that it is a folder; write_bank is what
  // fails later.
  EXPECT_TRUE(create_folder("PLAIN"));
  EXPECT_EQ(get("PLAIN"), "x");
  EXPECT_FALSE(create_folder("missing/NEW"));
  EXPECT_FALSE(create_folder("PLAIN/NEW"));
  EXPECT_FALSE(create_folder(""));
}

TEST_F(InFolder, ExistsSeesAnythingAtThePath) {
  put("file", "x");
  // Without permissions the file cannot be opened by an ordinary user, yet it must still be seen.
  fs::permissions("file", fs::perms::none);
  fs::create_directory("dir");
  EXPECT_TRUE(exists("file"));
  EXPECT_TRUE(exists("dir"));
  EXPECT_FALSE(exists("missing"));
  EXPECT_FALSE(exists("file/under"));
  fs::permissions("file", fs::perms::owner_all);  // so that it can be removed
#ifndef _WIN32
  // The link itself counts, not its absent target.
  fs::create_symlink("nowhere", "dangling");
  EXPECT_TRUE(exists("dangling"));
#endif
}

// Text as a file written in text mode holds it.
std::string on_disk(const std::string& text) {
#ifdef _WIN32
  // get reads raw bytes, so the expected text needs the carriage returns that text mode adds.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
#else
  return text;
#endif
}

struct Written {
  BankBuffer bank;
  TxtLines lines;
  std::string text;  // the lines as the txt file holds them
};

Written sample() {
  Written w;
  // Each value lasts three bytes: bytes 30 to 32 are 10, a newline, which a bin file written in
  // text mode would change on Windows.
  for (std::size_t i = 0; i < bank_size; ++i) w.bank[i] = static_cast<unsigned char>(i / 3);
  for (int n = 0; n < 8; ++n) {
    w.lines[n] = "P" + std::to_string(n + 1) + ",line\n";
    w.text += w.lines[n];
  }
  return w;
}

TEST_F(InFolder, WriteBankWritesBothFilesAndNothingElse) {
  const Written w = sample();
  fs::create_directory("NEW");
  put("NEW/NEW.bin.tmp", "someone else's");  // a temporary name already taken
  ASSERT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines), WriteBank::ok);
  EXPECT_EQ(get("NEW/NEW.bin"), std::string(w.bank.begin(), w.bank.end()));
  EXPECT_EQ(get("NEW/NEW.txt"), on_disk(w.text));
  EXPECT_EQ(get("NEW/NEW.bin.tmp"), "someone else's");
  EXPECT_EQ(listing("NEW"), "NEW.bin NEW.bin.tmp NEW.txt ");
}

TEST_F(InFolder, WriteBankNeverReplacesAndLeavesNothingOnFailure) {
  const Written w = sample();
  fs::create_directory("NEW");
  put("NEW/NEW.txt", "appeared after the checks");
  // The bin file's name was free, so the listing shows that no bin file stays behind when the txt
  // file is refused.
  EXPECT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines), WriteBank::txt_exists);
  EXPECT_EQ(listing("NEW"), "NEW.txt ");
  EXPECT_EQ(get("NEW/NEW.txt"), "appeared after the checks");
#ifndef _WIN32
  // A link is never written through.
  fs::remove("NEW/NEW.txt");
  // The target is relative to the link's own folder, NEW, so writing through it would make
  // "elsewhere" in the working directory.
  fs::create_symlink("../elsewhere", "NEW/NEW.txt");
  EXPECT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines), WriteBank::txt_exists);
  EXPECT_EQ(listing("NEW"), "NEW.txt ");
  EXPECT_FALSE(fs::exists("elsewhere"));
#endif

  fs::remove("NEW/NEW.txt");
  put("NEW/NEW.bin", "old");
  EXPECT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines), WriteBank::bin_exists);
  EXPECT_EQ(listing("NEW"), "NEW.bin ");
  EXPECT_EQ(get("NEW/NEW.bin"), "old");

  // write_bank does not make the bank's folder; it has to be there before the call.
  EXPECT_EQ(write_bank(bank_paths("MISSING"), w.bank, w.lines), WriteBank::bin_cannot_create);
  put("PLAIN", "x");
  EXPECT_EQ(write_bank(bank_paths("PLAIN"), w.bank, w.lines), WriteBank::bin_cannot_create);
}

}  // namespace
