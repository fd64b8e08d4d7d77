#include <gtest/gtest.h>

#include <vector>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace {

class FakeWindow : public MOInputSource {
 public:
  bool IsWindowActive(void*) override { return active; }
  bool GetClientCursor(void*, int32_t* x, int32_t* y) override {
    *x = cx;
    *y = cy;
    return true;
  }
  bool active = true;
  int32_t cx = 0, cy = 0;
};

class InputControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::DriveClock(1000);
    MOInputControl::SetSource(&window_);
  }
  void TearDown() override {
    MOInputControl::SetSource(nullptr);
    plat::ReleaseClock();
  }

  // One frame of a screen: the window procedure's code (0: none arrived),
  // the throttle, the read; then `frameMs` pass.
  int32_t Frame(int32_t stored, uint32_t frameMs = 10) {
    if (stored) input_.SetKey(stored);
    input_.Update();
    int32_t seen = input_.GetKey();
    plat::AdvanceClock(frameMs);
    return seen;
  }

  FakeWindow window_;
  MOInputControl input_;
};

// A held key whose auto-repeat stores the code every frame: it passes at 0,
// then at 400 ms, then every 150 ms, and never in between.
TEST_F(InputControlTest, HeldKeyPassesOnceThenAfter400ThenEvery150) {
  std::vector<uint32_t> passes;
  for (uint32_t t = 0; t <= 1000; t += 10)
    if (Frame(40) == 40) passes.push_back(t);
  EXPECT_EQ(passes, (std::vector<uint32_t>{0, 400, 550, 700, 850, 1000}));
}

TEST_F(InputControlTest, TimelineHoldsAcrossTheClockWrap) {
  plat::SetClock(0xFFFFFFFFu - 200);  // wraps 200 ms into the hold
  std::vector<uint32_t> passes;
  for (uint32_t t = 0; t <= 1000; t += 10)
    if (Frame(38) == 38) passes.push_back(t);
  EXPECT_EQ(passes, (std::vector<uint32_t>{0, 400, 550, 700, 850, 1000}));
}

TEST_F(InputControlTest, StartAtClockZeroStillThrottles) {
  plat::SetClock(0);
  EXPECT_EQ(Frame(40), 40);
  EXPECT_EQ(Frame(40), 0);  // a timer started at 0 is running, not stopped
}

TEST_F(InputControlTest, CtrlPassesEveryFrameAndDragIsNeverThrottled) {
  for (int code : {17, 277}) {
    input_.SetKey(code);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Frame(0), code) << code << " frame " << i;
    input_.ClearKey();
    EXPECT_EQ(Frame(0), 0);
  }
}

TEST_F(InputControlTest, ClickWhileAnotherKeysTimerRunsPasses) {
  EXPECT_EQ(Frame(40), 40);
  EXPECT_EQ(Frame(40), 0);  // the arrow's timer runs
  EXPECT_EQ(Frame(1), 1);   // the click drops it and passes at once
  EXPECT_EQ(Frame(0), 0);
  EXPECT_EQ(Frame(40), 40);  // and the arrow is new again
}

TEST_F(InputControlTest, HeldClickPassesOnceAndAgainOnALaterPress) {
  EXPECT_EQ(Frame(1), 1);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(Frame(0), 0);  // held: no repeat
  input_.ClearKey();                                   // button up
  EXPECT_EQ(Frame(1), 1);
}

// A key-up or button-up ends the press: a press soon after it is new and
// passes, also when the held code's last repeat had been held back to 0.
TEST_F(InputControlTest, AReleaseEndsThePressSoTheNextPassesAtOnce) {
  for (int32_t code : {1, 40}) {
    EXPECT_EQ(Frame(code), code);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(code == 40 ? code : 0), 0) << code;  // held, 100 ms
    input_.EndPress();
    EXPECT_EQ(Frame(0), 0);
    EXPECT_EQ(Frame(code), code) << "the press after the release";
    input_.EndPress();
  }
}

TEST_F(InputControlTest, InactiveWindowReadsZero) {
  input_.SetKey(13);
  window_.active = false;
  EXPECT_EQ(input_.GetKey(), 0);
  EXPECT_FALSE(input_.IsKeyDown());
  window_.active = true;
  EXPECT_EQ(input_.GetKey(), 13);
  EXPECT_TRUE(input_.IsKeyDown());
}

TEST_F(InputControlTest, HitTestPriorityAndEdges) {
  input_.SetHitRect(5, 0, 0, 100, 100);
  input_.SetHitRect(3, 50, 50, 100, 100);
  input_.SetHitRect(257, 60, 60, 10, 10);
  input_.SetHitRect(256, 65, 65, 10, 10);
  input_.SetHitRect(7, 200, 200, 0, 50);  // zero width
  struct Case {
    int32_t x, y, hit;
  } cases[] = {
      {10, 10, 5},    {60, 60, 257}, {66, 66, 256}, {55, 55, 3},    {99, 99, 3},
      {150, 60, -1},  {149, 149, 3}, {60, 150, -1}, {200, 200, -1}, {-1, -1, -1},
  };
  for (const Case& c : cases) {
    window_.cx = c.x;
    window_.cy = c.y;
    EXPECT_EQ(input_.HitTest(nullptr), c.hit) << c.x << "," << c.y;
  }
  input_.DisableHitRect(256);
  window_.cx = window_.cy = 66;
  EXPECT_EQ(input_.HitTest(nullptr), 257);
  input_.DisableAllHitRects();
  EXPECT_EQ(input_.HitTest(nullptr), -1);
  EXPECT_EQ(input_.GetHitRect(3).width, 100);  // disabling keeps the rest
  input_.SetHitRect(3, 1, 1, 1, 1);
  EXPECT_EQ(input_.GetHitRect(3).enabled, 1);
}

TEST_F(InputControlTest, CursorMovedAgainstTheLastHitTest) {
  window_.cx = 10;
  window_.cy = 20;
  EXPECT_TRUE(input_.HasCursorMoved(nullptr));  // never tested
  input_.HitTest(nullptr);
  EXPECT_FALSE(input_.HasCursorMoved(nullptr));
  window_.cy = 21;
  EXPECT_TRUE(input_.HasCursorMoved(nullptr));
  input_.HitTest(nullptr);
  input_.ResetCursor();
  EXPECT_TRUE(input_.HasCursorMoved(nullptr));
}

// Focus and cursor from the game window itself (headless form).
TEST(InputControlWindowTest, FocusAndCursorComeFromTheGameWindow) {
  auto window = plat::Window::Create("input", 1024, 768, true);
  ASSERT_NE(window, nullptr);
  g_sysMain.SetWindow(window->Handle());
  MOInputControl input;
  input.SetHitRect(9, 100, 100, 50, 50);
  plat::headless::InjectMouseMove(120, 130, 0);
  plat::Message msg;
  while (window->PeekMessage(&msg, true)) {
  }
  EXPECT_EQ(input.HitTest(nullptr), 9);
  EXPECT_FALSE(input.HasCursorMoved(nullptr));

  input.SetKey(13);
  plat::headless::SetFocus(false);
  EXPECT_EQ(input.GetKey(), 0);
  plat::headless::SetFocus(true);
  EXPECT_EQ(input.GetKey(), 13);

  g_sysMain.SetWindow(nullptr);
  EXPECT_EQ(input.GetKey(), 0);  // no game window: nothing is active
  window.reset();
  plat::MessageQueue::Main().Clear();
}

}  // namespace
