// The debug windows the command-line number opens, their close at exit and
// the routing of their closes apart from the game window's.
#include <stdlib.h>

#include "app/MODisplayMode.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "game/MOAppGraphicsHost.h"
#include "game/MOWinMain.h"
#include "platform/Dialog.h"
#include "platform/FileSystem.h"
#include "platform/Headless.h"
#include "platform/PeriodicTimer.h"
#include "platform/Window.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysFlagWindow.h"
#include "tests/app/StageTestSupport.h"

namespace stagetest {
namespace {

// Drives the real start-up, loop pass and shutdown without a display, and checks which debug
// windows open, where they stand and how they close. The fixture points the base paths and the
// lock directory at a temporary directory, replaces the game loaders with a stub that succeeds and
// fixes the frame time. Window positions are checked through the two ini files left in that
// directory.
bool Loaded(const char*, int32_t) { return true; }

class DebugWindowStart : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
    plat::SetHeadless(1);
    plat::headless::ResetDisplay();
    plat::PeriodicTimer::SetDriven(true);
    g_sysMain.SetBasePath(dir.path().c_str());
    Host().SetBasePath((dir.path() + "/").c_str());
    MOSetGameLoaders(Loaded, Loaded);
    MOSetHeadlessFrameTime(16);
    SetDisplayModeState(0, false);
  }
  void TearDown() override {
    // A test that stopped early, or never shut down itself, still has its window here. The
    // shutdown has to run while the loaders, driven timer and headless settings are in place.
    if (MOGetWindow()) MOShutDown();
    MOSetGameLoaders(nullptr, nullptr);
    MOSetHeadlessFrameTime(0);
    // A test that closed the game window leaves the stage at kStageQuit, which must not reach the
    // next start.
    g_sysMain.SetStageNo(0);
    plat::MessageQueue::Main().Clear();
    plat::PeriodicTimer::SetDriven(false);
    plat::headless::ResetDisplay();
    plat::SetHeadless(-1);
    unsetenv("MORVELIN_LOCK_DIR");
    g_graSystem.ResetForTests();
    GraphicsTest::TearDown();
  }
  bool Start(const char* commandLine) {
    int exitCode = -1;
    return MOStartUp(nullptr, nullptr, commandLine, 1, &exitCode);
  }

  // A member outlives TearDown, so a shutdown there can still write its files.
  testing_support::TempDir dir;
};

TEST_F(DebugWindowStart, ModesOpenTheirWindowsAndTheExitStoresTheirPositions) {
  struct Case {
    const char* commandLine;
    bool flag, scenario;
  } const cases[] = {{"", false, false}, {"1", true, false}, {"5", false, true}, {"6", true, true}, {"7", false, false}};
  for (const Case& c : cases) {
    // Each case starts with a stored flag position and no scenario position, so one window must
    // open at the stored place and the other at its default.
    dir.Write("FlagDebugWindowSetting.ini", "-20\r\n35");
    plat::RemoveFile((dir / "SceDebugWindowSetting.ini").c_str());
    ASSERT_TRUE(Start(c.commandLine)) << c.commandLine;
    // Taken before the shutdown, because both getters return null after it.
    plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
    plat::WindowHandle sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
    EXPECT_EQ(flag != nullptr, c.flag) << c.commandLine;
    EXPECT_EQ(sce != nullptr, c.scenario) << c.commandLine;
    plat::DialogRect r;
    if (c.flag) {
      EXPECT_TRUE(plat::IsDialogVisible(flag));
      ASSERT_TRUE(plat::GetDialogRect(flag, &r));
      EXPECT_EQ(r.left, -20);
      EXPECT_EQ(r.top, 35);
      EXPECT_EQ(plat::DialogItemText(flag, 1001), "f0");
      // A new position, negative on one axis, shows that the exit stores where the window is and
      // not what was read.
      plat::MoveDialog(flag, 44, -3, r.width, r.height);
    }
    if (c.scenario) {
      ASSERT_TRUE(plat::GetDialogRect(sce, &r));
      EXPECT_EQ(r.left, 800);
      EXPECT_EQ(r.top, 10);
    }
    ASSERT_TRUE(MOLoopPass());
    MOShutDown();
    EXPECT_EQ(g_sysFlagWindow.GetDialog(), nullptr);
    EXPECT_EQ(g_sceMain.GetDebugDialog(), nullptr);
    EXPECT_FALSE(plat::IsDialog(flag));
    // Without a flag window the exit leaves the file as it was written above.
    EXPECT_EQ(dir.Read("FlagDebugWindowSetting.ini"), c.flag ? "44\r\n-3" : "-20\r\n35") << c.commandLine;
    // The scenario window was not moved, so its default 800 and 10 are stored; with no window the
    // file stays absent and reads as empty.
    EXPECT_EQ(dir.Read("SceDebugWindowSetting.ini"), c.scenario ? "800\r\n10" : "") << c.commandLine;
  }
}

