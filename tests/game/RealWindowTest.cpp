// The real SDL window on an X display (Xvfb in CI): real input from xdotool
// reaches the current screen as input codes, Alt does nothing, Ctrl held
// repeats, and the display-mode keys switch full screen and back. Runs only
// with MORVELIN_REAL_WINDOW=1 and a DISPLAY (scripts/test.sh does so under
// xvfb-run); MORVELIN_SCREENSHOT=<file.png> also saves the full-screen view.
// A window another program destroys is a close.
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/MOSysConfig.h"
#include "game/MOWinMain.h"
#include "graphics/MOSystemData.h"
#include "platform/GfxWindowPresenter.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "support/MOStagePlaceholder.h"
#include "tests/game/RealWindowSupport.h"

namespace stagetest {
namespace {

class RealWindowTest : public RealWindowFixture {
 protected:
  void SetUp() override {
    RealWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A box on the display would wait for a click that never comes: record it.
    plat::SetMessageBoxSink([](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(text);
      return plat::kAnswerOk;
    });
    Start();
  }
  void Start() {
    int code = 0;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, "", 1, &code)) << code;
    ASSERT_FALSE(MOGetWindow()->IsHeadless());
    stage = new RecStage();
    g_sysMain.SetStage(0, stage);
    ASSERT_TRUE(RunUntil([] { return plat::IsWindowActive(MOGetWindow()->Handle()); })) << "no focus";
  }
  void TearDown() override {
    RealWindowFixture::TearDown();
    plat::SetMessageBoxSink(nullptr);
    boxes.clear();
  }

  // Runs xdotool on the game window; in the background for sequences that
  // must meet a running loop (a key held while frames go on).
  static void Xdotool(const std::string& args, bool background = false) {
    std::string cmd = "xdotool search --sync --name '^" + std::string(g_sysMain.GetTitle()) + "$' " + args;
    if (background) cmd += " &";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
  bool Saw(const std::string& call) const {
    for (const std::string& c : stage->calls)
      if (c == call) return true;
    return false;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : stage->calls) n += c == call;
    return n;
  }

  void EnterFullScreen(bool renderer);
  void SwitchFullScreenAndBack(const std::string& shotPath, bool renderer);

  RecStage* stage = nullptr;
  static inline std::vector<std::string> boxes;
};

TEST_F(RealWindowTest, RealInputArrivesAsInputCodes) {
  struct Case {
    const char* what;
    std::string xdotool;
    std::string expect;
  };
  const Case cases[] = {
      {"Enter", "key --window %1 Return", "input 13"},
      {"click", "mousemove --window %1 200 150 click 1", "input 1"},
      {"wheel up", "mousemove --window %1 210 150 click 4", "input 275"},
      {"wheel down", "mousemove --window %1 220 150 click 5", "input 276"},
      {"drag", "mousemove --window %1 100 100 mousedown 1 mousemove --window %1 160 120 mouseup 1", "input 277"},
  };
  for (const Case& c : cases) {
    stage->calls.clear();
    Xdotool(c.xdotool);
    EXPECT_TRUE(RunUntil([&] { return Saw(c.expect); })) << c.what;
  }
  int x = -1, y = -1;
  ASSERT_TRUE(plat::GetCursorPos(MOGetWindow()->Handle(), &x, &y));
  EXPECT_NEAR(x, 160, 2);
  EXPECT_NEAR(y, 120, 2);

  // Alt alone reaches no screen and stops nothing.
  stage->calls.clear();
  Xdotool("key --window %1 alt key --window %1 Return");
  EXPECT_TRUE(RunUntil([&] { return Saw("input 13"); }));
  EXPECT_EQ(stage->calls.front(), "input 13");
  EXPECT_EQ(g_sysMain.GetStageNo(), 0);

  // Ctrl held: key downs repeat until it is released.
  stage->calls.clear();
  Xdotool("keydown --window %1 ctrl sleep 0.8 keyup --window %1 ctrl", true);
  EXPECT_TRUE(RunUntil([&] { return Saw("release 0"); }));
  EXPECT_GE(Count("input 17"), 3);
}

// Full screen by the key F, the frames through the window's surface or with
// `renderer` through the OpenGL renderer (taken for a graphics processor's).
void RealWindowTest::EnterFullScreen(bool renderer) {
  // A placeholder in place of the logo takes the display-mode keys.
  g_sysMain.SetStage(0, nullptr);
  g_sysMain.Release();
  ASSERT_TRUE(g_sysMain.Init(nullptr, nullptr, "", 1));
  g_sysMain.SetStage(0, new MOStagePlaceholder(0));
  g_sysMain.GetStage(0)->Reset();
  ASSERT_TRUE(RunUntil([] { return g_layerControl.GetLayer(2301)->inUse; }));
  plat::gfx::WindowPresenter::TakeAnyOpenGlForTests(renderer);
  Xdotool("key --window %1 f");
  ASSERT_TRUE(RunUntil([] { return g_sysConfig.GetData()->displayMode == 1; }));
  EXPECT_TRUE(RunUntil([] { return MOGetWindow()->IsFullScreen(); }));
  // Frames until the curtain has faded out again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(MOGetWindow()->PresentsThroughRenderer(), renderer);
}

// Full screen and back by the keys: the screen shows the picture either way.
void RealWindowTest::SwitchFullScreenAndBack(const std::string& shotPath, bool renderer) {
  EnterFullScreen(renderer);
  if (HasFatalFailure()) return;
  if (const char* shot = getenv("MORVELIN_SCREENSHOT")) {
    const std::string xwd = shotPath + ".xwd";
    const std::string png = std::string(shot) + (renderer ? ".renderer.png" : "");
    const std::string cmd = "xwd -root -silent > '" + xwd + "' && ffmpeg -loglevel error -y -i '" + xwd + "' '" + png + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  Xdotool("key --window %1 w");
  ASSERT_TRUE(RunUntil([] { return g_sysConfig.GetData()->displayMode == 0; }));
  EXPECT_TRUE(RunUntil([] { return !MOGetWindow()->IsFullScreen(); }));
  EXPECT_FALSE(MOGetWindow()->PresentsThroughRenderer());
  plat::gfx::WindowPresenter::TakeAnyOpenGlForTests(false);
}

TEST_F(RealWindowTest, DisplayModeKeysSwitchFullScreenAndBack) { SwitchFullScreenAndBack(dir / "screen", false); }

TEST_F(RealWindowTest, FullScreenThroughTheRendererAndBack) { SwitchFullScreenAndBack(dir / "renderer", true); }

// Another program destroys the window (as `xdotool windowclose` does), in a
// window and in full screen through the OpenGL renderer: the game closes,
// says so in one line (no X error told), and its shutdown answers 1.
TEST_F(RealWindowTest, AWindowDestroyedByAnotherProgramIsAClose) {
  for (bool renderer : {false, true}) {
    SCOPED_TRACE(renderer ? "full screen through the renderer" : "in a window");
    if (!MOGetWindow()) Start();
    ASSERT_FALSE(HasFatalFailure());
    if (renderer) EnterFullScreen(true);
    ASSERT_FALSE(HasFatalFailure());
    testing::internal::CaptureStderr();
    Xdotool("windowclose");
    EXPECT_TRUE(RunUntil([] { return g_sysMain.GetStageNo() == kStageQuit; }));
    EXPECT_EQ(MOShutDown(), kExitFailure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "morvelin: the game window was destroyed; the game ends\n");
    plat::gfx::WindowPresenter::TakeAnyOpenGlForTests(false);
  }
}

}  // namespace
}  // namespace stagetest
