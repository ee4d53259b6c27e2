// Every descriptor of the test's own process taken while one lives, by a
// real limit: on Linux the soft limit of open files lowered to 256 (where
// it is higher), and then a file opened again and again until the system
// says that no descriptor is left. Given back, and the limit as it was, at
// the end.
#ifndef FXBANK_TESTS_DESCRIPTORS_H_
#define FXBANK_TESTS_DESCRIPTORS_H_

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <string>
#include <vector>

#include "sys/files.h"

class DescriptorsTaken {
 public:
  // file: any file that can be opened for reading.
  explicit DescriptorsTaken(const std::string& file) {
#ifndef _WIN32
    lowered_ = getrlimit(RLIMIT_NOFILE, &saved_) == 0;
    if (lowered_ && saved_.rlim_cur > 256) {
      rlimit low = saved_;
      low.rlim_cur = 256;
      lowered_ = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
#endif
    // The C runtime of Windows holds 2,048 or 8,192 descriptors at most.
    for (int i = 0; i < 20000; ++i) {
      int fd = -1;
      const sys::OpenFile opened = sys::open_read(file, fd);
      if (opened != sys::OpenFile::opened) {
        taken_ = opened == sys::OpenFile::no_descriptor;
        break;
      }
      fds_.push_back(fd);
    }
  }
  ~DescriptorsTaken() { give_back(); }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

  // True once no descriptor was left.
  bool taken() const { return taken_; }

  void give_back() {
    for (const int fd : fds_) sys::close(fd);
    fds_.clear();
#ifndef _WIN32
    if (lowered_) (void)setrlimit(RLIMIT_NOFILE, &saved_);
    lowered_ = false;
#endif
  }

 private:
  std::vector<int> fds_;
  bool taken_ = false;
#ifndef _WIN32
  rlimit saved_{};
  bool lowered_ = false;
#endif
};

#endif  // FXBANK_TESTS_DESCRIPTORS_H_
