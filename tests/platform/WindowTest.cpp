/*
 * Drives a headless window with injected keys, mouse input, focus changes and signals, and checks
 * the messages that come out of its queue. Input is only posted when injected; key state, cursor
 * position and activation change when the message is taken, so the tests look at them before and
 * after a PeekMessage that removes. Time is driven by hand from 1000 ms, which makes key repeats
 * and timer ticks exact. The queue, the display and the clock are shared by the whole process, so
 * the fixture resets them around each test.
 */
#include "platform/Window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Headless.h"
#include "platform/PeriodicTimer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace plat;

// The part of a message the tests compare. The lparam is left out, so mouse positions need checks
// of their own.
struct Msg {
  uint32_t id;
  uintptr_t w;
  bool operator==(const Msg& o) const { return id == o.id && w == o.w; }
};

// Lets a failed comparison print its messages, the id in hex and the wparam in decimal.
std::ostream& operator<<(std::ostream& os, const Msg& m) { return os << "{0x" << std::hex << m.id << ", " << std::dec << m.w << "}"; }

class WindowTest : public ::testing::Test {
 protected:
  // The clock is driven before the window exists, and what an earlier test left in the queue or
  // the display is dropped first.
  void SetUp() override {
    DriveClock(1000);
    MessageQueue::Main().Clear();
    headless::ResetDisplay();
    window = Window::Create("test", 1024, 768, true);
    ASSERT_NE(window, nullptr);
  }
  // The window goes first, so that anything its end leaves in the queue is cleared after it.
  void TearDown() override {
    window.reset();
    MessageQueue::Main().Clear();
    headless::ResetDisplay();
    ReleaseClock();
  }
  // Takes every waiting message.
  std::vector<Msg> Take() {
    std::vector<Msg> out;
    // Taking also applies each message to the key state, cursor and activation, so some tests call
    // this just for that effect.
    Message m;
    while (window->PeekMessage(&m, true)) out.push_back({m.id, m.wparam});
    return out;
  }
  std::unique_ptr<Window> window;
};

TEST_F(WindowTest, KeysBecomeKeyMessagesAndSystemKeysNeverPlainOnes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> keys;  // vk, down
    std::vector<Msg> expected;
  };
  // The order matters: F10 asks for the menu on its press, before its own release, while Alt asks
  // after its release and only if no other key came between.
  const std::vector<Case> cases = {
      {"letter", {{'A', true}, {'A', false}}, {{kMsgKeyDown, 'A'}, {kMsgKeyUp, 'A'}}},
      {"Alt alone asks for the menu on release",
       {{kVkMenu, true}, {kVkMenu, false}},
       {{kMsgSysKeyDown, kVkMenu}, {kMsgSysKeyUp, kVkMenu}, {kMsgSysCommand, kSysCommandKeyMenu}}},
      {"F10 asks for the menu", {{kVkF10, true}, {kVkF10, false}},
       {{kMsgSysKeyDown, kVkF10}, {kMsgSysCommand, kSysCommandKeyMenu}, {kMsgSysKeyUp, kVkF10}}},
      {"a key with Alt is a system key and no menu",
       {{kVkMenu, true}, {'X', true}, {'X', false}, {kVkMenu, false}},
       {{kMsgSysKeyDown, kVkMenu}, {kMsgSysKeyDown, 'X'}, {kMsgSysKeyUp, 'X'}, {kMsgSysKeyUp, kVkMenu}}},
      {"Alt+F4 asks to close",
       {{kVkMenu, true}, {kVkF4, true}},
       {{kMsgSysKeyDown, kVkMenu}, {kMsgSysKeyDown, kVkF4}, {kMsgSysCommand, kSysCommandClose}}},
  };
  for (const Case& c : cases) {
    for (auto [vk, down] : c.keys) down ? headless::InjectKeyDown(vk) : headless::InjectKeyUp(vk);
    EXPECT_EQ(Take(), c.expected) << c.what;
    // The Alt+F4 case ends with Alt down; held on, it would turn the letters of a case after it
    // into system keys. The Take below discards what this release posts.
    headless::InjectKeyUp(kVkMenu);  // Alt released between cases
    Take();
  }
}

