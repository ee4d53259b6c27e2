// Runs every test and tells a test that skipped apart from one that passed:
// each skip is listed with its reason at the end, and the exit status is
// then skip_status (77, ctest's SKIP_RETURN_CODE for every test binary), so
// that ctest shows the entry as skipped, never as passed. A run that finds
// no test to run (a filter that matches nothing) fails.
#ifndef FXBANK_TESTS_SKIPS_H_
#define FXBANK_TESTS_SKIPS_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace skips {

constexpr int skip_status = 77;

class Listener : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult* r = info.result();
    if (!r->Skipped()) return;
    std::string why;
    for (int i = 0; i < r->total_part_count(); ++i) {
      if (r->GetTestPartResult(i).skipped()) why += r->GetTestPartResult(i).message();
    }
    skipped.push_back(std::string(info.test_suite_name()) + "." + info.name() + ": " + why);
  }
  std::vector<std::string> skipped;
};

// RUN_ALL_TESTS, with the skips said and turned into skip_status.
inline int run_all_tests() {
  auto* listener = new Listener;  // owned by GoogleTest from here
  testing::UnitTest::GetInstance()->listeners().Append(listener);
  const std::vector<std::string>& skipped = listener->skipped;
  const int status = RUN_ALL_TESTS();
  if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    (void)std::printf("No test to run: the suite has lost its tests, or the filter is wrong.\n");
    return 1;
  }
  if (skipped.empty()) return status;
  (void)std::printf("%zu of %d tests skipped, as they could not set up their fault here:\n",
                    skipped.size(), testing::UnitTest::GetInstance()->test_to_run_count());
  for (const std::string& s : skipped) (void)std::printf("  SKIPPED %s\n", s.c_str());
  return status != 0 ? status : skip_status;
}

}  // namespace skips

#endif  // FXBANK_TESTS_SKIPS_H_
