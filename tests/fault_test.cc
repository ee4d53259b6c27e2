// Faults that only the system can make, injected into a real run with
// strace: the program is not changed or told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "process.h"

namespace {

using namespace fixtures;

std::vector<Node> demo_given() { return join({sources, {{"DEMO.cfg", config_of(demo_picks)}}}); }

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

TEST(Faults, AFailedCloseOfANewFileIsAFailedWrite) {
  if (target.windows) GTEST_SKIP() << "strace traces the Linux program only";
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0)
      << "cannot inject the fault: strace is missing (apt-get install strace)";
  const std::pair<std::string, std::string> files[] = {
      {"DEMO.bin.tmp", "\nError: Could not write to bin file.\n\n"},
      {"DEMO.txt.tmp", "\nError: Could not write to txt file.\n\n"},
  };
  for (const auto& [file, text] : files) {
    SCOPED_TRACE(file);
    Scratch s;
    const fs::path trace = s.dir.parent_path() / "trace";
    make_tree(s.dir, demo_given());
    Launch l;
    l.dir = s.dir;
    l.args = {"DEMO"};
    l.wrapper = {"strace", "-y", "-e", "trace=close", "-o", trace.string()};
    ASSERT_EQ(run(l).status, 0);
    const int n = close_of(read_file(trace), file);
    ASSERT_GT(n, 0) << read_file(trace);

    Scratch f;
    make_tree(f.dir, demo_given());
    l.dir = f.dir;
    l.wrapper = {"strace",
                 "-o",
                 "/dev/null",
                 "-e",
                 "trace=close",
                 "-e",
                 "inject=close:error=EIO:when=" + std::to_string(n)};
    const Result r = run(l);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, header("DEMO") + collecting + progress(demo_picks, 8));
    EXPECT_EQ(r.err, text);
    EXPECT_EQ(snapshot(f.dir), tree_after(demo_given(), {folder("DEMO")}));
  }
}

TEST(Faults, AFolderThatCannotBeReadIsSaidByTheListing) {
  if (target.windows) GTEST_SKIP() << "strace traces the Linux program only";
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0)
      << "cannot inject the fault: strace is missing (apt-get install strace)";
  ASSERT_FALSE(target.list_program.empty()) << "--fxbank-list=PATH is needed";
  // Opening the working folder for its listing fails; nothing else does.
  Scratch s;
  make_tree(s.dir, sources);
  Launch l;
  l.dir = s.dir;
  l.list = true;
  l.wrapper = {"strace",       "-o", "/dev/null",
               "-P",           ".",  "-e",
               "trace=openat", "-e", "inject=openat:error=EACCES"};
  const Result r = run(l);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(without_strace_lines(r.err), "Error: Could not read the banks folder.\n");
}

TEST(Faults, AConfigInAnotherFolderIsBuiltThereWithoutAChangeOfFolder) {
  if (target.windows) GTEST_SKIP() << "strace traces the Linux program only";
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0)
      << "cannot trace the run: strace is missing (apt-get install strace)";
  Scratch s;
  const fs::path trace = s.dir.parent_path() / "trace";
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
  for (const Node& n : built("DEMO", demo_picks)) made.push_back({"music/" + n.path, n.data, n.kind});
  EXPECT_EQ(snapshot(s.dir), tree_after(given, made));
}

}  // namespace
