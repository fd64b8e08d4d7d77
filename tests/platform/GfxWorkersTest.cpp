#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/GfxWorkers.h"

namespace {

using plat::gfx::detail::MachineThreads;
using plat::gfx::detail::ParallelParticipants;
using plat::gfx::detail::PrepareParallel;
using plat::gfx::detail::RunParallel;
using plat::gfx::detail::ShareStart;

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

TEST(GfxWorkers, SharesCoverTheItemsInOrder) {
  for (int count : {1, 2, 5, 47, 48, 49, 1000})
    for (int parts : {1, 2, 3, 7, 16}) {
      if (parts > count) continue;
      EXPECT_EQ(ShareStart(count, parts, 0), 0);
      EXPECT_EQ(ShareStart(count, parts, parts), count) << count << " " << parts;
      for (int p = 0; p < parts; ++p) {
        const int size = ShareStart(count, parts, p + 1) - ShareStart(count, parts, p);
        // Sizes differ by at most one, the larger first.
        EXPECT_EQ(size, count / parts + (p < count % parts ? 1 : 0)) << count << " " << parts << " " << p;
      }
    }
  EXPECT_EQ(ParallelParticipants(1, 16), 1);
  EXPECT_EQ(ParallelParticipants(48, 1), 1);
  EXPECT_EQ(ParallelParticipants(3, 16), std::min(3, MachineThreads()));
  EXPECT_EQ(ParallelParticipants(48, 64), MachineThreads());
}

TEST(GfxWorkers, EveryItemRunsOnceWhetherHelpersStayAwakeOrSleep) {
  // Jobs back to back (the first helpers stay awake), a little apart (they
  // yield until the next is due) and far apart (all asleep).
  for (int gapUs : {0, 300, 1500, 4000}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<int> ran(48, 0);
      if (round % 2) PrepareParallel(16);
      RunParallel(48, 16, [&ran](int i) { ++ran[static_cast<size_t>(i)]; });
      for (int i = 0; i < 48; ++i) ASSERT_EQ(ran[static_cast<size_t>(i)], 1) << gapUs << " " << round << " " << i;
      std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    }
  }
}

TEST(GfxWorkers, WakesReachEveryHelper) {
  // Wakes are passed on from helper to helper: with items long enough for
  // any woken helper to arrive, more threads than the caller and the first
  // helpers it wakes itself take part, after the pool slept and while it
  // stays awake alike.
  if (MachineThreads() < 8) GTEST_SKIP() << "needs 8 threads";
  for (int gapUs : {5000, 500}) {
    for (int round = 0; round < 3; ++round) {
      std::mutex m;
      std::set<std::thread::id> ids;
      RunParallel(64, 16, [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
      });
      EXPECT_GE(ids.size(), 6u) << gapUs;
      std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    }
  }
}

}  // namespace
