// The library's stamp after each way its watch is lost (the banks folder
// replaced, the queue of notices overflowed, a folder's watch refused at
// the system's limit) and through links, which no watch sees into: after
// each, a later change changes the stamp. And the watch itself: once lost,
// it says changed at every call until it is set up again on the folder at
// its path, and then it is at rest.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "studio/library_stamp.h"
#include "sys/studio.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

void put(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A bank folder with its bin and txt files, in folder.
void make_bank(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder / name);
  put(folder / name / (name + ".bin"), std::string(4096, 'b'));
  put(folder / name / (name + ".txt"), "P1,one\n");
}

// Written again in place at the same size, and seven seconds later than it
// was: only its time tells the change.
void rewrite(const fs::path& path) {
  const auto time = fs::last_write_time(path);
  put(path, std::string(static_cast<std::size_t>(fs::file_size(path)), 'r'));
  fs::last_write_time(path, time + std::chrono::seconds(7));
}

// What the watch tells, asked until it tells it (Linux tells a change as
// it is made; Wine in a moment): up to 3 s.
template <typename Told>
bool told_within(Told told) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!told()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A banks folder of two banks, BANKA and BANKB, in scratch.dir, and
// scratch.root()/elsewhere beside it for what links lead to.
struct Library {
  Library() {
    make_bank(banks(), "BANKA");
    make_bank(banks(), "BANKB");
    fs::create_directory(elsewhere());
  }
  fs::path banks() const { return scratch.dir; }
  fs::path elsewhere() const { return scratch.root() / "elsewhere"; }
  std::string stamp() const { return library_stamp(banks().string()); }
  fixtures::Scratch scratch;
};

