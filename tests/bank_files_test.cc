#include "core/bank_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config_reader.h"
#include "core/listing.h"
#include "core/messages.h"
#include "core/txt_file.h"
#include "descriptors.h"
#include "sys/files.h"
#include "unit_folder.h"

namespace fs = std::filesystem;

namespace {

// Joined with the system's own separator, a backslash on Windows and a
// slash elsewhere; a folder that ends in either, or a drive alone, takes
// the path as it is.
TEST(BankPaths, AreFolderAndFilesOfTheName) {
#ifdef _WIN32
  const std::string s = "\\";
#else
  const std::string s = "/";
#endif
  const BankPaths p = bank_paths("BANKA");
  EXPECT_EQ(p.folder, "BANKA");
  EXPECT_EQ(p.bin, "BANKA" + s + "BANKA.bin");
  EXPECT_EQ(p.txt, "BANKA" + s + "BANKA.txt");
  const BankPaths in = bank_paths_in("banks", "BANKA");
  EXPECT_EQ(in.folder, "banks" + s + "BANKA");
  EXPECT_EQ(in.bin, "banks" + s + "BANKA" + s + "BANKA.bin");
  EXPECT_EQ(in.txt, "banks" + s + "BANKA" + s + "BANKA.txt");
  EXPECT_EQ(in_folder("", "MIX.cfg"), "MIX.cfg");
  EXPECT_EQ(in_folder("banks", "MIX.cfg"), "banks" + s + "MIX.cfg");
  EXPECT_EQ(in_folder("banks/", "MIX.cfg"), "banks/MIX.cfg");
  EXPECT_EQ(in_folder("/", "MIX.cfg"), "/MIX.cfg");
#ifdef _WIN32
  EXPECT_EQ(in_folder("banks\\", "MIX.cfg"), "banks\\MIX.cfg");
  EXPECT_EQ(in_folder("C:", "MIX.cfg"), "C:MIX.cfg");
#endif
}

// Only a file opened as a regular file tells a file missing from one that
// cannot be opened.
TEST_F(InFolder, ReadBinFileReadsTheFirstBankSizeBytes) {
  fs::create_directory("folder.bin");
  put("empty.bin", "");
  put("short.bin", std::string(bank_size - 1, 'a'));
  std::string data;
  for (std::size_t i = 0; i < bank_size + 100; ++i) data.push_back(static_cast<char>(i * 7));
  put("long.bin", data);
  // A bin file of its size, and of one byte more than the one read asks.
  put("exact.bin", data.substr(0, bank_size));
  put("one_more.bin", data.substr(0, bank_size + 1));
  for (const auto& [opening, missing] :
       {std::pair<Opening, BinRead>{Opening::any_file, BinRead::cannot_open},
        {Opening::regular_file, BinRead::missing}}) {
    SCOPED_TRACE(opening == Opening::any_file ? "any file" : "regular file");
    BankBuffer bank{};
    EXPECT_EQ(read_bin_file("missing.bin", bank, opening), missing);
    EXPECT_EQ(read_bin_file("folder.bin", bank, opening), BinRead::cannot_open);
    EXPECT_EQ(read_bin_file("empty.bin", bank, opening), BinRead::short_read);
    EXPECT_EQ(read_bin_file("short.bin", bank, opening), BinRead::short_read);
    ASSERT_EQ(read_bin_file("long.bin", bank, opening), BinRead::ok);
    EXPECT_EQ(std::string(bank.begin(), bank.end()), data.substr(0, bank_size));
    for (const char* name : {"exact.bin", "one_more.bin"}) {
      bank = BankBuffer{};
      ASSERT_EQ(read_bin_file(name, bank, opening), BinRead::ok) << name;
      EXPECT_EQ(std::string(bank.begin(), bank.end()), data.substr(0, bank_size)) << name;
    }
  }
}

#ifndef _WIN32
// A descriptor, closed at the end of its scope.
struct Closing {
  int fd;
  ~Closing() {
    if (fd >= 0) ::close(fd);
  }
};

// Opened as a regular file, what is no file is told by what its reads give
// and never waited on: a FIFO, even with bytes waiting in it and a writer
// holding it open, and devices that give nothing or no end; the txt files
// of the same sizes as regular files are read.
TEST_F(InFolder, WhatIsNoRegularFileIsNeverRead) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const Closing writer_end{::open("fifo", O_RDONLY | O_NONBLOCK)};
  const Closing writer{::open("fifo", O_WRONLY | O_NONBLOCK)};
  ASSERT_GE(writer.fd, 0);
  const std::string waiting(bank_size, 'w');
  ASSERT_EQ(::write(writer.fd, waiting.data(), waiting.size()), static_cast<long>(waiting.size()));
  fs::create_symlink("/dev/null", "null");
  fs::create_symlink("/dev/zero", "zero");
  for (const char* path : {"fifo", "null", "zero"}) {
    SCOPED_TRACE(path);
    BankBuffer bank{};
    EXPECT_EQ(read_bin_file(path, bank, Opening::regular_file), BinRead::cannot_open);
    TxtLines lines;
    EXPECT_EQ(read_txt_file(path, lines, 8, Opening::regular_file).result, TxtRead::cannot_open);
    ConfigFile config;
    EXPECT_EQ(config.open_file(path), ConfigRead::cannot_open);
  }
  // The FIFO's bytes are all still there.
  char got[bank_size + 1];
  EXPECT_EQ(::read(writer_end.fd, got, sizeof got), static_cast<long>(bank_size));
  // An empty txt file is eight empty lines, as /dev/null is not; one that
  // fills the reader's buffer, or more, is read as any other.
  put("empty.txt", "");
  put("full.txt", std::string(4095, 'f') + "\n");
  put("more.txt", std::string(4095, 'f') + "\nsecond\n");
  TxtLines lines;
  ASSERT_EQ(read_txt_file("empty.txt", lines, 8, Opening::regular_file).result, TxtRead::ok);
  EXPECT_EQ(lines[0], "\n");
  ASSERT_EQ(read_txt_file("full.txt", lines, 8, Opening::regular_file).result, TxtRead::ok);
  EXPECT_EQ(lines[0], std::string(4095, 'f') + "\n");
  ASSERT_EQ(read_txt_file("more.txt", lines, 8, Opening::regular_file).result, TxtRead::ok);
  EXPECT_EQ(lines[1], "second\n");
}
#endif

