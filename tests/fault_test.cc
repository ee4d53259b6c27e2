// Faults that only the system can make, injected into a real run with
// strace: the program is not changed or told. Each case shows the text the
// run prints and that nothing is left half-done.
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace e2e {

using namespace fixtures;

namespace {

// A run of the demo that fails after its eight positions with err, as the
// fault in strace_opts makes it; only the new folder is left.
Case demo_fails(const std::string& name, std::vector<std::string> strace_opts,
                const std::string& err) {
  Case c = demo_success(name, config_of(demo_picks));
  c.status = 1;
  c.out = demo_progress();
  c.err = err;
  c.made = {folder("DEMO")};
  c.strace = std::move(strace_opts);
  return c;
}

const std::string bin_not_created = "\nError: Could not create bin file.\n\n";
const std::string txt_not_created = "\nError: Could not create txt file.\n\n";
const std::string bin_not_written = "\nError: Could not write to bin file.\n\n";
const std::string txt_not_written = "\nError: Could not write to txt file.\n\n";

}  // namespace

std::vector<Case> strace_cases() {
  // The syncs of a run that makes its bank's folder: the temporary bin file,
  // the temporary txt file, the bank's folder, the working folder. Where the
  // file system has neither move, the direct writes of the bin file and the
  // txt file come between the second and the folder's.
  const std::vector<std::string> no_moves = {"-e", "trace=renameat2,link,linkat",
                                             "-e", "inject=renameat2:error=EINVAL",
                                             "-e", "inject=link,linkat:error=EPERM"};
  const auto and_fsync_fails = [&](int when) {
    std::vector<std::string> opts = no_moves;
    opts[1] += ",fsync";
    opts.insert(opts.end(), {"-e", "inject=fsync:error=EIO:when=" + std::to_string(when)});
    return opts;
  };
  std::vector<Case> cases = {
      // A folder sync that fails: the bank is not reported, and not left.
      demo_fails("bank_folder_sync_fails", inject("fsync", "error=EIO:when=3"), txt_not_written),
      demo_fails("working_folder_sync_fails", inject("fsync", "error=EIO:when=4"), txt_not_written),
      // A folder that cannot be opened for its sync, as one that can be
      // written but not read: the bank is removed, and the folder named.
      demo_fails(
          "bank_folder_cannot_be_opened_for_its_sync", inject("openat", "error=EACCES", "DEMO"),
          "\nError: Could not open folder DEMO to save the new bank; it must be readable.\n\n"),
      demo_fails("working_folder_cannot_be_read", inject("openat", "error=EACCES", "."),
                 "\nError: Could not open folder . to save the new bank; it must be readable.\n\n"),
      // Each move into place failing; the bin file already placed is taken
      // away again when the txt file's move fails.
      demo_fails("bin_move_fails", inject("renameat2", "error=EIO:when=1"), bin_not_created),
      demo_fails("txt_move_fails", inject("renameat2", "error=EIO:when=2"), txt_not_created),
      // Direct writes where neither move exists: each failing is undone.
      demo_fails("direct_bin_write_fails", and_fsync_fails(3), bin_not_written),
      demo_fails("direct_txt_write_fails", and_fsync_fails(4), txt_not_written),
  };
  // Without renames that never replace, the move is a link and an unlink,
  // which leaves no temporary file; without links either, the files are
  // written directly, and again nothing else is left.
  Case linked = demo_success("moves_by_link", config_of(demo_picks));
  linked.strace = inject("renameat2", "error=EINVAL");
  cases.push_back(linked);
  Case direct = demo_success("neither_move_exists", config_of(demo_picks));
  direct.strace = no_moves;
  cases.push_back(direct);

  // A read error after the first buffer of a source's txt file: that line
  // is not taken as empty, the file cannot be read.
  const std::string txt = "A1," + std::string(4090, 'a') + "\nSecond,line\n";
  Case second_read =
      fails_at("txt_second_read_fails", 1, demo_with(1, "LATE 2"),
               "\nError: Could not open txt file: LATE/LATE.txt.\n\n", bank_with_txt("LATE", txt));
  second_read.strace = inject("read", "error=EIO:when=2", "LATE/LATE.txt");
  cases.push_back(second_read);

  // fxbank-list in a working folder whose listing cannot be opened.
  Case unreadable;
  unreadable.name = "list_folder_cannot_be_read";
  unreadable.given = sources;
  unreadable.status = 1;
  unreadable.err = "Error: Could not read the banks folder.\n";
  unreadable.list = true;
  unreadable.strace = inject("openat", "error=EACCES", ".");
  cases.push_back(unreadable);

  // No descriptor left for a file (EMFILE, as a process at its limit of
  // open files meets it; ENFILE, the system's, is met the same): said so,
  // and never as a damaged bank. A listing stops there, fxbank-list's banks
  // named each get their own answer, and fxbank leaves what a failed
  // read leaves.
  const std::string too_many = ": too many files are open; close some programs and try again.";
  Case no_config = {"config_no_descriptor",
                    {"DEMO"},
                    demo_given(),
                    1,
                    header("DEMO"),
                    "\nError: Could not open DEMO.cfg" + too_many + "\n\n",
                    {}};
  no_config.strace = inject("openat", "error=EMFILE", "DEMO.cfg");
  cases.push_back(no_config);
  Case no_source = fails_at("source_bin_no_descriptor", 2, config_of(demo_picks),
                            "\nError: Could not open BANKB/BANKB.bin" + too_many + "\n\n");
  no_source.strace = inject("openat", "error=ENFILE", "BANKB/BANKB.bin");
  cases.push_back(no_source);
  // Writing the bank, each file made and each folder opened for its sync
  // meets the same: said so of the bank's file or folder, and the bank is
  // not left.
  struct Unwritten {
    const char* name;
    std::vector<std::string> strace;
    std::string shown;
  };
  std::vector<std::string> direct_bin = no_moves;
  direct_bin.insert(direct_bin.begin(), {"-P", "DEMO/DEMO.bin"});
  direct_bin[3] += ",openat";
  direct_bin.insert(direct_bin.end(), {"-e", "inject=openat:error=EMFILE"});
  const std::vector<Unwritten> unwritten = {
      {"bin_no_descriptor", inject("openat", "error=EMFILE", "DEMO/DEMO.bin.tmp"), "DEMO/DEMO.bin"},
      {"txt_no_descriptor", inject("openat", "error=ENFILE", "DEMO/DEMO.txt.tmp"), "DEMO/DEMO.txt"},
      {"direct_bin_no_descriptor", direct_bin, "DEMO/DEMO.bin"},
      {"bank_folder_no_descriptor_for_its_sync", inject("openat", "error=EMFILE", "DEMO"), "DEMO"},
      {"working_folder_no_descriptor_for_its_sync", inject("openat", "error=EMFILE", "."), "."},
  };
  for (const Unwritten& u : unwritten) {
    cases.push_back(
        demo_fails(u.name, u.strace, "\nError: Could not open " + u.shown + too_many + "\n\n"));
  }
  const std::vector<Node> three = join({bank("MODS"), bank("ROOMS"), bank("delays")});
  struct Listing {
    const char* name;
    std::vector<std::string> args;
    const char* path;
    std::string out;
    std::string err;
  };
  const std::vector<Listing> listings = {
      {"list_folder_no_descriptor",
       {},
       ".",
       "",
       "Error: Could not read the banks folder" + too_many + "\n"},
      {"list_bin_no_descriptor",
       {},
       "ROOMS/ROOMS.bin",
       rows_of("delays") + rows_of("MODS"),
       "Error: Could not open ROOMS/ROOMS.bin" + too_many + "\n"},
      {"list_txt_no_descriptor",
       {},
       "MODS/MODS.txt",
       rows_of("delays"),
       "Error: Could not open MODS/MODS.txt" + too_many + "\n"},
      {"listed_bank_no_descriptor",
       {"ROOMS", "MODS"},
       "ROOMS/ROOMS.bin",
       rows_of("MODS"),
       "Error: Could not open ROOMS/ROOMS.bin" + too_many + "\n"},
  };
  for (const Listing& l : listings) {
    Case c = {l.name, l.args, three, 1, l.out, l.err, {}};
    c.list = true;
    c.strace = inject("openat", "error=EMFILE", l.path);
    cases.push_back(c);
  }

  // The system refuses to make the bank's folder.
  Case no_folder = {"folder_cannot_be_made",
                    {"DEMO"},
                    demo_given(),
                    1,
                    header("DEMO"),
                    "\nError while creating folder: DEMO.\n\n",
                    {}};
  no_folder.strace = inject("mkdir,mkdirat", "error=EACCES");
  cases.push_back(no_folder);

  // fxbank-list and a bank folder that cannot be searched, as another
  // user's of mode 700 is: said rather than left out, as the system refuses
  // every look into it.
  Case locked = {"bank_folder_that_cannot_be_entered",
                 {},
                 join({bank("MODS"), bank("LOCK"), bank("ROOMS")}),
                 1,
                 rows_of("MODS") + rows_of("ROOMS"),
                 "Error: Could not open bank folder: LOCK.\n"};
  locked.list = true;
  locked.strace = {"-P", "LOCK/LOCK.bin", "-P", "LOCK/LOCK.txt"};
  const std::vector<std::string> refused = inject("openat,newfstatat,lstat,statx", "error=EACCES");
  locked.strace.insert(locked.strace.end(), refused.begin(), refused.end());
  cases.push_back(locked);
  for (Case& c : cases) c.linux_only = true;
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Strace, E2e, testing::ValuesIn(for_target(strace_cases())), case_name);

namespace {

// Which close of a traced run (counted from 1) closes a file whose name
// ends in suffix; 0 if none does. The trace is strace -y's.
int close_of(const std::string& trace, const std::string& suffix) {
  std::istringstream lines(trace);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("close(") == std::string::npos) continue;
    ++n;
    if (line.find(suffix + ">)") != std::string::npos) return n;
  }
  return 0;
}