TEST_F(WindowTest, CloseCommandClosesAndCloseDestroysOnce) {
  DefWindowProc(window->Handle(), kMsgSysCommand, kSysCommandClose, 0);
  std::vector<Msg> got = Take();
  // The system command only asks: it posts a close, and nothing is destroyed until that close is
  // handled.
  ASSERT_EQ(got, (std::vector<Msg>{{kMsgClose, 0}}));
  DefWindowProc(window->Handle(), kMsgClose, 0, 0);
  // The second close finds the window already destroyed and must not post another destroy message.
  DefWindowProc(window->Handle(), kMsgClose, 0, 0);
  EXPECT_EQ(Take(), (std::vector<Msg>{{kMsgDestroy, 0}}));
  EXPECT_TRUE(window->IsDestroyed());
  EXPECT_FALSE(IsWindowActive(window->Handle()));
}

TEST_F(WindowTest, MovesMergeWhileWaitingButButtonsAndWheelStayApart) {
  // Three waiting moves become one with the last position and buttons, (30, 40) with the left
  // button. The later move to (31, 41) stays separate because button messages lie between.
  headless::InjectMouseMove(1, 1, 0);
  headless::InjectMouseMove(2, 2, 0);
  headless::InjectMouseMove(30, 40, kMouseLeft);
  headless::InjectButtonDown(1, 30, 40);
  headless::InjectButtonDown(1, 30, 40);  // a fast second click is a plain button down
  headless::InjectMouseMove(31, 41, kMouseLeft);
  headless::InjectWheel(0);  // no vertical step: dropped
  headless::InjectWheel(-120);
  Message m;
  ASSERT_TRUE(window->PeekMessage(&m, true));
  EXPECT_EQ(m.id, kMsgMouseMove);
  EXPECT_EQ(m.wparam, kMouseLeft);
  EXPECT_EQ(PointParamX(m.lparam), 30);
  EXPECT_EQ(PointParamY(m.lparam), 40);
  // The wheel message carries the left button too, though InjectWheel was given only the step.
  EXPECT_EQ(Take(), (std::vector<Msg>{{kMsgLButtonDown, kMouseLeft},
                                      {kMsgLButtonDown, kMouseLeft},
                                      {kMsgMouseMove, kMouseLeft},
                                      {kMsgMouseWheel, MakeWheelParam(-120, kMouseLeft)}}));
  int x = 0, y = 0;
  EXPECT_TRUE(GetCursorPos(window->Handle(), &x, &y));
  EXPECT_EQ(x, 31);
  EXPECT_EQ(y, 41);
}

TEST_F(WindowTest, KeyStateAndCursorFollowTheMessagesTaken) {
  headless::InjectKeyDown(kVkControl);
  headless::InjectKeyDown(kVkSpace);
  EXPECT_FALSE(IsKeyHeld(kVkControl));  // posted, not yet taken
  Message m;
  ASSERT_TRUE(window->PeekMessage(&m, true));
  EXPECT_TRUE(IsKeyHeld(kVkControl));
  EXPECT_FALSE(IsKeyHeld(kVkSpace));
  // Queued behind the Space press that still waits, so one Take handles both: Space ends up held
  // and Ctrl not.
  headless::InjectKeyUp(kVkControl);
  Take();
  EXPECT_FALSE(IsKeyHeld(kVkControl));
  EXPECT_TRUE(IsKeyHeld(kVkSpace));
  headless::InjectKeyDown(kVkMenu);
  Take();
  EXPECT_TRUE(IsKeyHeld(kVkMenu));

  // The cursor is where the mouse message taken last puts it.
  headless::InjectMouseMove(10, 20, 0);
  headless::InjectButtonDown(1, 300, 200);
  int x = -1, y = -1;
  GetCursorPos(window->Handle(), &x, &y);
  // Both mouse messages still wait, so the cursor has not moved from its start.
  EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
  // Takes the move alone; the press at (300, 200) is still in the queue.
  ASSERT_TRUE(window->PeekMessage(&m, true));
  GetCursorPos(window->Handle(), &x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(10, 20));
  // A wheel step is injected without a position and leaves the cursor where the press put it.
  headless::InjectWheel(120);
  Take();
  GetCursorPos(window->Handle(), &x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(300, 200));
}

