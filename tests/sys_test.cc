// The sys unit's contracts, as sys_files.h and sys_console.h state them,
// on the system built for.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch.h"
#include "sys/console.h"
#include "sys/files.h"

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// A descriptor, closed at the end of its scope.
struct Closing {
  int fd;
  ~Closing() {
    // A failed open leaves fd negative, and the destructor still runs when an ASSERT returns
    // early, so the check keeps close from being given -1. A copy of a Closing would close the
    // same descriptor a second time.
    if (fd >= 0) ::close(fd);
  }
};
#endif

// GoogleTest builds a new Sys for each test. RemoveAndListFolder expects exactly the names it made
// itself, so scratch_.dir must start out empty.
class Sys : public testing::Test {
 protected:
  // A name may hold several parts, as "missing/new" does, but must be relative: joining an
  // absolute path would drop scratch_.dir.
  std::string at(const std::string& name) const { return (scratch_.dir / name).string(); }
  void put(const std::string& name, const std::string& data) const {
    // Binary mode keeps newlines as given on Windows too. The temporary stream closes at the
    // semicolon, so the bytes are written out before the next step reads them.
    std::ofstream(at(name), std::ios::binary) << data;
  }
  std::string get(const std::string& name) const {
    // A file that cannot be opened reads as "", just like an empty one, so a test that must know
    // whether a name is there asks fs::exists.
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fixtures::Scratch scratch_;
};

TEST_F(Sys, TheSystemsConventionsAgree) {
  EXPECT_TRUE(sys::is_separator(sys::separator));
  EXPECT_TRUE(sys::is_separator('/'));
  EXPECT_EQ(sys::is_separator('\\'), sys::separator == '\\');
  // Both sides must be true or both false: CR LF is folded exactly where lines end in it.
  EXPECT_EQ(std::string(sys::line_end) == "\r\n", sys::folds_crlf);
}

TEST_F(Sys, CreateNewNeverOpensWhatIsThere) {
  // Starts as failed, so that the made expected below can only come from the call.
  sys::Create result = sys::Create::failed;
  const int fd = sys::create_new(at("new"), result);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(result, sys::Create::made);
  EXPECT_EQ(sys::write(fd, "abc", 3), 3);
  EXPECT_TRUE(sys::sync(fd));
  EXPECT_TRUE(sys::close(fd));
  EXPECT_EQ(get("new"), "abc");

  // The name is in use now. Reading "abc" again afterwards shows that the refused call did not
  // truncate the file either.
  EXPECT_EQ(sys::create_new(at("new"), result), -1);
  EXPECT_EQ(result, sys::Create::taken);
  EXPECT_EQ(get("new"), "abc");
  fs::create_directory(at("folder"));
  EXPECT_EQ(sys::create_new(at("folder"), result), -1);
  EXPECT_EQ(result, sys::Create::taken);
  // A missing parent is failed, not taken, since nothing holds the name.
  EXPECT_EQ(sys::create_new(at("missing/new"), result), -1);
  EXPECT_EQ(result, sys::Create::failed);
#ifndef _WIN32
  // The link itself holds the name although its target does not exist. Creating through it would
  // make the file "nowhere", which the last check rules out.
  fs::create_symlink("nowhere", at("dangling"));
  EXPECT_EQ(sys::create_new(at("dangling"), result), -1);
  EXPECT_EQ(result, sys::Create::taken);
  EXPECT_FALSE(fs::exists(at("nowhere")));
#endif
}

TEST_F(Sys, ReadGivesTheCountThenZeroAtTheEnd) {
  put("file", "hello");
  int fd = -1;
  EXPECT_EQ(sys::open_read(at("missing"), fd), sys::OpenFile::missing);
  ASSERT_EQ(sys::open_read(at("file"), fd), sys::OpenFile::opened);
  ASSERT_GE(fd, 0);
  char buf[16];
  EXPECT_EQ(sys::read(fd, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "hel");
  // The descriptor keeps its place: 3 of the 5 bytes are read, so asking for 16 gives the 2 left,
  // and the next read gives 0 for the end.
  EXPECT_EQ(sys::read(fd, buf, sizeof buf), 2);
  EXPECT_EQ(sys::read(fd, buf, sizeof buf), 0);
  EXPECT_TRUE(sys::close(fd));
}

// What open_file opens is told by its reads: a file's bytes from any
// offset, then its end; a folder's read fails, and on Linux so does a
// FIFO's, though bytes wait in it and a writer holds it open, without
// taking them; a device reads as many bytes as are asked, and only
// is_regular tells it from a file.
TEST_F(Sys, OpenFileIsToldByItsReads) {
  put("file", "hello");
  int fd = -1;
  EXPECT_EQ(sys::open_file(at("missing"), fd), sys::OpenFile::missing);
  ASSERT_EQ(sys::open_file(at("file"), fd), sys::OpenFile::opened);
  char buf[16];
  EXPECT_EQ(sys::read_at(fd, buf, 3, 0), 3);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(sys::read_at(fd, buf, sizeof buf, 3), 2);
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(sys::read_at(fd, buf, sizeof buf, 5), 0);
  EXPECT_TRUE(sys::is_regular(fd));
  EXPECT_TRUE(sys::close(fd));

  fs::create_directory(at("folder"));
  // Either answer passes: the open may be refused, or it may succeed as long as the read then
  // fails. Only the second leaves a descriptor to close.
  const sys::OpenFile folder = sys::open_file(at("folder"), fd);
  if (folder == sys::OpenFile::opened) {
    EXPECT_EQ(sys::read_at(fd, buf, sizeof buf, 0), -1);
    EXPECT_FALSE(sys::is_regular(fd));
    EXPECT_TRUE(sys::close(fd));
  } else {
    EXPECT_EQ(folder, sys::OpenFile::failed);
  }
#ifndef _WIN32
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  // There is no writer yet, and a plain blocking open for reading would wait for one, so open_file
  // must not wait here.
  ASSERT_EQ(sys::open_file(at("fifo"), fd), sys::OpenFile::opened);
  {
    // Has to follow open_file: a non-blocking open for writing fails while nobody has the FIFO
    // open for reading.
    const Closing writer{::open(at("fifo").c_str(), O_WRONLY | O_NONBLOCK)};
    ASSERT_GE(writer.fd, 0);
    ASSERT_EQ(::write(writer.fd, "waiting", 7), 7);
    EXPECT_EQ(sys::read_at(fd, buf, sizeof buf, 0), -1);
    EXPECT_FALSE(sys::is_regular(fd));
    EXPECT_EQ(::read(fd, buf, sizeof buf), 7);  // the bytes are still there
  }
  EXPECT_TRUE(sys::close(fd));

  ASSERT_EQ(sys::open_file("/dev/zero", fd), sys::OpenFile::opened);
  EXPECT_EQ(sys::read_at(fd, buf, sizeof buf, 0), static_cast<long>(sizeof buf));
  EXPECT_FALSE(sys::is_regular(fd));
  EXPECT_TRUE(sys::close(fd));
#endif
}

TEST_F(Sys, FoldersAreToldFromFiles) {
  put("file", "x");
  fs::create_directory(at("folder"));
  EXPECT_TRUE(sys::is_folder(at("folder")));
  EXPECT_FALSE(sys::is_folder(at("file")));
  EXPECT_FALSE(sys::is_folder(at("missing")));
  EXPECT_EQ(sys::make_folder(at("folder")), sys::MakeFolder::exists);
  EXPECT_EQ(sys::make_folder(at("new")), sys::MakeFolder::made);
  EXPECT_EQ(sys::make_folder(at("file/new")), sys::MakeFolder::failed);
  EXPECT_EQ(sys::sync_folder(at("folder")), sys::SyncFolder::done);
#ifndef _WIN32
  // The target is resolved from the link's own folder, so the working folder does not matter.
  fs::create_directory_symlink("folder", at("link"));
  EXPECT_TRUE(sys::is_folder(at("link")));
  // Windows has nothing to open here: its moves write through instead.
  EXPECT_EQ(sys::sync_folder(at("missing")), sys::SyncFolder::cannot_open);
#endif
}

TEST_F(Sys, MoveNewNeverReplaces) {
  put("from", "new");
  put("to", "old");
  EXPECT_EQ(sys::move_new(at("from"), at("to")), sys::Move::taken);
  EXPECT_EQ(get("from"), "new");
  EXPECT_EQ(get("to"), "old");
  fs::create_directory(at("folder"));
  EXPECT_EQ(sys::move_new(at("from"), at("folder")), sys::Move::taken);
  EXPECT_EQ(sys::move_new(at("missing"), at("other")), sys::Move::failed);
  // Needs "from" to have survived both refused moves above.
  EXPECT_EQ(sys::move_new(at("from"), at("moved")), sys::Move::done);
  EXPECT_FALSE(fs::exists(at("from")));
  EXPECT_EQ(get("moved"), "new");
}

TEST_F(Sys, RemoveAndListFolder) {
  put("a", "x");
  put("b", "y");
  fs::create_directory(at("c"));
  sys::remove(at("a"));
  sys::remove(at("missing"));
  // An entry that is no file here, so the comparison fails if list_folder appends to names instead
  // of replacing them.
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(sys::list_folder(scratch_.dir.string(), names));
  // A folder's entries come in no set order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
  ASSERT_TRUE(sys::list_folder(at("c"), names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(sys::list_folder(at("missing"), names));
}

// One walk of a folder for both: list_folder takes every entry, links
// whatever they lead to; list_subfolders the folders and the links to
// folders alone.
TEST_F(Sys, ListSubfoldersOnlyFoldersAndLinksToThem) {
  put("file", "x");
  fs::create_directory(at("folder"));
#ifdef _WIN32
  const std::vector<std::string> all = {"file", "folder"};
  const std::vector<std::string> folders = {"folder"};
#else
  fs::create_directory_symlink("folder", at("to_folder"));
  fs::create_symlink("file", at("to_file"));
  fs::create_symlink("nowhere", at("dangling"));
  // Written in sorted order, because names is sorted before it is compared. The links to a file
  // and to nothing are missing from folders below.
  const std::vector<std::string> all = {"dangling", "file", "folder", "to_file", "to_folder"};
  const std::vector<std::string> folders = {"folder", "to_folder"};
#endif
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(sys::list_subfolders(scratch_.dir.string(), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, folders);
  ASSERT_TRUE(sys::list_folder(scratch_.dir.string(), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, all);
  ASSERT_TRUE(sys::list_subfolders(at("folder"), names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(sys::list_subfolders(at("missing"), names));
}

// The test sets up no output of its own, so the result depends on where the run's standard output
// goes.
TEST_F(Sys, OutputWithAReaderIsWritten) { EXPECT_EQ(sys::end_output(), sys::Output::written); }

}  // namespace
