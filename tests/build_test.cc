#include "core/build.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/bank_format.h"
#include "core/studio_build.h"
#include "descriptors.h"
#include "sys/files.h"
#include "unit_folder.h"

namespace {

// What a build reported, step by step, in one string.
class Recorded : public BuildReport {
 public:
  void creating(const std::string& name) override { steps += "creating " + name + ";"; }
  void collecting() override { steps += "collecting;"; }
  void position(unsigned k, const std::string& program, const std::string& bank) override {
    steps += std::to_string(k) + "=" + program + "@" + bank + ";";
  }
  void writing() override { steps += "writing;"; }
  std::string steps;
};

// Program p (1 to 8) of a source bank: 512 bytes that no other holds.
std::string program_bytes(const std::string& bank, int p) {
  std::string s(program_size, '\0');
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char>(bank[0] * 7 + bank.back() * 3 + p * 31 + static_cast<int>(i));
  return s;
}

class Build : public InFolder {
 protected:
  // Source banks S1 to S4 and the configs that pick from them, in folder.
  static void sources(const std::string& folder = ".") {
    for (const std::string b : {"S1", "S2", "S3", "S4"}) {
      fs::create_directories(folder + "/" + b);
      std::string bin;
      std::string txt;
      for (int p = 1; p <= 8; ++p) {
        bin += program_bytes(b, p);
        txt += b + "p" + std::to_string(p) + ",line " + std::to_string(p) + "\n";
      }
      put(folder + "/" + b + "/" + b + ".bin", bin);
      put(folder + "/" + b + "/" + b + ".txt", txt);
    }
  }
  // A config of eight picks from bank, the programs counted down from
  // first, and the bin file that it makes.
  static std::string config(const std::string& bank, int first, std::string& bin) {
    std::string cfg;
    bin.clear();
    for (int k = 0; k < 8; ++k) {
      const int p = (first - k + 16) % 8 + 1;
      cfg += bank + " " + std::to_string(p) + "\n";
      bin += program_bytes(bank, p);
    }
    return cfg;
  }
};

TEST_F(Build, ReportsEachStepAndMakesTheBank) {
  sources();
  std::string bin;
  put("NEW.cfg", config("S2", 3, bin));
  Recorded r;
  const BuildOutcome o = build_bank("", "NEW", "NEW.cfg", r);
  EXPECT_EQ(o.result, Built::created);
  EXPECT_EQ(r.steps,
            "creating NEW;collecting;1=S2p4@S2;2=S2p3@S2;3=S2p2@S2;4=S2p1@S2;5=S2p8@S2;"
            "6=S2p7@S2;7=S2p6@S2;8=S2p5@S2;writing;");
  EXPECT_EQ(get("NEW/NEW.bin"), bin);
  EXPECT_EQ(listing("NEW"), "NEW.bin NEW.txt ");
}

// A build from entries in memory reports and makes what a build from a
// config of those entries does; only it refuses a bank folder that is a
// link, which fxbank builds through, the user's own choice.
TEST_F(Build, FromEntriesAsFromTheirConfig) {
  sources();
  std::string bin;
  const std::string cfg = config("S3", 5, bin);
  put("CFG.cfg", cfg);
  Entries entries;
  for (unsigned k = 0; k < programs_per_bank; ++k)
    entries[k] = {"S3", static_cast<std::uint32_t>(cfg[k * 5 + 3] - '0')};
  Recorded from_config;
  ASSERT_EQ(build_bank("", "CFG", "CFG.cfg", from_config).result, Built::created);
  Recorded from_entries;
  ASSERT_EQ(build_bank("", "MEM", entries, from_entries).result, Built::created);
  EXPECT_EQ(from_entries.steps.substr(from_entries.steps.find(';')),
            from_config.steps.substr(from_config.steps.find(';')));
  EXPECT_EQ(get("MEM/MEM.bin"), bin);
  EXPECT_EQ(get("MEM/MEM.txt"), get("CFG/CFG.txt"));
#ifndef _WIN32
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "LINK");
  put("LINK.cfg", cfg);
  Recorded r;
  const BuildOutcome refused = build_bank("", "LINK", entries, r);
  EXPECT_EQ(refused.result, Built::folder_is_link);
  EXPECT_EQ(refused.path, "LINK");
  EXPECT_TRUE(fs::is_empty("elsewhere"));
  ASSERT_EQ(build_bank("", "LINK", "LINK.cfg", r).result, Built::created);
  EXPECT_EQ(get("elsewhere/LINK.bin"), bin);
#endif
}

