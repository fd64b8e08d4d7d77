// The whole program, headless on a driven clock, on a copy of the sample game
// whose story has an author's mistake: it runs off the end of its code, or it
// loops without a wait. The player is never left on a screen that answers
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "platform/Clock.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysMessage.h"
#include "SamplePlay.h"

namespace {

class BrokenStoryPlay : public SamplePlay {
 protected:
  void SetUp() override {
    SamplePlay::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    // The compile log goes into the working directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
    SamplePlay::TearDown();
  }
  // The story compiled and played (mode 3), past the logo onto the title.
  void StartStory(PlayHarness& h, const std::string& story) {
    dir.Write("morvelin_sce.txt", "CompileLevel 2\r\n" + story);
    Start(h, {}, "3");
  }
  // The title's first chapter.
  void NewGame(PlayHarness& h) { ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); })); }
  static MOStage* PlayStage() { return g_sysMain.GetStage(kStagePlay); }
  static bool Waiting(const char* text) {
    return On(kStagePlay) && PlayStage()->GetMode() == 1 &&
           g_sysMessage.GetCurrentMessage().find(text) != std::string::npos;
  }
  // A click on the centre of the button `id`: the pointer moved there first,
  // so the screen's focus is on it.
  void ClickButton(PlayHarness& h, int32_t id) {
    const MOHitRect& r = g_inputControl.GetHitRect(id);
    ASSERT_TRUE(r.enabled) << id;
    Hover(h, r.x + r.width / 2, r.y + r.height / 2);
    ClickOnce(h, r.x + r.width / 2, r.y + r.height / 2);
  }
  // From the title: the first chapter, past its line "FirstLine" into a loop
  // that runs on.
  void EnterLoop(PlayHarness& h) {
    ASSERT_NO_FATAL_FAILURE(NewGame(h));
    ASSERT_TRUE(RunTo(h, 300, [] { return Waiting("FirstLine"); }));
    ASSERT_TRUE(ClickTo(h, 500, 300, 600, [] { return PlayStage()->GetMode() == 0; }));
    Settle(h, 10);
    ASSERT_TRUE(On(kStagePlay));
    ASSERT_EQ(PlayStage()->GetMode(), 0);
    ASSERT_TRUE(g_sceMain.IsRunningOn());
  }
  // The bar's title button and its box's yes: back on the title.
  void LeaveByTheTitleButton(PlayHarness& h) {
    ASSERT_NO_FATAL_FAILURE(ClickButton(h, 10));
    ASSERT_EQ(PlayStage()->GetSubState(), kSubTitleBox);
    ASSERT_NO_FATAL_FAILURE(ClickButton(h, MOSystemMessageBox::kYes));
    ASSERT_TRUE(RunTo(h, 60, [] { return On(kStageTitle); }));
  }

  std::string oldCwd_;
};

