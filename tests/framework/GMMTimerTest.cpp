/*
 * Checks that a running GMMTimer posts its tick message to the main message queue and that a
 * stopped one posts none.
 */
#include "framework/GMMTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/MessageQueue.h"

namespace {

// Waits (generously) for a tick in the main queue.
bool TickArrives() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    plat::Message m;
    while (plat::MessageQueue::Main().Peek(&m, true))
      if (m.id == GTimerTickMessage && m.wparam == 0 && m.lparam == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Ten seconds without a matching message count as failure.
  return false;
}

TEST(GMMTimer, PostsTheTickToTheWindowUntilStopped) {
  EXPECT_EQ(GTimerTickMessage, 0x8001u);
  plat::MessageQueue::Main().Clear();
  GMMTimer timer;
  EXPECT_FALSE(timer.IsRunning());
  timer.Start(5, nullptr);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_TRUE(TickArrives());
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  // Ticks posted before Stop may still be queued, so they are cleared first. The 30 ms that follow
  // span six periods of 5 ms, enough for a timer still running to show itself.
  plat::MessageQueue::Main().Clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(plat::MessageQueue::Main().Size(), 0u);
  timer.Stop();  // stopping twice is harmless

  GMMTimer::PostTickMessage();
  EXPECT_TRUE(TickArrives());
  // A period the timer does not accept starts nothing.
  timer.Start(0, nullptr);
  EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
