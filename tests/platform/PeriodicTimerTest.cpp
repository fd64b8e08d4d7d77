#include "platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits (generously) until the main queue holds `n` messages.
bool WaitForMessages(size_t n) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (plat::MessageQueue::Main().Size() < n) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(PeriodicTimer, PostsTicksAtItsIntervalAndNothingAfterStop) {
  plat::MessageQueue::Main().Clear();
  plat::PeriodicTimer timer;
  int window = 0;
  const auto start = Clock::now();
  ASSERT_TRUE(timer.Start(20, &window));
  EXPECT_TRUE(timer.IsRunning());
  ASSERT_TRUE(WaitForMessages(3));
  // Three ticks of a 20 ms timer cannot all be there before 60 ms.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());

  size_t posted = plat::MessageQueue::Main().Size();
  plat::Message m;
  for (size_t i = 0; i < posted; ++i) {
    ASSERT_TRUE(plat::MessageQueue::Main().Peek(&m, true));
    EXPECT_EQ(m.id, plat::kMsgApp + 1);
    EXPECT_EQ(m.wparam, 0u);
    EXPECT_EQ(m.lparam, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(plat::MessageQueue::Main().Size(), 0u);
}

TEST(PeriodicTimer, RestartsStopsAndRefusesBadPeriods) {
  plat::PeriodicTimer timer;
  timer.Stop();  // not running: nothing to do
  EXPECT_FALSE(timer.Start(0, nullptr));
  EXPECT_FALSE(timer.Start(plat::kTimerMaxPeriodMs + 1, nullptr));
  EXPECT_FALSE(timer.IsRunning());

  plat::MessageQueue::Main().Clear();
  // A long period first, then a restart with a short one: ticks come at the new rate.
  ASSERT_TRUE(timer.Start(plat::kTimerMaxPeriodMs, nullptr));
  ASSERT_TRUE(timer.Start(5, nullptr));
  EXPECT_TRUE(WaitForMessages(2));
  timer.Stop();
  timer.Stop();

  // Stopping, or destroying, a timer that waits out a long period returns at once.
  plat::PeriodicTimer idle;
  ASSERT_TRUE(idle.Start(plat::kTimerMaxPeriodMs, nullptr));
  plat::MessageQueue::Main().Clear();
}

TEST(PeriodicTimer, DrivenTimerTicksAtEachMarkOfTheDrivenClock) {
  plat::MessageQueue::Main().Clear();
  plat::DriveClock(0xFFFFFFF0u);  // the marks cross the clock's wrap
  plat::PeriodicTimer::SetDriven(true);
  {
    plat::PeriodicTimer timer;
    ASSERT_TRUE(timer.Start(60, nullptr));
    EXPECT_TRUE(timer.IsRunning());
    plat::AdvanceClock(59);
    plat::PeriodicTimer::RunDriven();
    EXPECT_EQ(plat::MessageQueue::Main().Size(), 0u);
    plat::AdvanceClock(1);
    plat::PeriodicTimer::RunDriven();
    EXPECT_EQ(plat::MessageQueue::Main().Size(), 1u);
    plat::AdvanceClock(130);  // two more marks at 120 and 180
    plat::PeriodicTimer::RunDriven();
    EXPECT_EQ(plat::MessageQueue::Main().Size(), 3u);
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    plat::AdvanceClock(600);
    plat::PeriodicTimer::RunDriven();
    EXPECT_EQ(plat::MessageQueue::Main().Size(), 3u);
    ASSERT_TRUE(timer.Start(60, nullptr));
  }  // destroyed while driven: unregistered
  plat::AdvanceClock(600);
  plat::PeriodicTimer::RunDriven();
  EXPECT_EQ(plat::MessageQueue::Main().Size(), 3u);
  plat::PeriodicTimer::SetDriven(false);
  plat::ReleaseClock();
  plat::MessageQueue::Main().Clear();
}

TEST(PeriodicTimer, ResolutionRequestsOnlyCheckThePeriod) {
  EXPECT_TRUE(plat::BeginTimerPeriod(1));
  EXPECT_TRUE(plat::EndTimerPeriod(1));
  EXPECT_FALSE(plat::BeginTimerPeriod(0));
  EXPECT_FALSE(plat::EndTimerPeriod(0));
}

}  // namespace
