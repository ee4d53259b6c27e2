// Banks made on a FAT file system, as on the SD cards that musicians copy
// banks to. Through FUSE such a file system can neither rename without
// replacing nor link, so the files are written directly: still never over
// anything, and never left half-made after a failure.
#include <string>
#include <vector>

#include "e2e.h"

namespace e2e {

using namespace fixtures;

std::vector<Case> fat_cases() {
  std::vector<Case> cases = {demo_success("demo", config_of(demo_picks))};
  Case there = demo_success("txt_file_already_there", config_of(demo_picks));
  there.given.insert(there.given.end(), {folder("DEMO"), {"DEMO/DEMO.txt", "old\n"}});
  there.status = 1;
  there.out = header("DEMO");
  there.err = already_exists("DEMO/DEMO.txt");
  there.made = {};
  cases.push_back(there);
  // A sync that fails: the bin file's or the txt file's, written directly
  // (the 3rd and 4th fsync, after those of the temporary files). The rename
  // that never replaces fails as it does through FUSE, so that the kernel's
  // vfat, which has it, takes the same path.
  for (const auto& [when, file] : {std::pair<int, const char*>{3, "bin"}, {4, "txt"}}) {
    Case c =
        demo_success(std::string("sync_of_the_") + file + "_file_fails", config_of(demo_picks));
    c.status = 1;
    c.out = demo_progress();
    c.err = std::string("\nError: Could not write to ") + file + " file.\n\n";
    c.made = {folder("DEMO")};
    c.strace = {"-e", "trace=renameat2,fsync",
                "-e", "inject=renameat2:error=EINVAL",
                "-e", "inject=fsync:error=EIO:when=" + std::to_string(when)};
    cases.push_back(c);
  }
  for (Case& c : cases) {
    c.on_fat = true;
    c.linux_only = true;
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RootFat, E2e, testing::ValuesIn(for_target(fat_cases())), case_name);

}  // namespace e2e
