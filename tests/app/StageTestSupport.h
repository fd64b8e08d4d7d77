// Helpers of the stage-manager tests: a screen that records what the manager
// and the window procedure do to it, and a fixture with a headless device,
// the driven clock and the stage manager initialised on a temporary folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/MOInputControl.h"
#include "app/MOStage.h"
#include "app/MOSysMain.h"
#include "game/MOGameHost.h"
#include "graphics/GDShow.h"
#include "support/TempDir.h"
#include "tests/graphics/GraphicsTestSupport.h"

namespace stagetest {

class RecStage : public MOStage {
 public:
  void Reset() override { ++resets; }
  bool Update() override {
    ++updates;
    return onUpdate ? onUpdate() : false;
  }
  int32_t GetMode() override { return mode; }
  int32_t GetSubState() override { return subState; }
  void SetSubState(int32_t v) override { subStates.push_back(v); }
  void SetState(int32_t v) override { states.push_back(v); }
  void SetPreviousStage(int32_t code) override {
    MOStage::SetPreviousStage(code);
    ++entries;
  }
  void OnDisplayModeChanged() override { ++modeChanges; }
  void OnMouseMove() override { calls.push_back("move"); }
  void OnInput(int32_t code) override {
    g_inputControl.SetKey(code);
    calls.push_back("input " + std::to_string(code));
  }
  // The held code when the release arrives.
  void OnRelease() override { calls.push_back("release " + std::to_string(g_inputControl.GetRawKey())); }

  std::function<bool()> onUpdate;
  int32_t mode = -1, subState = -1;
  int resets = 0, updates = 0, entries = 0, modeChanges = 0;
  std::vector<int32_t> states, subStates;
  std::vector<std::string> calls;
};

class StageTest : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    g_dshow.ResetForTests();
    MakeDevice(1024);
    Host().SetBasePath((dir.path() + "/").c_str());
    g_sysMain.SetBasePath(dir.path().c_str());
    MOAppHost::Register(&g_gameHost);  // the game's screens, as start-up does
    ASSERT_TRUE(g_sysMain.Init(nullptr, nullptr, "", 1));
    g_inputControl.ClearKey();
  }
  void TearDown() override {
    g_sysMain.ChangeStage(0, 0, false);  // no switch pending for the next test
    g_sysMain.SetPendingLoadSlot(-1);
    g_sysMain.Release();
    MOAppHost::Register(nullptr);
    g_dshow.ResetForTests();
    GraphicsTest::TearDown();
  }

  // Puts a recording screen into slot id (owned by the manager).
  RecStage* Install(int32_t id) {
    auto* s = new RecStage();
    g_sysMain.SetStage(id, s);
    return s;
  }
  // Frames 16 ms apart until done() or the limit; the frames run.
  template <typename F>
  int FramesUntil(F done, int limit = 200) {
    int n = 0;
    while (!done() && n < limit) {
      plat::AdvanceClock(16);
      g_sysMain.RunFrame();
      ++n;
    }
    return n;
  }

  testing_support::TempDir dir;
};

}  // namespace stagetest
