// The whole program, headless on a driven clock, on a copy of the sample game
// whose story has an author's mistake: it runs off the end of its code. The
// player is never left on a screen that answers nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/MOSysMain.h"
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
  // The story compiled and played (mode 3), past the logo onto the title,
  // then the first chapter's button.
  void Play(PlayHarness& h, const std::string& story) {
    dir.Write("morvelin_sce.txt", "CompileLevel 2\r\n" + story);
    g_sysMain.SetBasePath(dir.path().c_str());
    MOSetHeadlessFrameTime(16);
    int code = -1;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, "3", 1, &code)) << code;
    h.UseWindow(MOGetWindow());
    ASSERT_TRUE(ClickTo(h, 500, 400, 1200, [] { return On(kStageTitle); }, 30));
    Settle(h, 60);
    ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  }
  static MOStage* PlayStage() { return g_sysMain.GetStage(kStagePlay); }
  static bool Waiting(const char* text) {
    return On(kStagePlay) && PlayStage()->GetMode() == 1 &&
           g_sysMessage.GetCurrentMessage().find(text) != std::string::npos;
  }

  std::string oldCwd_;
};

TEST_F(BrokenStoryPlay, AStoryWithoutProgramEndsOnTheTitleAfterItsLastMessage) {
  PlayHarness h(16, 100000, false);
  Play(h, "FirstLine\r\nLastLine\r\n");
  ASSERT_TRUE(RunTo(h, 300, [] { return Waiting("FirstLine"); }));
  ASSERT_TRUE(ClickTo(h, 500, 300, 600, [] { return Waiting("LastLine"); }));
  // The last click: the text shows whole, then the story ends.
  ASSERT_TRUE(ClickTo(h, 500, 300, 600, [] { return On(kStageTitle); }));
  Settle(h, 60);
  EXPECT_TRUE(On(kStageTitle));
  Quit(h);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

}  // namespace