// The first repeat comes 500 ms after the press and the next 33 ms later: nothing at 499, one at
// 500, nothing at 520, one at 533.
TEST_F(WindowTest, CtrlRepeatsWhileHeldAndFocused) {
  headless::InjectKeyDown(kVkControl);
  EXPECT_EQ(Take().size(), 1u);
  AdvanceClock(499);
  EXPECT_TRUE(Take().empty());
  AdvanceClock(1);
  EXPECT_EQ(Take(), (std::vector<Msg>{{kMsgKeyDown, kVkControl}}));
  AdvanceClock(20);
  EXPECT_TRUE(Take().empty());
  AdvanceClock(13);
  EXPECT_EQ(Take().size(), 1u);
  headless::SetFocus(false);
  // Long enough for three repeats of 33 ms, had the focus stayed.
  AdvanceClock(100);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(IsWindowActive(window->Handle()));
  headless::SetFocus(true);
  // Released before the clock moves, so the second that follows brings the release and no repeat.
  headless::InjectKeyUp(kVkControl);
  AdvanceClock(1000);
  EXPECT_EQ(Take(), (std::vector<Msg>{{kMsgKeyUp, kVkControl}}));
}

// Another window has the focus: a mouse press in this one activates it (and
// counts); keys, moves, the wheel and releases leave it inactive.
TEST_F(WindowTest, APressInTheWindowActivatesIt) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*inject)();
    bool activates;
  };
  const Case cases[] = {
      {"key", [] { headless::InjectKeyDown(kVkReturn); }, false},
      {"move", [] { headless::InjectMouseMove(100, 100, 0); }, false},
      {"wheel", [] { headless::InjectWheel(120); }, false},
      {"release", [] { headless::InjectButtonUp(1, 100, 100); }, false},
      {"left press", [] { headless::InjectButtonDown(1, 100, 100); }, true},
      {"right press", [] { headless::InjectButtonDown(2, 100, 100); }, true},
      {"middle press", [] { headless::InjectButtonDown(3, 100, 100); }, true},
  };
  for (const Case& c : cases) {
    headless::SetFocus(false);
    c.inject();
    Message m;
    // Peeks without removing, to show that a waiting press has not activated the window yet.
    ASSERT_TRUE(window->PeekMessage(&m, false)) << c.what;
    EXPECT_FALSE(IsWindowActive(window->Handle())) << c.what << ": active before the message is taken";
    Take();
    EXPECT_EQ(IsWindowActive(window->Handle()), c.activates) << c.what;
    headless::InjectKeyUp(kVkReturn);
    headless::InjectButtonUp(1, 100, 100);
    Take();
  }
}

TEST_F(WindowTest, PresentingAdvancesTheDrivenClockAndTicksTheMusicTimer) {
  // Set before the timer starts and put back after it stops, because the setting is static and
  // would reach later tests.
  PeriodicTimer::SetDriven(true);
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(60, window->Handle()));
  window->SetFrameTimeMs(16);
  std::vector<uint32_t> px(4, 0);
  int ticks = 0;
  for (int frame = 1; frame <= 8; ++frame) {
    ASSERT_TRUE(window->Show(px.data(), 2, 2, true));
    // Each Show moves the driven clock by the frame time of 16 ms.
    EXPECT_EQ(TimeMs(), 1000u + 16u * frame);
    for (const Msg& m : Take()) ticks += m.id == kMsgTimerTick;
    // Whole periods of 60 ms since the start: frame 3 is at 48 ms with no tick, frame 4 at 64 ms
    // with one, frame 8 at 128 ms with two.
    EXPECT_EQ(ticks, 16 * frame / 60) << frame;
  }
  EXPECT_EQ(window->Picture().PresentCount(), 8);
  timer.Stop();
  PeriodicTimer::SetDriven(false);
}

TEST_F(WindowTest, CloseSignalsBecomeCloseMessages) {
  InstallCloseSignals();
  raise(SIGTERM);
  raise(SIGINT);
  // Two signals raised before the queue is read give a single close message.
  EXPECT_EQ(Take(), (std::vector<Msg>{{kMsgClose, 0}}));
  EXPECT_TRUE(Take().empty());
  // Signal handlers belong to the process, so the default ones are put back for the tests that
  // follow.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

TEST_F(WindowTest, DisplaySettingsComeFromTheTestsDesktop) {
  ScreenMode d;
  ASSERT_TRUE(GetDesktopMode(&d));
  EXPECT_EQ(d.width, 1920u);
  EXPECT_TRUE(TestScreenMode({1280, 768, 32, d.device}));
  headless::SetDesktop({1024, 768, 32, "small"}, {{1024, 768, 32, "small"}, {1280, 768, 16, "small"}});
  ASSERT_TRUE(GetDesktopMode(&d));
  EXPECT_EQ(d.device, "small");
  // The size is in the list but only at 16 bits, so the depth has to match as well.
  EXPECT_FALSE(TestScreenMode({1280, 768, 32, "small"}));
  EXPECT_EQ(ListScreenModes().size(), 2u);
}

}  // namespace
