// The disk's side of a run: a bank reported created is on the disk after
// the file system crashes, and an interrupt while the bank is being put in
// place never leaves half of it. Real faults: an ext4 file system on a loop
// device shut down without flushing, and a run held by strace between its
// two moves into place while a signal comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "e2e.h"

#ifndef FS_IOC_SHUTDOWN
#define FS_IOC_SHUTDOWN _IOR('X', 125, unsigned)
#endif
#ifndef FS_GOING_FLAGS_NOLOGFLUSH
#define FS_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

namespace {

using namespace fixtures;

// Mounts made from here on are this process's own, in a mount namespace
// of its own whose mounts no other namespace shares. A process elsewhere
// that makes a mount namespace while the image is mounted (a sandbox, a
// service, unshare -m) would otherwise hold a copy of the mount, and with
// it the file system, past the test's unmount: "mount -o loop" would then
// find the loop device still attached and the file system of before the
// crash still there, shut down, and every read back fails. "" once the
// mounts are the process's own, or why they cannot be.
const std::string& own_mounts() {
  static const std::string why = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    return "";
  }();
  return why;
}

// An ext4 file system in an image file, on a loop device of its own,
// mounted at mnt while it lives. Its inode tables and journal are written in
// full when it is made, so that no background initialisation after a mount
// can touch what the test put there. Each mount attaches the image to a
// fresh loop device, and each unmount lets the file system and the device go
// before it returns: a mount after it reads the image afresh.
class LoopMount {
 public:
  LoopMount(const fs::path& image, const fs::path& mnt) : image_(image), mnt_(mnt) {
    fs::create_directories(mnt);
    if (!own_mounts().empty()) {
      why_ = "cannot have mounts of its own: " + own_mounts();
    } else if (sh("truncate -s 64M '" + image.string() +
                  "' && mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 '" +
                  image.string() + "' >/dev/null 2>&1") != 0) {
      why_ = "mkfs.ext4 cannot make an image here";
    } else if (!mount()) {
      why_ = "no loop mount of ext4 here: " + why_;
    }
  }
  ~LoopMount() {
    if (mounted_) (void)sh("umount '" + mnt_.string() + "'");
    if (!device_.empty()) (void)sh("losetup -d " + device_ + " 2>/dev/null");
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  // "" if the file system is mounted, or why it is not.
  const std::string& why() const { return why_; }

  bool mount() {
    const fs::path said = image_.string() + ".device";
    if (sh("losetup --find --show '" + image_.string() + "' >'" + said.string() + "'") != 0) {
      why_ = "losetup cannot attach the image";
      return false;
    }
    device_ = read_file(said);
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
    mounted_ = sh("mount -t ext4 " + device_ + " '" + mnt_.string() + "'") == 0;
    if (!mounted_) why_ = "mount -t ext4 " + device_ + " failed";
    return mounted_;
  }

  // Unmounts the file system and detaches its loop device, once nothing
  // holds the device any more: false (and why() says why) if the file
  // system outlived its unmount.
  bool unmount() {
    if (sh("umount '" + mnt_.string() + "'") != 0) {
      why_ = "umount failed";
      return false;
    }
    mounted_ = false;
    const std::string attached = "/sys/block/" + fs::path(device_).filename().string() + "/loop";
    // Detached at once, or, while someone has the device open still, once
    // they let it go.
    (void)sh("losetup -d " + device_);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         fs::exists(attached) && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fs::exists(attached)) {
      why_ = device_ + " is still attached 10 s after its unmount: its file system is held";
      return false;
    }
    device_.clear();
    return true;
  }

  // The commits that the journal has made since the mount, or -1.
  long commits() const {
    const std::string info =
        read_file("/proc/fs/jbd2/" + fs::path(device_).filename().string() + "-8/info");
    return info.empty() ? -1 : std::strtol(info.c_str(), nullptr, 10);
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
  std::string device_;  // the loop device, while the image is attached
  std::string why_;
  bool mounted_ = false;
};

// Rounds: at once after the run, and once the journal has committed after
// it (every 5 s by default), which then holds the names but not the data of
// files that were never synced.
enum class When { at_once, after_a_commit };

void PrintTo(When when, std::ostream* os) {
  *os << (when == When::at_once ? "at once" : "after the journal's next commit");
}

class Crash : public testing::TestWithParam<When> {};

TEST_P(Crash, ABankReportedCreatedIsOnTheDisk) {
  const When when = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "cannot crash a file system here: a loop mount needs root";
  Scratch s;
  const fs::path mnt = s.root() / "mnt";
  LoopMount disk(s.root() / "ext4.img", mnt);
  if (!disk.why().empty()) GTEST_SKIP() << "cannot crash a file system here: " << disk.why();
  const fs::path work = mnt / "work";
  make_tree(work, demo_given());
  // The set-up is on the image for certain before anything crashes: written
  // out by a clean unmount, and read back from the image.
  ASSERT_TRUE(disk.unmount()) << disk.why();
  ASSERT_TRUE(disk.mount()) << disk.why();
  ASSERT_EQ(snapshot(work), expected_tree(demo_given())) << "the set-up did not survive a remount";

  Launch l;
  l.dir = work;
  l.args = {"DEMO"};
  const long before = disk.commits();
  const Result r = run(l);
  ASSERT_EQ(r.status, 0) << r.err;
  if (when == When::after_a_commit) {
    // The run's own syncs commit; what it left after them (the sources'
    // times read, say) goes into the journal's next commit.
    ASSERT_GE(before, 0) << "the journal's commits are not counted here";
    const long after_run = disk.commits();
    long now = after_run;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         now <= after_run && std::chrono::steady_clock::now() < until; now = disk.commits())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (now <= after_run) {
      GTEST_SKIP() << "the journal made no commit within 30 s of the run (" << before
                   << " before it, " << after_run << " after it)";
    }
  }
  ASSERT_TRUE(disk.shut_down());
  ASSERT_TRUE(disk.unmount()) << disk.why();
  ASSERT_TRUE(disk.mount()) << disk.why();
  EXPECT_EQ(snapshot(work), tree_after(demo_given(), built("DEMO", demo_picks)));
}

INSTANTIATE_TEST_SUITE_P(Root, Crash, testing::Values(When::at_once, When::after_a_commit),
                         [](const testing::TestParamInfo<When>& info) {
                           return info.param == When::at_once ? "at_once_after_the_run"
                                                              : "after_the_next_commit";
                         });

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

TEST(StraceHeld, ASignalAtAnyPointOfWritingLeavesAWholeBankOrNone) {
  const std::string missing = e2e::strace_missing();
  if (!missing.empty()) GTEST_SKIP() << "cannot hold the run: " << missing;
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
        EXPECT_EQ(r.out, demo_progress());
        EXPECT_EQ(snapshot(s.dir), tree_after(demo_given(), built("DEMO", demo_picks)));
      }
    }
  }
}

}  // namespace
