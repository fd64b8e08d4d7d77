/*
 * Checks the platform layer's clock, random numbers, message boxes and message queue against exact
 * values. These services keep process-wide state, so a test that drives the clock, sets a sink or
 * forces headless mode undoes it at its end, and the queue test empties the main queue before it
 * starts. Time and boxes are scripted, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Headless.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"

namespace {

TEST(Clock, DrivenClockWrapsAndSleepsAdvanceIt) {
  // Starts 16 ms below the 32-bit wrap: adding 0x20 gives 0x10, and the sleep of 100 (0x64) then
  // moves the driven clock to 0x74.
  plat::DriveClock(0xFFFFFFF0u);
  EXPECT_EQ(plat::TimeMs(), 0xFFFFFFF0u);
  plat::AdvanceClock(0x20);
  EXPECT_EQ(plat::TimeMs(), 0x10u);
  plat::SleepMs(100);
  EXPECT_EQ(plat::TimeMs(), 0x74u);
  plat::SetClock(5);
  EXPECT_EQ(plat::TimeMs(), 5u);
  plat::ReleaseClock();
  EXPECT_FALSE(plat::IsClockDriven());
  uint32_t a = plat::TimeMs();
  plat::SleepMs(2);
  // Unsigned subtraction gives the elapsed time even if the real counter wraps between the two
  // readings.
  EXPECT_GE(static_cast<uint32_t>(plat::TimeMs() - a), 2u);
}

TEST(Random, FollowsTheLinearCongruentialSequence) {
  plat::SeedRandom(1);
  // The classic sequence of this generator from seed 1.
  EXPECT_EQ(plat::Random(), 41);
  EXPECT_EQ(plat::Random(), 18467);
  EXPECT_EQ(plat::Random(), 6334);
  plat::SeedRandom(0xFFFFFFFFu);
  // The product wraps modulo 2^32, leaving 2316998 as the state; its bits 16 to 30 give 35 as the
  // number returned.
  uint32_t expect = 0xFFFFFFFFu * 214013u + 2531011u;
  EXPECT_EQ(plat::Random(), static_cast<int>((expect >> 16) & 0x7FFF));
  EXPECT_EQ(plat::RandomState(), expect);
}

TEST(MessageBox, SinkReceivesTextAndAnswers) {
  std::string text, caption;
  plat::SetMessageBoxSink([&](const std::string& t, const std::string& c, unsigned kind) {
    text = t;
    caption = c;
    return kind == plat::kBoxYesNo ? plat::kAnswerNo : plat::kAnswerOk;
  });
  EXPECT_EQ(plat::ShowMessageBox("LOC_OVER", "SYSTEM", plat::kBoxOk), plat::kAnswerOk);
  EXPECT_EQ(text, "LOC_OVER");
  EXPECT_EQ(caption, "SYSTEM");
  EXPECT_EQ(plat::ShowMessageBox("q", nullptr, plat::kBoxYesNo), plat::kAnswerNo);
  EXPECT_EQ(caption, "");
  // The sink holds references to this test's locals, so it must be removed before they go out of
  // scope.
  plat::SetMessageBoxSink(nullptr);
}

TEST(MessageBox, HeadlessWritesAndTakesTheFirstButton) {
  plat::SetHeadless(1);
  testing::internal::CaptureStderr();
  // The text goes in as CP932 bytes and is expected on standard error as UTF-8, after the caption
  // in brackets.
  EXPECT_EQ(plat::ShowMessageBox("\x83\x81\x83\x82", "SYSTEM", plat::kBoxYesNo), plat::kAnswerYes);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[SYSTEM] \xe3\x83\xa1\xe3\x83\xa2\n");  // "メモ"
  plat::SetHeadless(-1);
}

}  // namespace

#include <thread>

#include "platform/MessageQueue.h"

namespace {

TEST(MessageQueue, PostsFromOtherThreadsArriveInOrder) {
  plat::MessageQueue& q = plat::MessageQueue::Main();
  q.Clear();
  std::thread t([] {
    for (int i = 0; i < 100; ++i) plat::PostMessageTo(nullptr, plat::kMsgApp + 1, 0, i);
  });
  // Joining first means that all 100 posts are done before the size is read.
  t.join();
  ASSERT_EQ(q.Size(), 100u);
  plat::Message m;
  // Peeking with false leaves the message queued, so the loop still starts at lparam 0.
  ASSERT_TRUE(q.Peek(&m, false));
  EXPECT_EQ(q.Size(), 100u);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(q.Peek(&m, true));
    EXPECT_EQ(m.id, plat::kMsgApp + 1);
    EXPECT_EQ(m.lparam, i);
  }
  EXPECT_FALSE(q.Peek(&m, true));
}

}  // namespace