TEST_F(BrokenStoryPlay, AStoryWithoutProgramEndsOnTheTitleAfterItsLastMessage) {
  PlayHarness h(16, 100000, false);
  ASSERT_NO_FATAL_FAILURE(StartStory(h, "FirstLine\r\nLastLine\r\n"));
  ASSERT_NO_FATAL_FAILURE(NewGame(h));
  ASSERT_TRUE(RunTo(h, 300, [] { return Waiting("FirstLine"); }));
  ASSERT_TRUE(ClickTo(h, 500, 300, 600, [] { return Waiting("LastLine"); }));
  // The last click: the text shows whole, then the story ends.
  ASSERT_TRUE(ClickTo(h, 500, 300, 600, [] { return On(kStageTitle); }));
  Settle(h, 60);
  EXPECT_TRUE(On(kStageTitle));
  Quit(h);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// "$ L" / "g L": the story runs on without a wait. The player leaves at once
// by the bar's title button, Esc's exit box or closing the window; a player
// who waits is brought back to the title with a box.
TEST_F(BrokenStoryPlay, ALoopWithoutAWaitCanBeLeft) {
  const std::string story = "FirstLine\r\n$ L\r\ng L\r\n";
  {
    PlayHarness h(16, 100000, false);
    ASSERT_NO_FATAL_FAILURE(StartStory(h, story));
    ASSERT_NO_FATAL_FAILURE(EnterLoop(h));
    ASSERT_NO_FATAL_FAILURE(LeaveByTheTitleButton(h));
    EXPECT_TRUE(boxes.empty());

    // A game shipped without its line map: the box names no line.
    std::filesystem::remove(dir / "modebug.bin");
    Settle(h, 60);
    ASSERT_NO_FATAL_FAILURE(EnterLoop(h));
    ASSERT_TRUE(RunTo(h, 2 * MOSceMain::kRunawaySlices, [] { return On(kStageTitle); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "シナリオで、待ちのない繰り返しが終わりません。\nタイトルに戻ります。");
    boxes.clear();

    Settle(h, 60);
    ASSERT_NO_FATAL_FAILURE(EnterLoop(h));
    plat::headless::InjectClose();
    Settle(h, 10);
    EXPECT_TRUE(On(kStageQuit));
    EXPECT_EQ(MOShutDown(), kExitOk);
  }
  {
    PlayHarness h(16, 100000, false);
    ASSERT_NO_FATAL_FAILURE(StartStory(h, story));
    ASSERT_NO_FATAL_FAILURE(EnterLoop(h));
    h.PressKey(h.FrameNumber(), 27);
    Settle(h, 10);
    ASSERT_EQ(PlayStage()->GetSubState(), kSubExitBox);
    ASSERT_NO_FATAL_FAILURE(ClickButton(h, MOSystemMessageBox::kYes));
    EXPECT_TRUE(On(kStageQuit));
    EXPECT_EQ(MOShutDown(), kExitOk);
  }
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// A story that waits by polling the clock or the Ctrl key reaches the line
// after its loop however long it waits, and no box; a loop that reads
// neither in its passes ends with the box, also one that read the clock only
// before it.
TEST_F(BrokenStoryPlay, ALoopWaitingOnTheClockOrTheControlsReachesTheLineAfterIt) {
  const std::string after = "\x82\xa0\x82\xc6";  // "あと"
  struct Case {
    const char* name;
    std::string loop;
    int ctrlAt;  // frames into the loop when Ctrl is held for three; 0 never
    bool box;
  };
  const Case cases[] = {
      {"clock", "timeGetTime f1\r\nFlagAdd f1 4000\r\n$ Busy\r\ntimeGetTime f2\r\nif f2 < f1\r\ng Busy\r\nendif\r\n", 0,
       false},
      {"ctrl", "$ Poll\r\nCtrlGet f1\r\nif f1 == 0\r\ng Poll\r\nendif\r\n", 300, false},
      {"clock before the loop", "timeGetTime f1\r\n$ L\r\nFlagAdd f2 1\r\ng L\r\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayHarness h(16, 100000, false);
    ASSERT_NO_FATAL_FAILURE(StartStory(h, "FirstLine\r\n" + c.loop + after + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(NewGame(h));
    g_sceMain.SetPassSliceForTests(1000);  // the count of passes is what matters
    ASSERT_TRUE(RunTo(h, 300, [] { return Waiting("FirstLine"); }));
    ASSERT_TRUE(ClickTo(h, 500, 300, 600, [] { return PlayStage()->GetMode() == 0; }));
    const uint32_t from = plat::TimeMs();
    if (c.ctrlAt > 0) {
      h.At(h.FrameNumber() + c.ctrlAt, [] { plat::headless::InjectKeyDown(plat::kVkControl); });
      h.At(h.FrameNumber() + c.ctrlAt + 3, [] { plat::headless::InjectKeyUp(plat::kVkControl); });
    }
    ASSERT_TRUE(RunTo(h, 600, [&after] { return Waiting(after.c_str()) || On(kStageTitle); }));
    const uint32_t waited = plat::TimeMs() - from;
    if (c.box) {
      EXPECT_TRUE(On(kStageTitle));
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("待ちのない繰り返しが終わりません。"), std::string::npos) << boxes[0];
      boxes.clear();
    } else {
      EXPECT_TRUE(Waiting(after.c_str()));
      EXPECT_GE(waited, c.ctrlAt > 0 ? uint32_t(c.ctrlAt) * 16 : 4000u);
    }
    Quit(h);
  }
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// The bar's title button leaves a loop that ran on for a while: the count
// goes with it, and the next story gets its own hundred passes.
TEST_F(BrokenStoryPlay, AStoryStartedAfterALoopWasLeftCountsFromZero) {
  PlayHarness h(16, 100000, false);
  ASSERT_NO_FATAL_FAILURE(StartStory(h, "$ L\r\ng L\r\n"));
  ASSERT_NO_FATAL_FAILURE(NewGame(h));
  ASSERT_TRUE(RunTo(h, 300, [] { return On(kStagePlay) && g_sceMain.IsRunningOn(); }));
  Settle(h, MOSceMain::kRunawaySlices / 2);
  ASSERT_TRUE(On(kStagePlay));
  ASSERT_NO_FATAL_FAILURE(LeaveByTheTitleButton(h));
  EXPECT_FALSE(g_sceMain.IsRunningOn());

  Settle(h, 60);
  ASSERT_NO_FATAL_FAILURE(NewGame(h));
  const int from = h.FrameNumber();
  ASSERT_TRUE(RunTo(h, 2 * MOSceMain::kRunawaySlices, [this] { return !boxes.empty(); }));
  // The frame that entered the screen ran its first pass.
  EXPECT_GE(h.FrameNumber() - from + 1, MOSceMain::kRunawaySlices);
  EXPECT_EQ(boxes.size(), 1u);
  boxes.clear();
  ASSERT_TRUE(RunTo(h, 60, [] { return On(kStageTitle); }));
  Quit(h);
}

}  // namespace