TEST_F(DebugWindowStart, ADebugWindowsCloseHidesItAndOnlyTheGameWindowsCloseQuits) {
  ASSERT_TRUE(Start("6"));
  plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
  plat::WindowHandle sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
  // Two ways to close, a close request and the Escape key. Neither may post to the main queue,
  // since that could end the game.
  plat::DialogCloseRequest(flag);
  plat::DialogKey(sce, plat::kVkEscape, 0);
  EXPECT_EQ(plat::MessageQueue::Main().Size(), 0u);
  ASSERT_TRUE(MOLoopPass());
  EXPECT_FALSE(plat::IsDialogVisible(flag));
  EXPECT_FALSE(plat::IsDialogVisible(sce));
  EXPECT_NE(g_sysMain.GetStageNo(), kStageQuit);
  // The hidden window still takes its texts.
  g_sysFlagWindow.SetStatusLine(0, "9");
  EXPECT_EQ(plat::DialogItemText(flag, 1213), " 9");
  // The game window's own close makes the next pass return false and sets the quit stage.
  plat::headless::InjectClose();
  EXPECT_FALSE(MOLoopPass());
  EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
}

// Destroyed by another program, a debug window is closed as by the player:
// its position is stored at once, it hides, and the game and its exit go
// on (a display's window layer sees it at every pump).
TEST_F(DebugWindowStart, ADebugWindowDestroyedByAnotherProgramIsClosedAndTheExitGoesOn) {
  ASSERT_TRUE(Start("6"));
  plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
  plat::WindowHandle sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
  plat::DialogRect r;
  ASSERT_TRUE(plat::GetDialogRect(flag, &r));
  plat::MoveDialog(flag, 44, -3, r.width, r.height);
  plat::MoveDialog(sce, 700, 40, MOSysFlagWindow::kSceWidth, MOSysFlagWindow::kSceHeight);
  // The injected loss takes effect at the paint call below, so the files are checked before any
  // shutdown could have written them.
  plat::headless::InjectDialogGone(flag);
  plat::headless::InjectDialogGone(sce);
  plat::PaintChangedDialogs();
  EXPECT_FALSE(plat::IsDialogVisible(flag));
  EXPECT_FALSE(plat::IsDialogVisible(sce));
  EXPECT_EQ(dir.Read("FlagDebugWindowSetting.ini"), "44\r\n-3");
  EXPECT_EQ(dir.Read("SceDebugWindowSetting.ini"), "700\r\n40");
  ASSERT_TRUE(MOLoopPass());
  g_sysFlagWindow.SetStatusLine(0, "9");
  EXPECT_EQ(plat::DialogItemText(flag, 1213), " 9");
  plat::headless::InjectClose();
  EXPECT_FALSE(MOLoopPass());
  EXPECT_EQ(MOShutDown(), kExitOk);
  EXPECT_TRUE(plat::FileExists((dir / MOSysConfig::kFileName).c_str()));
  // The exit must not overwrite the position stored when the window was lost.
  EXPECT_EQ(dir.Read("FlagDebugWindowSetting.ini"), "44\r\n-3");
}

}  // namespace
}  // namespace stagetest
