#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/GfxWorkers.h"

namespace {

using plat::gfx::detail::PrepareParallel;
using plat::gfx::detail::RunParallel;

// Runs jobs of many sizes back to back, with and without pauses in between
// (workers spinning or asleep), some announced ahead and some announcements
// never followed by a job, and checks that every item ran exactly once
// and that the caller sees what the items wrote.
void RunJobs(int rounds, int seed, std::vector<int>* failures) {
  uint32_t s = static_cast<uint32_t>(seed);
  for (int r = 0; r < rounds; ++r) {
    s = s * 1664525u + 1013904223u;
    const int count = 1 + static_cast<int>(s >> 8) % 60;
    const int threads = 1 + static_cast<int>(s >> 16) % 16;
    std::vector<int> ran(static_cast<size_t>(count), 0);
    if ((s >> 24) % 3 == 0) PrepareParallel(threads);
    if ((s >> 24) % 7 == 1) PrepareParallel(16);
    RunParallel(count, threads, [&ran](int i) { ++ran[static_cast<size_t>(i)]; });
    for (int i = 0; i < count; ++i)
      if (ran[static_cast<size_t>(i)] != 1) failures->push_back(r);
    if (r % 97 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(GfxWorkers, EveryItemRunsOnceJobAfterJob) {
  std::vector<int> failures;
  RunJobs(3000, 7, &failures);
  EXPECT_TRUE(failures.empty()) << "first failing job " << failures.front();
}

TEST(GfxWorkers, ConcurrentCallersTakeTurns) {
  std::vector<int> a, b;
  std::thread other([&b] { RunJobs(1000, 11, &b); });
  RunJobs(1000, 13, &a);
  other.join();
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b.empty());
}

TEST(GfxWorkers, UnequalItemsAllFinishBeforeTheCallReturns) {
  // A few long items among many short ones: the caller must wait for items
  // claimed by others, not only for its own.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> finished{0};
    RunParallel(48, 16, [&finished, round](int i) {
      if (i % 16 == round % 16) std::this_thread::sleep_for(std::chrono::microseconds(300));
      finished.fetch_add(1, std::memory_order_relaxed);
    });
    EXPECT_EQ(finished.load(), 48);
  }
}

}  // namespace
