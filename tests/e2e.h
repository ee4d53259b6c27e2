// The one form of an end-to-end case, for both programs: a working
// directory given byte for byte, the arguments, how the run is made (a
// file-size limit, a fault that strace injects, a FAT file system), and the
// exit status, standard output, standard error and whole directory tree
// expected afterwards, byte for byte.
//
// A table of cases is a function returning std::vector<Case>, handed to
//   INSTANTIATE_TEST_SUITE_P(Name, E2e, testing::ValuesIn(for_target(cases())), case_name);
// in a file of its own. Name says which ctest entry runs it: names starting
// with "Strace" need strace (entry e2e_strace), with "Root" need root
// (e2e_root), any other runs everywhere (e2e, and e2e_windows under Wine).
//
// Texts are written as the Linux program prints them; for Windows every
// '/' in a console text becomes '\' and every newline there and in a
// written txt file becomes CR LF, and "$RENAME" in a text is the rename
// command of the target's shell (fixtures::on_target).
#ifndef FXBANK_TESTS_E2E_H_
#define FXBANK_TESTS_E2E_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"

namespace e2e {

namespace fs = std::filesystem;
using fixtures::Node;

struct Case {
  std::string name;
  std::vector<std::string> args = {};
  std::vector<Node> given = {};  // the working directory before the run
  int status = 0;
  std::string out;
  std::string err;
  std::vector<Node> made = {};  // what the run adds to the working directory

  // How the run is made.
  bool list = false;  // fxbank-list rather than fxbank
  rlim_t file_size_limit = RLIM_INFINITY;
  bool file_size_signal = false;  // the limit's signal is left at its default
  bool broken_pipe = false;       // standard output is a pipe that no one reads
  bool full_output = false;       // standard output is /dev/full
  unsigned memory_limit_mb = 0;   // see Launch
  bool linux_only = false;        // needs what a Windows program cannot see
  bool windows_only = false;      // what only the Windows program does
  // strace's options for the run, as inject() gives them: the run is made
  // under strace, whose own lines ("strace: ...") are left out of err.
  std::vector<std::string> strace = {};
  bool on_fat = false;  // the working directory is on a FAT file system
};

// A run that builds DEMO from demo_picks with cfg as its config file.
inline Case demo_success(const std::string& name, const std::string& cfg) {
  return {name,
          {"DEMO"},
          fixtures::join({fixtures::sources, {{"DEMO.cfg", cfg}}}),
          0,
          fixtures::demo_progress() + fixtures::success,
          "",
          fixtures::built("DEMO", fixtures::demo_picks)};
}

// A run that fails at position k (counted from 1) with err, after the
// positions before it were collected; only the new folder is made.
inline Case fails_at(const std::string& name, std::size_t k, const std::string& cfg,
                     const std::string& err, std::vector<Node> extra = {}) {
  return {name,
          {"DEMO"},
          fixtures::join({fixtures::sources, std::move(extra), {{"DEMO.cfg", cfg}}}),
          1,
          fixtures::header("DEMO") + fixtures::collecting +
              fixtures::progress(fixtures::demo_picks, k - 1),
          err,
          {fixtures::folder("DEMO")}};
}

// strace's options that make the calls named (comma-separated) fail as
// fault says, such as "error=EIO:when=4"; path, if given, limits it to the
// calls on that path.
std::vector<std::string> inject(const std::string& calls, const std::string& fault,
                                const std::string& path = "");

// The cases that the program under test can meet: on Windows, those that
// are not linux_only; elsewhere, those that are not windows_only.
std::vector<Case> for_target(std::vector<Case> cases);

// Every case of every table, for the check of the console texts.
std::vector<Case> fxbank_cases();
std::vector<Case> list_cases();
std::vector<Case> strace_cases();
std::vector<Case> fat_cases();

// Runs c in a fresh working directory and checks all that it expects. A
// case whose fault cannot be set up here is skipped, and says why.
void check(const Case& c);

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class E2e : public testing::TestWithParam<Case> {};

// A FAT file system in an image file, mounted (through fusefat, or the
// kernel's vfat) while it lives. ok() false, with why() saying why, where
// it cannot be made or mounted here.
class FatMount {
 public:
  explicit FatMount(const fs::path& root);
  ~FatMount();
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& dir() const { return mnt_; }

 private:
  fs::path mnt_;
  std::string unmount_;
  bool mounted_ = false;
  std::string why_;
};

// The reason a test needing strace cannot run here, or empty.
std::string strace_missing();

}  // namespace e2e

#endif  // FXBANK_TESTS_E2E_H_