// When no descriptor is left, every open says so, for either opening, and
// a listing stops at once; once descriptors are there again, the same
// files read as before.
TEST_F(InFolder, NoDescriptorLeftIsSaidSo) {
  fs::create_directory("BANK");
  put("BANK/BANK.bin", std::string(bank_size, 'b'));
  put("BANK/BANK.txt", "one\n");
  put("MIX.cfg", "BANK 1\n");
  DescriptorsTaken taken("MIX.cfg");
  ASSERT_TRUE(taken.taken());
  const BankPaths at = bank_paths("BANK");
  BankBuffer bank{};
  TxtLines lines;
  for (const Opening opening : {Opening::any_file, Opening::regular_file}) {
    EXPECT_EQ(read_bin_file(at.bin, bank, opening), BinRead::no_descriptor);
    EXPECT_EQ(read_txt_file(at.txt, lines, 8, opening).result, TxtRead::no_descriptor);
  }
  ConfigFile config;
  EXPECT_EQ(config.open("MIX.cfg"), ConfigRead::no_descriptor);
  EXPECT_EQ(config.open_file("MIX.cfg"), ConfigRead::no_descriptor);
  bool shown = false;
  const Listed listed = list_banks("", [&shown](const BankRecord&) { shown = true; });
  const Listed batched = list_banks(
      "", [&shown](const BankRecord&) { shown = true; },
      [](std::size_t count, const std::function<void(std::size_t)>& read) {
        for (std::size_t i = 0; i < count; ++i) read(i);
      });
  BankRecord record;
  read_bank("", "BANK", record);
  taken.give_back();
  EXPECT_EQ(listed.result, Listed::no_descriptor);
#ifdef _WIN32
  // A folder is read through a handle of the system's, not a descriptor of
  // the C runtime's: the listing stops at the first file.
  EXPECT_EQ(listed.path, at.bin);
#else
  EXPECT_EQ(listed.path, "");
#endif
  EXPECT_EQ(batched.result, listed.result);
  EXPECT_EQ(batched.path, listed.path);
  EXPECT_FALSE(shown);
  EXPECT_EQ(record.problem, BankRecord::bin_unread);
  EXPECT_TRUE(out_of_descriptors(record));
  EXPECT_EQ(bank_problem_text(record),
            "Error: Could not open " + at.bin +
                ": too many files are open; close some programs and try again.");

  EXPECT_EQ(read_bin_file(at.bin, bank, Opening::regular_file), BinRead::ok);
  EXPECT_EQ(config.open_file("MIX.cfg"), ConfigRead::ok);
  EXPECT_EQ(list_banks("", [](const BankRecord&) {}).result, Listed::done);
}

