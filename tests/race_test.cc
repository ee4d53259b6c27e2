// Runs that meet other runs, files that appear while a run is collecting,
// and runs that are killed while they write: the new bank on disk is always
// one complete, correct bank or no file of it at all, and nothing that was
// there before is ever overwritten.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "e2e.h"

namespace {

using namespace fixtures;

Launch demo_launch(const fs::path& dir) {
  Launch l;
  l.dir = dir;
  l.args = {"DEMO"};
  return l;
}

TEST(Race, TwoRunsBuildingOneBankAtOnce) {
  // Under an emulator each run costs far more, so fewer rounds.
  const int rounds = target.windows ? 40 : 300;
  int late = 0;  // rounds in which the losing run got past the checks
  for (int i = 0; i < rounds && !HasFailure(); ++i) {
    Scratch s;
    make_tree(s.dir, demo_given());
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    Launch l = demo_launch(s.dir);
    l.gate = gate[0];
    l.gate_writer = gate[1];
    Child a = start(l);
    Child b = start(l);
    close(gate[0]);
    close(gate[1]);  // both start now
    const Result ra = finish(a);
    const Result rb = finish(b);

    ASSERT_EQ((ra.status == 0) + (rb.status == 0), 1)
        << "round " << i << ": " << ra.status << " " << ra.err << " / " << rb.status << " "
        << rb.err;
    const Result& won = ra.status == 0 ? ra : rb;
    const Result& lost = ra.status == 0 ? rb : ra;
    EXPECT_EQ(won.out, console(header("DEMO") + collecting + progress(demo_picks, 8) + success));
    EXPECT_EQ(lost.status, 1);
    // Whichever of the bank's two files it found there first.
    EXPECT_TRUE(lost.err == console(already_exists("DEMO/DEMO.bin")) ||
                lost.err == console(already_exists("DEMO/DEMO.txt")))
        << "round " << i << ": " << lost.err;
    // The loser stopped at its checks, or at its move into place.
    const bool lost_late = lost.out == console(demo_progress());
    EXPECT_TRUE(lost_late || lost.out == console(header("DEMO")))
        << "round " << i << ": " << lost.out;
    late += lost_late ? 1 : 0;
    EXPECT_EQ(snapshot(s.dir), tree_after(demo_given(), built("DEMO", demo_picks)))
        << "round " << i;
  }
  std::printf("%d rounds of two runs at once; in %d the losing run had passed its checks\n", rounds,
              late);
}

// Opens the FIFO at path for writing, once a run has opened it for reading.
int open_fifo_writer(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(Race, FileAppearingWhileCollectingIsNeverOverwritten) {
  if (target.windows) GTEST_SKIP() << "a FIFO holds only the Linux program";
  // Position 1 reads a txt file that is a FIFO: the run waits there, after
  // its checks, until the test has put something under a new bank's name.
  std::vector<Pick> picks = demo_picks;
  picks[0] = {"HOLD", 2};
  const std::vector<Node> given =
      join({sources,
            {folder("HOLD"), {"HOLD/HOLD.bin", bin_of("HOLD")}, {"DEMO.cfg", config_of(picks)}}});
  const Node appearing[] = {
      {"DEMO/DEMO.bin", "appeared", 'f'},
      {"DEMO/DEMO.txt", "appeared\n", 'f'},
      symlink_to("DEMO/DEMO.bin", "../victim"),
      symlink_to("DEMO/DEMO.txt", "../victim"),
      folder("DEMO/DEMO.txt"),
  };
  for (const Node& n : appearing) {
    SCOPED_TRACE(n.path + " as " + n.kind);
    Scratch s;
    make_tree(s.dir, given);
    ASSERT_EQ(mkfifo((s.dir / "HOLD/HOLD.txt").c_str(), 0644), 0);
    Child held = start(demo_launch(s.dir));
    const int w = open_fifo_writer(s.dir / "HOLD/HOLD.txt");
    ASSERT_GE(w, 0);
    make_tree(s.dir, {n});
    const std::string txt = txt_of("HOLD");
    EXPECT_EQ(write(w, txt.data(), txt.size()), static_cast<ssize_t>(txt.size()));
    close(w);
    const Result r = finish(held);

    const std::string path = n.path.back() == '/' ? n.path.substr(0, n.path.size() - 1) : n.path;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, header("DEMO") + collecting + progress(picks, 8));
    EXPECT_EQ(r.err, already_exists(path));
    fs::remove(s.dir / "HOLD/HOLD.txt");
    EXPECT_EQ(snapshot(s.dir), expected_tree(join({given, {folder("DEMO"), n}})));
  }
}

TEST(Interrupted, KilledAtAnyMomentLeavesWholeFilesOrNone) {
  if (target.windows) GTEST_SKIP() << "kills the Linux program's process";
  const std::vector<Node> want = built("DEMO", demo_picks);
  // How long a whole run takes here, from start to end.
  double run_us = 0;
  for (int i = 0; i < 5; ++i) {
    Scratch s;
    make_tree(s.dir, demo_given());
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run(demo_launch(s.dir)).status, 0);
    run_us = std::max(
        run_us,
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delay(0, static_cast<int>(run_us * 1.2));
  int none = 0;
  int bin_only = 0;
  int both = 0;
  const int rounds = 300;
  for (int i = 0; i < rounds && !HasFailure(); ++i) {
    Scratch s;
    make_tree(s.dir, demo_given());
    Child c = start(demo_launch(s.dir));
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(c.pid, SIGKILL);
    finish(c);
    const fs::path bin = s.dir / "DEMO/DEMO.bin";
    const fs::path txt = s.dir / "DEMO/DEMO.txt";
    if (fs::exists(bin)) {
      EXPECT_EQ(read_file(bin), want[1].data) << "round " << i;
    }
    if (fs::exists(txt)) {
      EXPECT_EQ(read_file(txt), want[2].data) << "round " << i;
    }
    EXPECT_FALSE(fs::exists(txt) && !fs::exists(bin)) << "round " << i;
    // Nothing stray: the sources as they were, and in the bank's folder
    // only its files and their temporary names.
    std::map<std::string, std::string> rest = snapshot(s.dir);
    for (const char* ours :
         {"DEMO/", "DEMO/DEMO.bin", "DEMO/DEMO.txt", "DEMO/DEMO.bin.tmp", "DEMO/DEMO.txt.tmp"})
      rest.erase(ours);
    EXPECT_EQ(rest, expected_tree(demo_given())) << "round " << i;
    (fs::exists(txt) ? both : fs::exists(bin) ? bin_only : none)++;
  }
  std::printf("%d runs killed at random: %d left no file, %d the bin file only, %d both\n", rounds,
              none, bin_only, both);
  // The kills span the whole run: some came before anything was written,
  // some after the bank was whole.
  EXPECT_GT(none, 0);
  EXPECT_GT(both, 0);
}

}  // namespace