struct LostCase {
  const char* name;
  // Made before the stamp is first asked.
  void (*before)(const Library&);
  // The fault, made after the stamp is first asked: empty, or why it
  // cannot be made here.
  std::string (*fault)(const Library&);
  // The file written by the later change, from the scratch folder's root.
  const char* rewritten;
  // The system's limit of watches, lowered for the case to this many (in
  // a user namespace of its own, so that no other process meets it); 0
  // where the limit is left as it is.
  int watches;
  // Why the case is not made for the Windows program; nullptr where it
  // is. Such a case is left out there rather than skipped.
  const char* linux_only;
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

std::string replace_the_folder(const Library& lib) {
  const fs::path old = lib.banks().string() + ".old";
  fs::rename(lib.banks(), old);
  fs::copy(old, lib.banks(), fs::copy_options::recursive);
  return "";
}

// Makes NEW/NEW.bin and NEW/NEW.txt: the folder is watched only once its
// making is told.
std::string make_new_bank(const Library& lib) {
  make_bank(lib.banks(), "NEW");
  return "";
}

// More notices than the queue holds, in one folder between two calls, and
// then a bank made, whose notice is dropped.
std::string overflow_the_queue(const Library& lib) {
#ifdef _WIN32
  (void)lib;
  return "a change notification has no queue to overflow";
#else
  long queue = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
  if (queue > 1000000) return "the queue holds " + std::to_string(queue) + " notices here";
  // Each file made is two notices (made, closed after writing): as many
  // files as the queue holds notices are twice enough.
  const std::string at = (lib.banks() / "BANKA" / "f").string();
  for (long i = 0; i <= queue; ++i) {
    const int fd = ::open((at + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot make the files that overflow the queue";
    ::close(fd);
  }
  return make_new_bank(lib);
#endif
}

// A bank folder that is a link to a bank elsewhere, linked in after the
// first stamp.
std::string link_a_bank_folder(const Library& lib) {
  make_bank(lib.elsewhere(), "LINKED");
  std::error_code e;
  fs::create_directory_symlink(lib.elsewhere() / "LINKED", lib.banks() / "LINKED", e);
  return e ? "cannot make a link to a folder here: " + e.message() : "";
}

// A bank whose bin file is a link to a file elsewhere.
void link_a_bank_file(const Library& lib) {
  fs::create_directory(lib.banks() / "BANKL");
  put(lib.elsewhere() / "target.bin", std::string(4096, 't'));
  put(lib.banks() / "BANKL" / "BANKL.txt", "P1,one\n");
  std::error_code e;
  fs::create_symlink(lib.elsewhere() / "target.bin", lib.banks() / "BANKL" / "BANKL.bin", e);
}

std::string bank_file_linked(const Library& lib) {
  return fs::is_symlink(lib.banks() / "BANKL" / "BANKL.bin") ? ""
                                                             : "cannot make a link to a file here";
}

// A bank whose bin file is a second name of a file elsewhere.
void hard_link_a_bank_file(const Library& lib) {
  fs::create_directory(lib.banks() / "BANKH");
  put(lib.elsewhere() / "other.bin", std::string(4096, 'h'));
  put(lib.banks() / "BANKH" / "BANKH.txt", "P1,one\n");
  std::error_code e;
  fs::create_hard_link(lib.elsewhere() / "other.bin", lib.banks() / "BANKH" / "BANKH.bin", e);
}

std::string bank_file_hard_linked(const Library& lib) {
  return fs::exists(lib.banks() / "BANKH" / "BANKH.bin") ? "" : "cannot make a hard link here";
}

const LostCase lost_cases[] = {
    {"FolderReplacedByACopy", nullptr, replace_the_folder, "work/BANKA/BANKA.bin", 0, nullptr},
    {"QueueOverflowed", nullptr, overflow_the_queue, "work/NEW/NEW.bin", 0,
     "a change notification has no queue to overflow"},
    // The folder and its two banks are watched, the bank made after them
    // is refused.
    {"WatchRefusedAtTheLimit", nullptr, make_new_bank, "work/NEW/NEW.bin", 3,
     "Windows has no limit of watches to reach"},
    {"BankFolderLinkedInLater", nullptr, link_a_bank_folder, "elsewhere/LINKED/LINKED.bin", 0,
     "Wine, where the Windows program is tested, makes no symbolic links"},
    {"BankFileLinkTargetRewritten", link_a_bank_file, bank_file_linked, "elsewhere/target.bin", 0,
     "Wine, where the Windows program is tested, makes no symbolic links"},
    {"BankFileHardLinkWrittenElsewhere", hard_link_a_bank_file, bank_file_hard_linked,
     "elsewhere/other.bin", 0, "a hard link is not told from the file's attributes on Windows"},
};

// The case, with its failures told as GoogleTest's: empty, or why it
// cannot be set up.
std::string run(const LostCase& c) {
  const Library lib;
  if (c.before != nullptr) c.before(lib);
  std::string seen = lib.stamp();
  // The stamp is asked again, not known to be the same.
  // cppcheck-suppress knownConditionTrueFalse
  EXPECT_EQ(lib.stamp(), seen) << "a stamp at rest";
  std::string why = c.fault(lib);
  if (!why.empty()) return why;
  // What the fault itself tells is told by the third call.
  for (int i = 0; i < 3; ++i) seen = lib.stamp();
  const auto changes = [&](const char* what) {
    const bool told = told_within([&] { return lib.stamp() != seen; });
    EXPECT_TRUE(told) << what << " did not change the stamp";
    seen = lib.stamp();
  };
  // Wine tells no change inside a bank folder: a file rewritten there
  // is asked of Linux alone, as one reached through a link is looked at
  // by the stamp itself, whatever the watch tells.
  const fs::path rewritten = lib.scratch.root() / c.rewritten;
  if (!windows || std::string(c.rewritten).rfind("work/", 0) != 0) {
    rewrite(rewritten);
    changes("a bank file rewritten");
  }
  make_bank(lib.banks(), "ADDED");
  changes("a bank added");
  EXPECT_EQ(lib.stamp(), seen) << "a stamp at rest again";
  return "";
}

#ifndef _WIN32
// Writes text to the file path: false if it cannot.
bool write_to(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return !out.fail();
}

// Runs the case in a child of its own, in a user namespace of its own
// whose limit of watches is watches: empty if it passed, or why it
// cannot be set up. The child's failures are its own: told in the output,
// then in the exit status.
std::string run_at_the_limit(const LostCase& c, bool& passed) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "cannot make a pipe";
  const unsigned uid = ::geteuid();
  const unsigned gid = ::getegid();
  (void)std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return "cannot fork";
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string why;
    if (::unshare(CLONE_NEWUSER) != 0) {
      why = "cannot make a user namespace here, for a limit of watches of its own";
    } else if (!write_to("/proc/self/setgroups", "deny") ||
               !write_to("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !write_to("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      why = "cannot map the user into a user namespace of its own";
    } else if (!write_to("/proc/sys/user/max_inotify_watches", std::to_string(c.watches))) {
      why = "cannot lower the limit of watches in a user namespace";
    } else {
      // The child never goes back to the tests: what would end the case
      // in the parent ends the child here.
      try {
        why = run(c);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "thrown: " << e.what();
      }
    }
    (void)::write(pipe_fds[1], why.data(), why.size());
    (void)std::fflush(stdout);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  std::string why;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    why.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return why;
}
#endif

class LostWatch : public testing::TestWithParam<LostCase> {};

TEST_P(LostWatch, ALaterChangeChangesTheStamp) {
  const LostCase& c = GetParam();
  std::string why;
#ifndef _WIN32
  if (c.watches > 0) {
    bool passed = false;
    why = run_at_the_limit(c, passed);
    EXPECT_TRUE(passed) << "the case failed in its own user namespace (above)";
  } else {
    why = run(c);
  }
#else
  why = run(c);
#endif
  if (!why.empty()) GTEST_SKIP() << why;
}

// The cases that this system's program can meet.
std::vector<LostCase> cases_here() {
  std::vector<LostCase> here;
  for (const LostCase& c : lost_cases) {
    if (!windows || c.linux_only == nullptr) here.push_back(c);
  }
  return here;
}

INSTANTIATE_TEST_SUITE_P(Cases, LostWatch, testing::ValuesIn(cases_here()),
                         [](const testing::TestParamInfo<LostCase>& info) {
                           return std::string(info.param.name);
                         });

// The folder moved away: told at once, and at every call while nothing is
// at its path; the folder made there is watched anew, the old one no more.
TEST(FolderWatch, LostUntilSetUpAgainOnTheFolderAtItsPath) {
  const fixtures::Scratch scratch;
  const fs::path folder = scratch.dir / "banks";
  const fs::path old = scratch.dir / "banks.old";
  fs::create_directory(folder);
  sys::FolderWatch watch(folder.string());
  EXPECT_FALSE(watch.changed()) << "at rest";
  fs::rename(folder, old);
  EXPECT_TRUE(told_within([&] { return watch.changed(); })) << "the folder moved away";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(watch.changed()) << "nothing at the path, call " << i;
  fs::create_directory(folder);
  EXPECT_TRUE(watch.changed()) << "the folder made again";
  EXPECT_FALSE(watch.changed()) << "at rest on the new folder";
  put(old / "file", "x");
  // Wine tells in a moment: what it would tell has come by then.
  if (windows) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(watch.changed()) << "the old folder is no longer watched";
  put(folder / "file", "x");
  EXPECT_TRUE(told_within([&] { return watch.changed(); })) << "a file made in the new folder";
  EXPECT_FALSE(watch.changed()) << "at rest again";
}

#ifndef _WIN32
// Where the watch saw each change: in a folder of the folder, by each of
// its names (a link to it is another); among the folder's entries, by the
// entry's name, told again at the next call for a folder made; and the
// folder's own attributes, anywhere. (The Windows program's watch names
// nothing: every change is anywhere there.)
TEST(FolderWatch, TellsWhereItSawEachChange) {
  const fixtures::Scratch scratch;
  const fs::path folder = scratch.dir;
  fs::create_directory(folder / "SUB");
  std::error_code e;
  fs::create_directory_symlink("SUB", folder / "LNK", e);
  if (e) GTEST_SKIP() << "cannot make a link to a folder here: " << e.message();
  sys::FolderWatch watch(folder.string());
  sys::WatchNews news;
  EXPECT_FALSE(watch.changed(news)) << "at rest";
  const auto names = [&news] {
    std::vector<std::string> n = news.names;
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
    return n;
  };
  put(folder / "SUB" / "file", "x");
  ASSERT_TRUE(told_within([&] { return watch.changed(news); }));
  EXPECT_FALSE(news.everywhere);
  EXPECT_FALSE(news.entries);
  EXPECT_EQ(names(), (std::vector<std::string>{"LNK", "SUB"})) << "a file written in a folder";

  fs::create_directory(folder / "NEW");
  ASSERT_TRUE(told_within([&] { return watch.changed(news); }));
  EXPECT_FALSE(news.everywhere);
  EXPECT_TRUE(news.entries);
  EXPECT_EQ(names(), std::vector<std::string>{"NEW"}) << "a folder made";
  EXPECT_TRUE(watch.changed(news)) << "what was written in it before its watch";
  EXPECT_FALSE(news.entries);
  EXPECT_EQ(names(), std::vector<std::string>{"NEW"});
  put(folder / "NEW" / "file", "x");
  ASSERT_TRUE(told_within([&] { return watch.changed(news); }));
  EXPECT_EQ(names(), std::vector<std::string>{"NEW"}) << "a file written in the folder made";

  fs::last_write_time(folder, fs::last_write_time(folder) + std::chrono::seconds(7));
  ASSERT_TRUE(told_within([&] { return watch.changed(news); }));
  EXPECT_TRUE(news.everywhere) << "the folder's own time";
  EXPECT_FALSE(watch.changed(news)) << "at rest again";
}

// A change, made to the library as the changes before it left it.
struct Change {
  const char* name;
  void (*make)(const Library&);
};

const Change later_changes[] = {
    {"a bin file rewritten in place",
     [](const Library& l) { rewrite(l.banks() / "BANKA" / "BANKA.bin"); }},
    {"a txt file grown",
     [](const Library& l) { put(l.banks() / "BANKB" / "BANKB.txt", "P1,one\nP2\n"); }},
    {"a bank folder's own time",
     [](const Library& l) {
       const fs::path f = l.banks() / "BANKB";
       fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(7));
     }},
    {"a bank made", [](const Library& l) { make_bank(l.banks(), "BANKC"); }},
    {"the made bank's bin file rewritten",
     [](const Library& l) { rewrite(l.banks() / "BANKC" / "BANKC.bin"); }},
    {"a bin file removed", [](const Library& l) { fs::remove(l.banks() / "BANKA" / "BANKA.bin"); }},
    {"a bank renamed",
     [](const Library& l) { fs::rename(l.banks() / "BANKA", l.banks() / "BANKR"); }},
    {"the renamed bank's txt file made",
     [](const Library& l) { put(l.banks() / "BANKR" / "BANKR.txt", "R1\n"); }},
    {"a bank folder replaced by a file",
     [](const Library& l) {
       fs::remove_all(l.banks() / "BANKC");
       put(l.banks() / "BANKC", "x");
     }},
    {"the file replaced by a bank folder",
     [](const Library& l) {
       fs::remove(l.banks() / "BANKC");
       make_bank(l.banks(), "BANKC");
     }},
    // More names than are looked at one by one: the names are read again.
    // Links, as no folder made is told twice.
    {"many banks linked in at once",
     [](const Library& l) {
       make_bank(l.elsewhere(), "LINKED");
       for (int i = 0; i < 300; ++i) {
         fs::create_directory_symlink(l.elsewhere() / "LINKED",
                                      l.banks() / ("M" + std::to_string(i)));
       }
     }},
    {"a bank's file rewritten after them",
     [](const Library& l) { rewrite(l.banks() / "BANKB" / "BANKB.bin"); }},
    {"many banks removed at once",
     [](const Library& l) {
       for (int i = 0; i < 300; ++i) fs::remove(l.banks() / ("M" + std::to_string(i)));
     }},
    {"a folder that is no bank's made",
     [](const Library& l) { fs::create_directory(l.banks() / "two words"); }},
    {"a bank removed", [](const Library& l) { fs::remove_all(l.banks() / "BANKR"); }},
};

// The stamp looks again only where the watch saw a change: after each
// change, once told, it is another, and the one of a look at every bank;
// and at rest it stays. A bank folder linked in the folder under another
// name is looked at under both.
TEST(LibraryStamp, EachChangeIsLookedAtWhereItWasSeen) {
  const Library lib;
  std::error_code e;
  fs::create_directory_symlink("BANKB", lib.banks() / "ALIAS", e);
  if (e) GTEST_SKIP() << "cannot make a link to a folder here: " << e.message();
  std::string seen = lib.stamp();
  EXPECT_EQ(seen, library_stamp_walked(lib.banks().string()));
  for (const Change& c : later_changes) {
    SCOPED_TRACE(c.name);
    c.make(lib);
    EXPECT_TRUE(told_within([&] { return lib.stamp() != seen; })) << "the stamp did not change";
    // A folder made is told twice: what was written in it before its watch.
    seen = lib.stamp();
    EXPECT_EQ(lib.stamp(), seen) << "at rest";
    EXPECT_EQ(seen, library_stamp_walked(lib.banks().string()));
  }
}
#endif

}  // namespace
