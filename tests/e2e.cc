// The runner of the end-to-end cases, the check that every console text of
// the programs is reached by some case, and the end-to-end tests' main.
//
// Arguments: --fxbank=PATH, --fxbank-list=PATH (the programs),
// --launcher="CMD ..." (a command to start them with, such as an
// emulator), --target=linux|windows (the system they were built for).
#include "e2e.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "skips.h"
#include "texts_reached.h"

namespace e2e {

using namespace fixtures;

std::vector<std::string> inject(const std::string& calls, const std::string& fault,
                                const std::string& path) {
  std::vector<std::string> opts;
  if (!path.empty()) opts = {"-P", path};
  opts.insert(opts.end(), {"-e", "trace=" + calls, "-e", "inject=" + calls + ":" + fault});
  return opts;
}

std::vector<Case> for_target(std::vector<Case> cases) {
  cases.erase(
      std::remove_if(cases.begin(), cases.end(),
                     [](const Case& c) { return target.windows ? c.linux_only : c.windows_only; }),
      cases.end());
  return cases;
}

std::string strace_missing() {
  if (target.windows) return "strace traces the Linux program only";
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    return "strace is missing or cannot trace here (apt-get install strace)";
  return "";
}

FatMount::FatMount(const fs::path& root) : mnt_(root / "fat") {
  const std::string image = (root / "fat.img").string();
  fs::create_directories(mnt_);
  if (geteuid() != 0) {
    why_ = "a FAT image is mounted by root only";
    return;
  }
  if (sh("command -v mkfs.fat >/dev/null") != 0) {
    why_ = "mkfs.fat is missing (apt-get install dosfstools)";
    return;
  }
  if (sh("truncate -s 64M '" + image + "' && mkfs.fat -F 32 '" + image + "' >/dev/null 2>&1") !=
      0) {
    why_ = "mkfs.fat failed";
    return;
  }
  const std::string m = "'" + mnt_.string() + "'";
  if (sh("mount -t vfat -o loop '" + image + "' " + m + " >/dev/null 2>&1") == 0) {
    unmount_ = "umount " + m;
  } else if (sh("command -v fusefat >/dev/null") != 0) {
    why_ = "the kernel has no vfat and fusefat is missing (apt-get install fusefat)";
    return;
  } else if (sh("fusefat -o rw+ '" + image + "' " + m + " >/dev/null 2>&1") == 0) {
    unmount_ = "fusermount -u " + m + " || umount " + m;
  } else {
    why_ = "neither the kernel's vfat nor fusefat could mount a FAT image here";
    return;
  }
  mounted_ = true;
}

FatMount::~FatMount() {
  if (mounted_) (void)sh(unmount_ + " >/dev/null 2>&1");
}

void check(const Case& c) {
  if (c.list && target.list_program.empty()) FAIL() << "--fxbank-list=PATH is needed";
  if (!c.strace.empty()) {
    const std::string why = strace_missing();
    if (!why.empty()) GTEST_SKIP() << "cannot inject the fault: " << why;
  }
  Scratch scratch;
  std::unique_ptr<FatMount> fat;
  fs::path dir = scratch.dir;
  if (c.on_fat) {
    fat = std::make_unique<FatMount>(scratch.root());
    if (!fat->ok()) GTEST_SKIP() << "no FAT file system here: " << fat->why();
    dir = fat->dir() / "work";
    fs::create_directory(dir);
  }
  make_tree(dir, c.given);

  Launch launch;
  launch.dir = dir;
  launch.args = c.args;
  launch.list = c.list;
  launch.file_size_limit = c.file_size_limit;
  launch.die_of_file_size = c.file_size_signal;
  launch.broken_pipe = c.broken_pipe;
  launch.full_output = c.full_output;
  launch.memory_limit_mb = c.memory_limit_mb;
  if (!c.strace.empty()) {
    launch.wrapper = {"strace", "-o", "/dev/null"};
    launch.wrapper.insert(launch.wrapper.end(), c.strace.begin(), c.strace.end());
  }
  const Result r = run(launch);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, on_target(c.out));
  EXPECT_EQ(c.strace.empty() ? r.err : without_strace_lines(r.err), on_target(c.err));
  EXPECT_EQ(snapshot(dir), tree_after(c.given, c.made));
}

TEST_P(E2e, Run) { check(GetParam()); }

