// The in-game screen against the real message window, choice list, input
// control and interpreter: a compiled snippet, a stand-in window that has the
// focus, and frames that run the screen's update (and the layers) without the
// stage manager's switch.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOSaveSlot.h"
#include "platform/Clock.h"
#include "scenario/MOSceMain.h"
#include "screens/MOStagePlay.h"
#include "tests/scenario/MessageTestSupport.h"

namespace playtest {

class FocusedWindow : public MOInputSource {
 public:
  bool IsWindowActive(void*) override { return true; }
  bool GetClientCursor(void*, int32_t* x, int32_t* y) override {
    *x = cx;
    *y = cy;
    return true;
  }
  int32_t cx = 1, cy = 1;
};

class PlayTest : public msgtest::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    MOInputControl::SetSource(&window);
    g_inputControl.ClearKey();
    g_inputControl.ResetCursor();
    g_sceMain.ResetForTests();
    g_sysSave.ResetCurrent();
    System().confirmations = 1;
    System().skipUnread = 1;
    System().skipAfterChoice = 0;
    System().autoWait = 0;
    System().backlogStyle = 0;
    System().keepVoice = 0;
    g_systemMessageBox.Close();
    play = new MOStagePlay;
    g_sysMain.SetStage(kStagePlay, play);
    stage = nullptr;
    play->Reset();
  }
  void TearDown() override {
    g_systemMessageBox.Close();
    g_sysMain.SetStage(kStagePlay, nullptr);
    g_sysMain.SetStageNo(0);
    g_sceMain.ResetForTests();
    MOInputControl::SetSource(nullptr);
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
    MessageTest::TearDown();
  }

  // Compiles the snippet and loads it; the cursor at the first instruction.
  void Load(const std::string& source) {
    dir.Write("morvelin_sce.txt", "CompileLevel 2\n" + source);
    ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugCompilePlay));
    ASSERT_EQ(g_sceMain.GetCompileResult(), 1);
  }

  // One frame of the screen: its update (repeated while it asks), the
  // layers, and the skip's text release after the present.
  void Frame(uint32_t ms = 16) {
    plat::AdvanceClock(ms);
    while (play->Update()) {
    }
    g_graSystem.SetFrameTicks(static_cast<float>(ms / 8));
    g_layerControl.UpdateAndDraw();
    if (play->GetMode() == 13) {
      g_fontControl.ReleaseTextSlot(0);
      g_fontControl.ReleaseTextSlot(1);
    }
  }
  // A press and its release: the held code does not stay.
  void Press(int32_t code) {
    play->OnInput(code);
    g_inputControl.ClearKey();
  }
  // The request sets the mode from run (0): any mode but 14 and 15.
  void SetMode(int32_t mode) {
    play->Reset();
    play->SetSubState(kSubRunning);
    play->SetState(mode);
    ASSERT_EQ(play->GetMode(), mode);
  }

  const std::string& Message() const { return g_sysMessage.GetCurrentMessage(); }
  bool Contains(const std::string& what) const { return Message().find(what) != std::string::npos; }
  static bool HasWidget(int32_t id) { return g_userInterface.FindEntry(id) >= 0; }
  MOSaveSlot& Record() { return *g_sysSave.GetGameData(); }

  MOStagePlay* play = nullptr;
  FocusedWindow window;
  std::string oldCwd_;
};

}  // namespace playtest