// A listing whose banks are read a batch at a time, in any order and on
// other threads, shows what the plain listing shows, in its order: across
// the batches' edges too, where banks that cannot serve and folders that
// are no banks lie.
TEST_F(InFolder, ABatchedListingShowsWhatThePlainOneShows) {
  for (int i = 0; i < 600; ++i) {
    const std::string name = "B" + std::to_string(1000 + i);
    fs::create_directory(name);
    if (i == 256) continue;  // no bank
    if (i != 255) put(name + "/" + name + ".bin", std::string(bank_size, static_cast<char>(i)));
    if (i == 511) fs::create_directory(name + "/" + name + ".txt");
    if (i != 511) put(name + "/" + name + ".txt", std::to_string(i) + ",line\n");
  }
  const auto seen = [](std::vector<std::string>& into) {
    return [&into](const BankRecord& r) {
      into.push_back(r.name + " " + std::to_string(r.at_most) + " " +
                     (r.problem == BankRecord::none
                          ? std::to_string(static_cast<unsigned char>(r.bin[0])) + " " + r.lines[0]
                          : std::to_string(r.problem) + " " + r.path));
    };
  };
  std::vector<std::string> plain;
  ASSERT_EQ(list_banks("", seen(plain)).result, Listed::done);
  ASSERT_EQ(plain.size(), 599u);
  EXPECT_EQ(plain[0], "B1000 600 0 0,line\n");
  EXPECT_EQ(plain[255], "B1255 600 4 " + bank_paths("B1255").bin);
  EXPECT_EQ(plain[255 + 1].substr(0, 6), "B1257 ");
  const std::vector<std::pair<const char*, ReadBanks>> readers = {
      {"backwards",
       [](std::size_t count, const std::function<void(std::size_t)>& read) {
         for (std::size_t i = count; i-- > 0;) read(i);
       }},
      {"odd and even on two threads",
       [](std::size_t count, const std::function<void(std::size_t)>& read) {
         const auto every_other = [count, &read](std::size_t from) {
           for (std::size_t i = from; i < count; i += 2) read(i);
         };
         std::thread odd(every_other, 1);
         every_other(0);
         odd.join();
       }},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.first);
    std::vector<std::string> batched;
    EXPECT_EQ(list_banks("", seen(batched), reader.second).result, Listed::done);
    EXPECT_EQ(batched, plain);
  }
}

TEST_F(InFolder, ReadTxtFileFailsOnWhatCannotBeRead) {
  fs::create_directory("folder.txt");
  put("ok.txt", "a,1\nb,2");
  for (const auto& [opening, missing] :
       {std::pair<Opening, TxtRead::Result>{Opening::any_file, TxtRead::cannot_open},
        {Opening::regular_file, TxtRead::missing}}) {
    SCOPED_TRACE(opening == Opening::any_file ? "any file" : "regular file");
    TxtLines lines;
    EXPECT_EQ(read_txt_file("missing.txt", lines, 8, opening).result, missing);
    EXPECT_EQ(read_txt_file("folder.txt", lines, 8, opening).result, TxtRead::cannot_open);
    ASSERT_EQ(read_txt_file("ok.txt", lines, 8, opening).result, TxtRead::ok);
    EXPECT_EQ(lines[1], "b,2\n");
  }
}

