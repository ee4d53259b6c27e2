// The disk's side of a run: a bank reported created is on the disk after
// the file system crashes, and an interrupt while the bank is being put in
// place never leaves half of it. Real faults: an ext4 file system on a loop
// device shut down without flushing, and a run held by strace between its
// two moves into place while a signal comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "fixtures.h"
#include "process.h"

#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, unsigned)
#endif
#ifndef FS_GOING_FLAGS_NOLOGFLUSH
#define FS_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

namespace {

using namespace fixtures;

std::vector<Node> demo_given() { return join({sources, {{"DEMO.cfg", config_of(demo_picks)}}}); }

int sh(const std::string& command) { return std::system(command.c_str()); }

// An ext4 file system in an image file, mounted at mnt while it lives.
class LoopMount {
 public:
  LoopMount(const fs::path& image, const fs::path& mnt) : image_(image), mnt_(mnt) {
    fs::create_directories(mnt);
    ok_ = sh("truncate -s 64M '" + image.string() + "' && mkfs.ext4 -q -F '" + image.string() +
             "' >/dev/null 2>&1") == 0 &&
          mount();
  }
  ~LoopMount() {
    if (mounted_) (void)sh("umount '" + mnt_.string() + "'");
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool ok() const { return ok_; }

  bool mount() {
    mounted_ = sh("mount -o loop '" + image_.string() + "' '" + mnt_.string() + "'") == 0;
    return mounted_;
  }
  bool unmount() {
    mounted_ = sh("umount '" + mnt_.string() + "'") != 0;
    return !mounted_;
  }

  // The crash: the file system stops at once, and nothing that is not in
  // its journal already is written.
  bool shut_down() const {
    const int fd = open(mnt_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    unsigned flags = FS_GOING_FLAGS_NOLOGFLUSH;
    const bool done = ioctl(fd, FS_IOC_SHUTDOWN, &flags) == 0;
    close(fd);
    return done;
  }

 private:
  fs::path image_, mnt_;
  bool ok_ = false;
  bool mounted_ = false;
};

TEST(Crash, ABankReportedCreatedIsOnTheDisk) {
  if (target.windows) GTEST_SKIP() << "the crash is made on a Linux file system";
  ASSERT_EQ(geteuid(), 0u) << "cannot crash a file system here: a loop mount needs root";
  // At once, and after the journal has committed (every 5 s by default),
  // which holds the names but not the data of files that were never synced.
  for (const int seconds : {0, 7}) {
    SCOPED_TRACE(std::to_string(seconds) + " s after the run");
    Scratch s;
    const fs::path mnt = s.dir.parent_path() / "mnt";
    LoopMount disk(s.dir.parent_path() / "ext4.img", mnt);
    ASSERT_TRUE(disk.ok()) << "cannot crash a file system here: no loop mount of ext4";
    const fs::path work = mnt / "work";
    make_tree(work, demo_given());
    ASSERT_EQ(sh("sync -f '" + work.string() + "'"), 0);

    Launch l;
    l.dir = work;
    l.args = {"DEMO"};
    const Result r = run(l);
    ASSERT_EQ(r.status, 0) << r.err;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ASSERT_TRUE(disk.shut_down());
    ASSERT_TRUE(disk.unmount());
    ASSERT_TRUE(disk.mount());
    EXPECT_EQ(snapshot(work), tree_after(demo_given(), built("DEMO", demo_picks)));
  }
}

// The process that strace started, once it is there.
pid_t tracee_of(pid_t strace) {
  const std::string children = read_file("/proc/" + std::to_string(strace) + "/task/" +
                                         std::to_string(strace) + "/children");
  return static_cast<pid_t>(std::strtol(children.c_str(), nullptr, 10));
}

bool wait_for(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(fs::symlink_status(path))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(Interrupted, ASignalAtAnyPointOfWritingLeavesAWholeBankOrNone) {
  if (target.windows) GTEST_SKIP() << "strace holds the Linux program only";
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0)
      << "cannot hold the run: strace is missing (apt-get install strace)";
  struct Hold {
    const char* call;     // held on its way back, for 1.5 s
    const char* appears;  // what is on disk once the run is held there
  } const holds[] = {
      {"mkdir", "DEMO"},               // before writing: the run ends as usual
      {"renameat2", "DEMO/DEMO.bin"},  // between the two moves: the bank is finished
      {"fsync", "DEMO/DEMO.bin.tmp"},  // while the bin file is synced: the same
  };
  for (const Hold& h : holds) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(h.call) + ", signal " + std::to_string(sig));
      Scratch s;
      make_tree(s.dir, demo_given());
      Launch l;
      l.dir = s.dir;
      l.args = {"DEMO"};
      l.wrapper = {"strace",
                   "-o",
                   "/dev/null",
                   "-e",
                   std::string("trace=") + h.call,
                   "-e",
                   std::string("inject=") + h.call + ":delay_exit=1500000:when=1"};
      Child c = start(l);
      ASSERT_TRUE(wait_for(s.dir / h.appears));
      const pid_t tracee = tracee_of(c.pid);
      ASSERT_GT(tracee, 0);
      ASSERT_EQ(kill(tracee, sig), 0);
      const Result r = finish(c);
      if (std::string(h.call) == "mkdir") {
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(snapshot(s.dir), tree_after(demo_given(), {folder("DEMO")}));
      } else {
        // The signal was held until the bank was in place, and then ends
        // the run as it would have: before it says that the bank is made.
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_EQ(r.out, header("DEMO") + collecting + progress(demo_picks, 8));
        EXPECT_EQ(snapshot(s.dir), tree_after(demo_given(), built("DEMO", demo_picks)));
      }
    }
  }
}

}  // namespace
