// The debug windows as real SDL windows on an X display (Xvfb in CI):
// positions kept across restarts, clicks and keys that stay in the flag
// window, the game window's input left alone, and windows another program
// destroys closed as by the player. Runs only with
// MORVELIN_REAL_WINDOW=1 and a DISPLAY; MORVELIN_DEBUG_SCREENSHOT=<file.png>
// also saves the screen with both windows.
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "game/MOWinMain.h"
#include "platform/Dialog.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysFlagWindow.h"
#include "tests/game/RealWindowSupport.h"

namespace stagetest {
namespace {

class RealDebugWindowTest : public RealWindowFixture {
 protected:
  void SetUp() override {
    RealWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The folder has no game pictures: their warnings must not wait for a click.
    plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
  }
  void TearDown() override {
    RealWindowFixture::TearDown();
    plat::SetMessageBoxSink(nullptr);
  }
  void Start(const char* commandLine) {
    int code = 0;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, commandLine, 1, &code)) << code;
    ASSERT_FALSE(MOGetWindow()->IsHeadless());
    stage = new RecStage();
    g_sysMain.SetStage(0, stage);
    if (g_sysFlagWindow.GetDialog()) {
      ASSERT_TRUE(plat::IsDialogVisible(g_sysFlagWindow.GetDialog()));
    }
  }
  // xdotool on the window of the given title.
  static void Xdotool(const std::string& title, const std::string& args) {
    const std::string cmd = "timeout 10 xdotool search --sync --name '^" + title + "$' " + args;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
  static plat::DialogRect Rect(plat::WindowHandle d) {
    plat::DialogRect r;
    EXPECT_TRUE(plat::GetDialogRect(d, &r));
    return r;
  }
  bool SawInput() const {
    for (const std::string& c : stage->calls)
      if (c.rfind("input", 0) == 0) return true;
    return false;
  }

  RecStage* stage = nullptr;
};

constexpr char kFlagTitle[] = "FLAG WINDOW";

TEST_F(RealDebugWindowTest, PositionsSurviveThreeRestarts) {
  Start("6");
  plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
  plat::WindowHandle sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
  ASSERT_TRUE(plat::IsDialogVisible(flag));
  ASSERT_TRUE(plat::IsDialogVisible(sce));
  Xdotool(kFlagTitle, "windowmove --sync %1 123 77");
  // The scenario window's Japanese title is no search key for xdotool: it moves itself.
  plat::MoveDialog(sce, 700, 40, Rect(sce).width, Rect(sce).height);
  EXPECT_TRUE(RunUntil([&] { return Rect(flag).left == 123 && Rect(flag).top == 77; }));
  EXPECT_TRUE(RunUntil([&] { return Rect(sce).left == 700 && Rect(sce).top == 40; }));
  MOShutDown();
  ASSERT_EQ(dir.Read("FlagDebugWindowSetting.ini"), "123\r\n77");
  ASSERT_EQ(dir.Read("SceDebugWindowSetting.ini"), "700\r\n40");
  for (int run = 0; run < 3; ++run) {
    Start("6");
    flag = g_sysFlagWindow.GetDialog();
    sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
    RunUntil([] { return false; });  // let the windows settle (5 s at most)
    EXPECT_EQ(Rect(flag).left, 123) << run;
    EXPECT_EQ(Rect(flag).top, 77) << run;
    EXPECT_EQ(Rect(sce).left, 700) << run;
    EXPECT_EQ(Rect(sce).top, 40) << run;
    MOShutDown();
    EXPECT_EQ(dir.Read("FlagDebugWindowSetting.ini"), "123\r\n77") << run;
    EXPECT_EQ(dir.Read("SceDebugWindowSetting.ini"), "700\r\n40") << run;
  }
}

TEST_F(RealDebugWindowTest, ClicksAndKeysInTheFlagWindowStayThere) {
  g_sysSave.GetGameData()->localFlags[12] = 5;
  Start("6");
  plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
  stage->calls.clear();
  // f12: column 1, row 2 of local page 0.
  Xdotool(kFlagTitle, "mousemove --window %1 130 45 click 1");
  ASSERT_TRUE(RunUntil([&] { return plat::IsDialogItemVisible(flag, MOSysFlagWindow::kIdLocalEdit); }));
  EXPECT_EQ(plat::DialogItemText(flag, MOSysFlagWindow::kIdLocalEditName), "f12");
  Xdotool(kFlagTitle, "windowfocus --sync %1 key --window %1 4 2 minus");
  ASSERT_TRUE(RunUntil([&] { return plat::DialogItemText(flag, MOSysFlagWindow::kIdLocalEdit) == "42-"; }));
  Xdotool(kFlagTitle, "key --window %1 BackSpace");
  ASSERT_TRUE(RunUntil([&] { return plat::DialogItemText(flag, MOSysFlagWindow::kIdLocalEdit) == "42"; }));
  Xdotool(kFlagTitle, "mousemove --window %1 400 115 click 1");  // SET
  ASSERT_TRUE(RunUntil([] { return g_sysSave.GetGameData()->localFlags[12] == 42; }));
  g_sysFlagWindow.FlagChanged(0, 12);
  g_sysFlagWindow.SetStatusLine(0, "7");
  g_sysFlagWindow.SetStatusLine(3, "rain");
  g_sysFlagWindow.SetScenarioLine(g_sceMain.GetDebugDialog(), 1223, "12 MP 7  \x81\x9A\x83\x65\x83\x58\x83\x67");
  Xdotool(kFlagTitle, "mousemove --window %1 430 170 click 1");  // show the global block
  ASSERT_TRUE(RunUntil([] { return g_sysFlagWindow.GetTall() == 1; }));
  RunUntil([] { return false; });
  if (const char* shot = getenv("MORVELIN_DEBUG_SCREENSHOT")) {
    const std::string xwd = dir / "screen.xwd";
    const std::string cmd =
        "xwd -root -silent > '" + xwd + "' && ffmpeg -loglevel error -y -i '" + xwd + "' '" + shot + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  Xdotool(kFlagTitle, "key --window %1 Escape");
  ASSERT_TRUE(RunUntil([&] { return !plat::IsDialogVisible(flag); }));
  EXPECT_FALSE(SawInput());
  EXPECT_NE(g_sysMain.GetStageNo(), kStageQuit);
  // The flag window had the keyboard focus: it goes back to the game window.
  EXPECT_TRUE(RunUntil([] { return plat::IsWindowActive(MOGetWindow()->Handle()); }));
  // The game window still takes its own keys.
  Xdotool(g_sysMain.GetTitle(), "windowfocus %1 key --window %1 Return");
  EXPECT_TRUE(RunUntil([&] { return SawInput(); }));
}

// Another program destroys both debug windows (as `xdotool windowclose`
// does), with a window manager and without: each is closed as by the
// player (hidden, its position stored), the game goes on with one X error
// line for each, and SIGTERM then ends it through its shutdown with 0 and
// the system file written. Each round has a time limit of its own: a wait
// that never ends fails the run with a line.
TEST_F(RealDebugWindowTest, DebugWindowsDestroyedByAnotherProgramCloseAndSigtermEndsWithZero) {
  const std::string sysFile = dir / MOSysConfig::kFileName;
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "openbox" : "no window manager");
    HangGuard round(manager ? "the destroyed debug windows' round under openbox"
                            : "the destroyed debug windows' round without a window manager",
                    std::chrono::seconds(60));
    std::optional<WindowManager> wm;
    if (manager) {
      wm.emplace();
      ASSERT_TRUE(wm->Ready());
    }
    for (const char* f : {"FlagDebugWindowSetting.ini", "SceDebugWindowSetting.ini", MOSysConfig::kFileName})
      remove((dir / f).c_str());
    StderrLines said;
    Start("6");
    plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
    plat::WindowHandle sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    RunUntil([&] { return std::chrono::steady_clock::now() > settle; });
    const plat::DialogRect flagAt = Rect(flag), sceAt = Rect(sce);
    // Every window of the program but the first, the game window.
    const std::string windows = "xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " | sort -n";
    ASSERT_EQ(system(("[ $(" + windows + " | wc -l) -eq 3 ] && for w in $(" + windows +
                      " | tail -n +2); do xdotool windowclose $w; done").c_str()),
              0);
    ASSERT_TRUE(RunUntil([&] { return !plat::IsDialogVisible(flag) && !plat::IsDialogVisible(sce); }));
    EXPECT_EQ(dir.Read("FlagDebugWindowSetting.ini"), std::to_string(flagAt.left) + "\r\n" + std::to_string(flagAt.top));
    EXPECT_EQ(dir.Read("SceDebugWindowSetting.ini"), std::to_string(sceAt.left) + "\r\n" + std::to_string(sceAt.top));
    // The story goes on writing to them, as in play.
    g_sysFlagWindow.FlagChanged(0, 7);
    g_sysFlagWindow.SetStatusLine(0, "7");
    g_sysFlagWindow.SetScenarioLine(sce, MOSysFlagWindow::kScenarioFirstLineId, "12 MP 7");
    const auto played = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    RunUntil([&] { return std::chrono::steady_clock::now() > played; });
    EXPECT_NE(g_sysMain.GetStageNo(), kStageQuit);
    kill(getpid(), SIGTERM);
    EXPECT_TRUE(RunUntil([] { return g_sysMain.GetStageNo() == kStageQuit; }));
    {
      HangGuard guard("the shutdown after the debug windows were destroyed", std::chrono::seconds(20));
      EXPECT_EQ(MOShutDown(), kExitOk);
    }
    EXPECT_EQ(access(sysFile.c_str(), F_OK), 0);
    const std::vector<std::string> errors = LinesStartingWith(said.Take(), "morvelin: X error ");
    std::set<std::string> named;  // the window each names, after " on "
    for (const std::string& e : errors) named.insert(e.substr(e.rfind(" on ")));
    EXPECT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    EXPECT_EQ(named.size(), 2u) << testing::PrintToString(errors);
  }
}

}  // namespace
}  // namespace stagetest
