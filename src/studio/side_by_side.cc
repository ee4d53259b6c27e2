/*
 * Hands out indices from one atomic counter to the caller and its helpers, which are joined before
 * the first exception caught is rethrown.
 */
#include "studio/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void side_by_side(std::size_t count, unsigned helpers,
                  const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failed_lock;
  std::exception_ptr failed;
  const auto run = [&] {
    try {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    } catch (...) {
      // Uses up the indices, so the other threads stop after their current call.
      next = count;
      const std::lock_guard<std::mutex> hold(failed_lock);
      if (!failed) failed = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  // The caller takes a share too: count 3 with 8 helpers starts 2 threads.
  for (unsigned h = 0; h < helpers && h + 1 < count; ++h) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
}

unsigned reading_helpers() {
  const unsigned processors = std::thread::hardware_concurrency();
  // 0 means the number is unknown, and 0 - 1 would wrap.
  return processors <= 1 ? 0 : std::min(processors - 1, 3u);
}
