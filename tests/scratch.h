// A scratch folder for a test, on every system: the unit tests' working
// folders and the end-to-end tests' working directories alike.
#ifndef FXBANK_TESTS_SCRATCH_H_
#define FXBANK_TESTS_SCRATCH_H_

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace fixtures {

// A fresh, empty folder dir in the system's temporary folder (TMPDIR, or
// /tmp; TMP or TEMP on Windows), removed with everything in it when the
// test is done. What a test keeps beside dir goes in root().
class Scratch {
 public:
  Scratch() {
    std::random_device random;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    do {
      root_ = tmp / ("fxbank-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(root_));
    dir = root_ / "work";
    std::filesystem::create_directory(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& root() const { return root_; }

  std::filesystem::path dir;

 private:
  std::filesystem::path root_;
};

}  // namespace fixtures

#endif  // FXBANK_TESTS_SCRATCH_H_
