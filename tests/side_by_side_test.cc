#include "studio/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Each piece of work is done once, whatever the number of helpers, also
// more helpers than pieces, and none at all.
TEST(SideBySide, DoesEachPieceOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 1000u}) {
    for (const unsigned helpers : {0u, 1u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(count) + " pieces, " + std::to_string(helpers) + " helpers");
      std::vector<std::atomic<int>> done(count);
      side_by_side(count, helpers, [&done](std::size_t i) { ++done[i]; });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(done[i], 1) << i;
    }
  }
}

// The work goes on more than one thread, and ends before the call returns.
TEST(SideBySide, UsesItsHelpers) {
  std::set<std::thread::id> threads;
  std::atomic<int> waiting{0};
  std::mutex lock;
  side_by_side(2, 1, [&](std::size_t) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
    }
    // Both pieces wait for each other: they can only end side by side.
    ++waiting;
    while (waiting < 2) std::this_thread::yield();
  });
  EXPECT_EQ(threads.size(), 2u);
}

// A piece that throws stops the pieces not begun, and its exception comes
// out of the call once every thread has stopped.
TEST(SideBySide, AnExceptionComesOutOnce) {
  std::atomic<int> begun{0};
  std::atomic<int> running{0};
  EXPECT_THROW(side_by_side(10000, 3,
                            [&](std::size_t i) {
                              ++begun;
                              ++running;
                              if (i == 10) {
                                --running;
                                throw std::runtime_error("no");
                              }
                              --running;
                            }),
               std::runtime_error);
  EXPECT_EQ(running, 0);
  EXPECT_LT(begun, 10000);
}

}  // namespace