TEST_F(InFolder, MakeFolderAcceptsAnythingAlreadyThere) {
  EXPECT_EQ(sys::make_folder("NEW"), sys::MakeFolder::made);
  EXPECT_TRUE(fs::is_directory("NEW"));
  EXPECT_EQ(sys::make_folder("NEW"), sys::MakeFolder::exists);
  put("PLAIN", "x");
  EXPECT_EQ(sys::make_folder("PLAIN"), sys::MakeFolder::exists);
  EXPECT_EQ(get("PLAIN"), "x");
  EXPECT_EQ(sys::make_folder("missing/NEW"), sys::MakeFolder::failed);
  EXPECT_EQ(sys::make_folder("PLAIN/NEW"), sys::MakeFolder::failed);
  EXPECT_EQ(sys::make_folder(""), sys::MakeFolder::failed);
}

TEST_F(InFolder, ExistsSeesAnythingAtThePath) {
  put("file", "x");
  fs::permissions("file", fs::perms::none);
  fs::create_directory("dir");
  EXPECT_TRUE(sys::exists("file"));
  EXPECT_TRUE(sys::exists("dir"));
  EXPECT_FALSE(sys::exists("missing"));
  EXPECT_FALSE(sys::exists("file/under"));
  fs::permissions("file", fs::perms::owner_all);  // so that it can be removed
#ifndef _WIN32
  fs::create_symlink("nowhere", "dangling");
  EXPECT_TRUE(sys::exists("dangling"));
#endif
}

// Text as the system's txt files hold it.
std::string on_disk(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string(sys::line_end) : std::string(1, c);
  return out;
}

struct Written {
  BankBuffer bank;
  TxtLines lines;
  std::string text;  // the lines as the txt file holds them
  mutable std::string unreadable;
};

Written sample() {
  Written w;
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
  ASSERT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines, "", w.unreadable), WriteBank::ok);
  EXPECT_EQ(get("NEW/NEW.bin"), std::string(w.bank.begin(), w.bank.end()));
  EXPECT_EQ(get("NEW/NEW.txt"), on_disk(w.text));
  EXPECT_EQ(get("NEW/NEW.bin.tmp"), "someone else's");
  EXPECT_EQ(listing("NEW"), "NEW.bin NEW.bin.tmp NEW.txt ");
}

TEST_F(InFolder, WriteBankNeverReplacesAndLeavesNothingOnFailure) {
  const Written w = sample();
  fs::create_directory("NEW");
  put("NEW/NEW.txt", "appeared after the checks");
  EXPECT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines, "", w.unreadable),
            WriteBank::txt_exists);
  EXPECT_EQ(listing("NEW"), "NEW.txt ");
  EXPECT_EQ(get("NEW/NEW.txt"), "appeared after the checks");
#ifndef _WIN32
  // A link is never written through.
  fs::remove("NEW/NEW.txt");
  fs::create_symlink("../elsewhere", "NEW/NEW.txt");
  EXPECT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines, "", w.unreadable),
            WriteBank::txt_exists);
  EXPECT_EQ(listing("NEW"), "NEW.txt ");
  EXPECT_FALSE(fs::exists("elsewhere"));
#endif

  fs::remove("NEW/NEW.txt");
  put("NEW/NEW.bin", "old");
  EXPECT_EQ(write_bank(bank_paths("NEW"), w.bank, w.lines, "", w.unreadable),
            WriteBank::bin_exists);
  EXPECT_EQ(listing("NEW"), "NEW.bin ");
  EXPECT_EQ(get("NEW/NEW.bin"), "old");

  EXPECT_EQ(write_bank(bank_paths("MISSING"), w.bank, w.lines, "", w.unreadable),
            WriteBank::bin_cannot_create);
  put("PLAIN", "x");
  EXPECT_EQ(write_bank(bank_paths("PLAIN"), w.bank, w.lines, "", w.unreadable),
            WriteBank::bin_cannot_create);
}