namespace {

// The string literals of C++ source, with their escapes undone; comments,
// preprocessor lines and character literals are passed over. Literals with only whitespace
// between them are one, as the compiler joins them.
std::vector<std::string> string_literals(const std::string& src) {
  std::vector<std::string> found;
  std::size_t end = std::string::npos;  // just after the last string literal
  for (std::size_t i = 0; i < src.size(); ++i) {
    const bool directive = src[i] == '#' && (i == 0 || src[i - 1] == '\n');
    if (directive || src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (src[i] == '\'' || src[i] == '"') {
      const char quote = src[i];
      const bool joined =
          quote == '"' && end != std::string::npos && src.find_first_not_of(" \t\n", end) == i;
      std::string text;
      for (++i; i < src.size() && src[i] != quote; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) {
          const char e = src[++i];
          text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else {
          text += src[i];
        }
      }
      if (quote != '"') continue;
      if (joined) {
        found.back() += text;
      } else {
        found.push_back(text);
      }
      end = i + 1;
    }
  }
  return found;
}

// The texts in the programs' sources (every .cc file under src/): every
// string literal of the homes of the texts (core/messages.cc, which the
// console and the API share, and studio/api_messages.cc, the API's own),
// and elsewhere the literals that hold a newline and something besides
// line ends and a "%s", and in the studio's units the literals that start
// with "Error" (none should: its texts come from the homes).
std::set<std::string> texts_in_sources() {
  std::set<std::string> texts;
  const fs::path src = FXBANK_SOURCE_DIR;
  const std::set<std::string> homes = {"core/messages.cc", "studio/api_messages.cc"};
  // fxbank-studio's own console lines are checked by its tests.
  const std::string studio_main = "studio/fxbank_studio.cc";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string file = entry.path().lexically_relative(src).generic_string();
    if (entry.path().extension() != ".cc" || file == studio_main) continue;
    const bool home = homes.count(file) > 0;
    const bool api = file.compare(0, 7, "studio/") == 0;
    for (const std::string& text : string_literals(read_file(entry.path()))) {
      std::string rest = text;
      for (std::size_t at = rest.find("%s"); at != std::string::npos; at = rest.find("%s"))
        rest.erase(at, 2);
      const bool frame = rest.find_first_not_of("\r\n") == std::string::npos;
      // The page that sends a browser on to fxbank-studio (in the sys unit)
      // is HTML, no console text.
      const bool html =
          text.find("html") != std::string::npos || text.find("</") != std::string::npos;
      if (frame || html) continue;
      if (home || text.find('\n') != std::string::npos || (api && text.compare(0, 5, "Error") == 0))
        texts.insert(text);
    }
  }
  return texts;
}

// Where each string literal of the programs' sources is written: the files
// under src/ (.cc and .h alike), a file named once for each time.
std::map<std::string, std::vector<std::string>> literal_places() {
  std::map<std::string, std::vector<std::string>> places;
  const fs::path src = FXBANK_SOURCE_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h")) continue;
    const std::string file = entry.path().lexically_relative(src).generic_string();
    for (const std::string& text : string_literals(read_file(entry.path())))
      places[text].push_back(file);
  }
  return places;
}

// The headers that each file of src/ includes of the project's own.
std::vector<std::pair<std::string, std::string>> project_includes() {
  std::vector<std::pair<std::string, std::string>> found;
  const fs::path src = FXBANK_SOURCE_DIR;
  const std::regex include("^#include \"([^\"]+)\"");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string file = entry.path().lexically_relative(src).generic_string();
    std::istringstream lines(read_file(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, include)) found.emplace_back(file, m[1]);
    }
  }
  return found;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The layers: the core, which every program links, includes nothing of the
// console's or the studio's, and of the system layer nothing of the
// studio's; the console's units include nothing of the studio's; and the
// console programs' front ends stand on the build and the listing, never on
// the bank files, the txt unit or the config reader.
TEST(Layers, EachFileIncludesOnlyWhatItsLayerMay) {
  const std::set<std::string> front_ends = {"console/fxbank.cc", "console/fxbank_list.cc"};
  const std::set<std::string> beneath_front_ends = {"core/bank_files.h", "core/txt_file.h",
                                                    "core/config_reader.h"};
  std::size_t seen = 0;
  for (const auto& [file, header] : project_includes()) {
    ++seen;
    const bool core = starts_with(file, "core/");
    const bool sys_common = file == "sys/posix.cc" || file == "sys/win32.cc" ||
                            file == "sys/files.h" || file == "sys/console.h";
    if (core || sys_common || starts_with(file, "console/")) {
      EXPECT_FALSE(starts_with(header, "studio/")) << file << " includes " << header;
    }
    if (core || sys_common) {
      EXPECT_FALSE(starts_with(header, "console/")) << file << " includes " << header;
      EXPECT_NE(header, "sys/studio.h") << file << " includes " << header;
    }
    if (front_ends.count(file) > 0) {
      EXPECT_EQ(beneath_front_ends.count(header), 0u) << file << " includes " << header;
    }
  }
  EXPECT_GT(seen, 50u) << "the sources' includes were not found";
}

TEST(ConsoleTexts, EachIsReachedByACase) {
  const std::pair<const char*, std::vector<Case>> tables[] = {
      {"Fxbank", fxbank_cases()},
      {"List", list_cases()},
      {"Strace", strace_cases()},
      {"Fat", fat_cases()},
  };
  std::set<std::string> listed;
  for (const texts::Reached& r : texts::texts_reached) {
    listed.insert(r.text);
    // tests/api_test.cc and tests/studio_test.cc check these
    if (r.table == std::string("Api") || r.table == std::string("Studio")) continue;
    const Case* found = nullptr;
    for (const auto& [table, cases] : tables) {
      for (const Case& c : cases) {
        if (r.table == std::string(table) && c.name == r.name) found = &c;
      }
    }
    ASSERT_NE(found, nullptr) << r.table << "/" << r.name;
    EXPECT_TRUE(std::regex_search(found->out + found->err, texts::format_pattern(r.text)))
        << "case " << r.table << "/" << r.name << " does not print " << r.text;
  }
  for (const auto& u : texts::texts_unreached) listed.insert(u.first);
  const std::set<std::string> in_sources = texts_in_sources();
  for (const std::string& t : listed) EXPECT_EQ(in_sources.count(t), 1u) << "in no source: " << t;
  // Each text has one home: written a second time anywhere, even the same,
  // it would go its own way at the first change.
  const auto places = literal_places();
  for (const std::string& t : listed) {
    const auto at = places.find(t);
    if (at == places.end() || at->second.size() < 2) continue;
    std::string files;
    for (const std::string& file : at->second) files += " " + file;
    ADD_FAILURE() << "written " << at->second.size() << " times, in" << files << ": " << t;
  }
  for (const std::string& t : in_sources) EXPECT_EQ(listed.count(t), 1u) << "not listed: " << t;
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  // The target first: the tables are made for it when GoogleTest starts.
  if (!parse_target(argc, argv)) return 2;
  testing::InitGoogleTest(&argc, argv);
  return skips::run_all_tests();
}
