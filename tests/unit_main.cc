// The unit tests' main: GoogleTest's, with skips told apart from passes.
#include <gtest/gtest.h>

#include "skips.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return skips::run_all_tests();
}