TEST(StraceClose, AFailedCloseOfANewFileIsAFailedWrite) {
  const std::string missing = strace_missing();
  if (!missing.empty()) GTEST_SKIP() << "cannot inject the fault: " << missing;
  const std::pair<std::string, std::string> files[] = {
      {"DEMO.bin.tmp", bin_not_written},
      {"DEMO.txt.tmp", txt_not_written},
  };
  for (const auto& [file, text] : files) {
    SCOPED_TRACE(file);
    // Which close it is, from a run traced without a fault.
    Scratch s;
    const fs::path trace = s.root() / "trace";
    make_tree(s.dir, demo_given());
    Launch l;
    l.dir = s.dir;
    l.args = {"DEMO"};
    l.wrapper = {"strace", "-y", "-e", "trace=close", "-o", trace.string()};
    ASSERT_EQ(run(l).status, 0);
    const int n = close_of(read_file(trace), file);
    ASSERT_GT(n, 0) << read_file(trace);

    check(demo_fails("close_fails", inject("close", "error=EIO:when=" + std::to_string(n)), text));
  }
}

TEST(StraceTrace, AConfigInAnotherFolderIsBuiltThereWithoutAChangeOfFolder) {
  const std::string missing = strace_missing();
  if (!missing.empty()) GTEST_SKIP() << "cannot trace the run: " << missing;
  Scratch s;
  const fs::path trace = s.root() / "trace";
  std::vector<Node> given;
  for (const Node& n : demo_given()) given.push_back({"music/" + n.path, n.data, n.kind});
  make_tree(s.dir, given);
  Launch l;
  l.dir = s.dir;
  l.args = {"music/DEMO.cfg"};
  l.wrapper = {"strace", "-f", "-e", "trace=chdir,fchdir", "-o", trace.string()};
  const Result r = run(l);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(trace).find("chdir("), std::string::npos) << read_file(trace);
  std::vector<Node> made;
  for (const Node& n : built("DEMO", demo_picks))
    made.push_back({"music/" + n.path, n.data, n.kind});
  EXPECT_EQ(snapshot(s.dir), tree_after(given, made));
}

}  // namespace
}  // namespace e2e