// With no descriptor left, neither a bank's file nor a config can be made:
// said so, the bank's file named, and nothing of either left (on Windows
// the file that CreateFileW made while the C runtime had no descriptor for
// it goes again).
TEST_F(InFolder, WritesWithNoDescriptorLeftSaySoAndLeaveNothing) {
  const Written w = sample();
  fs::create_directory("NEW");
  put("NEW.cfg.old", "x");
  DescriptorsTaken taken("NEW.cfg.old");
  ASSERT_TRUE(taken.taken());
  const BankPaths at = bank_paths("NEW");
  const WriteBank bank = write_bank(at, w.bank, w.lines, "", w.unreadable);
  const WriteNew config = write_new_file("NEW.cfg", "NEW 1\n", "");
  taken.give_back();
  EXPECT_EQ(bank, WriteBank::no_descriptor);
  EXPECT_EQ(w.unreadable, at.bin);
  EXPECT_EQ(listing("NEW"), "");
  EXPECT_EQ(config, WriteNew::no_descriptor);
  EXPECT_FALSE(fs::exists("NEW.cfg"));
  EXPECT_FALSE(fs::exists("NEW.cfg.tmp"));
}

// A bank in a folder far deeper than 260 characters, every name beyond
// ASCII: made, written, found, listed and read back through the same calls
// as any other.
TEST_F(InFolder, ABankDeeperThan260CharactersInUnicodeFolders) {
  const std::string sep(1, sys::separator);
  const auto level_name = [](int level) {
    return "Папка音楽🎹" + std::to_string(level) + std::string(30, 'x');
  };
  std::string deep;
  for (int level = 0; level < 8; ++level) {
    deep += (level == 0 ? "" : sep) + level_name(level);
    ASSERT_EQ(sys::make_folder(deep), sys::MakeFolder::made) << level;
  }
  ASSERT_GT(fs::absolute(fs::u8path(deep)).u8string().size(), 400u);
  const std::string folder = deep + sep + "Новый";
  ASSERT_EQ(sys::make_folder(folder), sys::MakeFolder::made);
  EXPECT_EQ(sys::make_folder(folder), sys::MakeFolder::exists);
  const BankPaths paths = {folder, folder + sep + "Новый.bin", folder + sep + "Новый.txt"};
  const Written w = sample();
  ASSERT_EQ(write_bank(paths, w.bank, w.lines, "", w.unreadable), WriteBank::ok);
  EXPECT_EQ(write_bank(paths, w.bank, w.lines, "", w.unreadable), WriteBank::bin_exists);
  EXPECT_TRUE(sys::is_folder(folder));
  EXPECT_TRUE(sys::exists(paths.txt));
  std::vector<std::string> names;
  ASSERT_TRUE(sys::list_folder(folder, names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Новый.bin", "Новый.txt"}));
  BankBuffer back{};
  ASSERT_EQ(read_bin_file(paths.bin, back, Opening::regular_file), BinRead::ok);
  EXPECT_EQ(back, w.bank);
  TxtLines lines;
  ASSERT_EQ(read_txt_file(paths.txt, lines, programs_per_bank, Opening::regular_file).result,
            TxtRead::ok);
  EXPECT_EQ(lines, w.lines);
  sys::remove(paths.bin);
  EXPECT_FALSE(sys::exists(paths.bin));

  // The folders moved up one by one, so that the C++ library's calls, held
  // to 260 characters on Windows, can remove what is left.
  std::string top = level_name(0);
  for (int level = 1; level < 8; ++level) {
    const std::string up = "up" + std::to_string(level);
    ASSERT_EQ(sys::move_new(top + sep + level_name(level), up), sys::Move::done);
    top = up;
  }
}

}  // namespace