TEST_F(Build, FailuresCarryWhatTheirTextsNeed) {
  sources();
  put("NUM.cfg", "S1 1\nS1 2\nS1 -3\n");
  put("SRC.cfg", "S1 1\nGONE 2\n");
  const std::string sep(1, sys::separator);
  struct Want {
    const char* name;
    Built result;
    unsigned position;
    int number;
    std::string path;
  } const wants[] = {
      {"", Built::name_missing, 0, 0, ""},
      {"TENLETTERS", Built::name_too_long, 0, 0, ""},
      {"CON", Built::name_refused, 0, 0, ""},
      {"NONE", Built::config_unread, 0, 0, ""},
      {"NUM", Built::entry_unread, 3, -3, ""},
      {"SRC", Built::source_bin_unread, 0, 0, "GONE" + sep + "GONE.bin"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    Recorded r;
    const BuildOutcome o = build_bank("", w.name, std::string(w.name) + ".cfg", r);
    EXPECT_EQ(o.result, w.result);
    EXPECT_EQ(o.position, w.position);
    EXPECT_EQ(o.number, w.number);
    EXPECT_EQ(o.path, w.path);
  }
  // A file that cannot be read gives its own result, as it is.
  Recorded unread;
  EXPECT_EQ(build_bank("", "NONE", "NONE.cfg", unread).config_read, ConfigRead::cannot_open);
  EXPECT_EQ(build_bank("", "NUM", "NUM.cfg", unread).entry_read, ReadEntry::illegal_number);
  EXPECT_EQ(build_bank("", "SRC", "SRC.cfg", unread).bin_read, BinRead::cannot_open);
  // A refused name carries its fault, as a new bank's: a leading '-' too.
  put("-X.cfg", "S1 1\n");
  for (const auto& [name, kind] :
       {std::pair<std::string, NameFault::Kind>{"CON", NameFault::device},
        {"-X", NameFault::leading_dash}}) {
    Recorded r;
    const BuildOutcome o = build_bank("", name, name + ".cfg", r);
    EXPECT_EQ(o.result, Built::name_refused) << name;
    EXPECT_EQ(o.name_fault.kind, kind) << name;
  }
}

// A build that the system refuses for want of descriptors is the
// system's failure, said as such, whichever file it stopped at: the
// config, or the first source of a build from entries.
TEST_F(Build, NoDescriptorLeftIsTheSystems) {
  sources();
  std::string bin;
  put("NEW.cfg", config("S2", 1, bin));
  Entries entries;
  for (unsigned k = 0; k < 8; ++k) entries[k] = {"S2", k + 1};
  DescriptorsTaken taken("NEW.cfg");
  ASSERT_TRUE(taken.taken());
  Recorded r;
  const BuildOutcome from_config = build_bank("", "NEW", "NEW.cfg", r);
  const BuildOutcome from_entries = build_bank("", "NEW", entries, r);
  taken.give_back();
  EXPECT_EQ(from_config.result, Built::config_unread);
  EXPECT_EQ(from_config.config_read, ConfigRead::no_descriptor);
  EXPECT_EQ(blame(from_config), Blame::system);
#ifdef _WIN32
  // The bank's folder is held through a handle of the system's, not a
  // descriptor of the C runtime's: the first source stops the build.
  EXPECT_EQ(from_entries.result, Built::source_bin_unread);
  EXPECT_EQ(from_entries.bin_read, BinRead::no_descriptor);
#else
  EXPECT_EQ(from_entries.result, Built::no_descriptor);
  EXPECT_EQ(from_entries.path, "NEW");
  EXPECT_FALSE(fs::exists("NEW"));
#endif
  EXPECT_EQ(blame(from_entries), Blame::system);
  // Once descriptors are there again, the same build makes its bank.
  EXPECT_EQ(build_bank("", "NEW", "NEW.cfg", r).result, Built::created);
  EXPECT_EQ(get("NEW/NEW.bin"), bin);
}

TEST_F(Build, WorksInTheFolderGivenAndNeverChangesTheWorkingFolder) {
  fs::create_directory("music");
  sources("music");
  const fs::path here = fs::current_path();
  for (int i = 0; i < 20; ++i) {
    const std::string name = "B" + std::to_string(i);
    std::string bin;
    put("music/" + name + ".cfg", config("S3", i, bin));
    Recorded r;
    ASSERT_EQ(build_bank("music/", name, name + ".cfg", r).result, Built::created) << name;
    EXPECT_EQ(get("music/" + name + "/" + name + ".bin"), bin) << name;
    EXPECT_EQ(fs::current_path(), here);
  }
  EXPECT_FALSE(fs::exists("B0"));
}

// A studio's build whose stop comes at one of its steps, which its own
// gate asks for: the step is made first, then the stop gives the build up
// (or cannot, once the moves have begun).
class StopsAt final : public WriteGate {
 public:
  explicit StopsAt(int at) : at_(at) {}
  sys::MakeFolder make_folder(const std::string& path) override {
    const sys::MakeFolder made = stop_.make_folder(path);
    step();
    return made;
  }
  int create_new(const sys::Folder& dir, const std::string& name, sys::Create& result) override {
    const int fd = stop_.create_new(dir, name, result);
    step();
    return fd;
  }
  void remove(const sys::Folder& dir, const std::string& name) override { stop_.remove(dir, name); }
  bool begin_moves() override {
    step();
    const bool may = stop_.begin_moves();
    step();
    return may;
  }
  bool given_up = false;

 private:
  void step() {
    if (steps_++ == at_) given_up = stop_.give_up();
  }
  BuildStop stop_;
  const int at_;
  int steps_ = 0;
};

// Given up at any step before the moves, a build leaves the folder as it
// was, with no config; a stop that comes once the moves have begun leaves
// the bank whole, with its config; and a build that has ended is never
// given up.
TEST_F(Build, AStopGivesUpABuildBeforeItsMovesAndNeverAfter) {
  sources();
  Entries entries;
  for (unsigned k = 0; k < programs_per_bank; ++k) entries[k] = {"S2", k + 1};
  const std::string before = listing(".");
  struct Case {
    const char* what;
    int at;
    bool given_up;
  } const cases[] = {
      {"the bank's folder made", 0, true},
      {"the bin file's temporary file made", 1, true},
      {"the txt file's temporary file made", 2, true},
      {"before the moves", 3, true},
      {"the moves begun", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopsAt gate(c.at);
    Recorded r;
    const RecordedBuild built = build_and_record("", "NEW", entries, r, &gate);
    EXPECT_EQ(gate.given_up, c.given_up);
    if (c.given_up) {
      EXPECT_NE(built.outcome.result, Built::created);
#ifdef _WIN32
      // A file still open when it is removed goes only once it is closed,
      // and the bank's folder, held open by the build, cannot be removed
      // while it is not empty: it may stay, empty.
      if (fs::exists("NEW")) {
        EXPECT_EQ(listing("NEW"), "");
        fs::remove("NEW");
      }
#endif
      EXPECT_EQ(listing("."), before);
    } else {
      EXPECT_EQ(built.outcome.result, Built::created);
      EXPECT_EQ(listing("NEW"), "NEW.bin NEW.txt ");
      EXPECT_EQ(get("NEW.cfg").empty(), false);
      fs::remove_all("NEW");
      fs::remove("NEW.cfg");
    }
  }
  BuildStop ended;
  Recorded r;
  ASSERT_EQ(build_and_record("", "NEW", entries, r, &ended).outcome.result, Built::created);
  ended.ended();
  EXPECT_FALSE(ended.give_up());
  EXPECT_EQ(listing("NEW"), "NEW.bin NEW.txt ");
}

TEST_F(Build, TwoAtOnceInTwoThreadsEachMakeTheirOwn) {
  sources();
  for (int round = 0; round < 30; ++round) {
    const std::string names[2] = {"A" + std::to_string(round), "Z" + std::to_string(round)};
    std::string bins[2];
    put(names[0] + ".cfg", config("S1", round, bins[0]));
    put(names[1] + ".cfg", config("S4", round + 5, bins[1]));
    Built results[2];
    std::vector<std::thread> builds;
    builds.reserve(2);
    for (int t = 0; t < 2; ++t) {
      builds.emplace_back([&, t] {
        Recorded r;
        results[t] = build_bank("", names[t], names[t] + ".cfg", r).result;
      });
    }
    for (std::thread& b : builds) b.join();
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(results[t], Built::created) << names[t];
      ASSERT_EQ(get(names[t] + "/" + names[t] + ".bin"), bins[t]) << names[t];
    }
  }
}

#ifndef _WIN32
TEST_F(Build, GivesInterruptsBackOnceTheBankIsInPlace) {
  sources();
  std::string bin;
  put("NEW.cfg", config("S1", 0, bin));
  // A caller that goes on after the build still ends on Ctrl-C.
  EXPECT_EXIT(
      {
        Recorded r;
        if (build_bank("", "NEW", "NEW.cfg", r).result != Built::created) std::exit(3);
        (void)std::raise(SIGINT);
        std::exit(0);
      },
      testing::KilledBySignal(SIGINT), "");
}
#endif

}  // namespace
