// The menu screens against the real widgets, input control, yes/no box and
// save files: frames that run one screen's update and the layers, a cursor
// moved onto a button's hit rectangle, and presses that do not stay held.
#pragma once

#include <gtest/gtest.h>

#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "graphics/MOSystemData.h"
#include "platform/MessageBox.h"
#include "tests/screens/PlayTestSupport.h"

namespace menutest {

class MenuTest : public playtest::PlayTest {
 protected:
  static void SetUpTestSuite() {
    PlayTest::SetUpTestSuite();
    for (const char* sheet : {"pMenu", "pMenuButton", "pMenuB", "pMenuC", "pMenuD", "spSave", "spSaveButton",
                              "spLoad", "spLoadButton", "pSaveThumbDef", "pFlowChartButton", "pMusicButton"})
      WriteSheet(*sheets, sheet, 1024, 1024);
  }
  void SetUp() override {
    PlayTest::SetUp();
    g_sysMain.SetPendingLoadSlot(-1);
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
    System().lastSaveSlot = System().lastAutoSaveSlot = -1;
    System().autoSaveRing = 0;
    // The screens' own reports; missing-picture warnings are not counted.
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned kind) {
      if (kind == plat::kBoxIconError) boxes.push_back(text);
      return plat::kAnswerOk;
    });
  }
  void TearDown() override {
    plat::SetMessageBoxSink(nullptr);
    for (int32_t id : owned) g_sysMain.SetStage(id, nullptr);
    PlayTest::TearDown();
  }

  // Installs the screen in the stage manager's slot (owned there).
  template <class T>
  T* Install(int32_t id, int32_t previous = kStagePlay) {
    ClearSwitch();
    T* s = new T;
    g_sysMain.SetStage(id, s);
    g_sysMain.SetStageNo(id);
    owned.push_back(id);
    s->Reset();
    s->SetPreviousStage(previous);
    return s;
  }

  void Run(MOStage* s, int frames = 1, uint32_t ms = 16) {
    for (int i = 0; i < frames; ++i) {
      plat::AdvanceClock(ms);
      s->OnMouseMove();
      s->Update();
      g_graSystem.SetFrameTicks(static_cast<float>(ms / 8));
      g_layerControl.UpdateAndDraw();
    }
  }
  // The cursor onto the middle of the button's hit rectangle.
  void Point(MOStage* s, int32_t id) {
    const MOHitRect& r = g_inputControl.GetHitRect(id);
    ASSERT_TRUE(r.enabled) << "no button " << id;
    window.cx = r.x + r.width / 2;
    window.cy = r.y + r.height / 2;
    s->OnMouseMove();
  }
  void Key(MOStage* s, int32_t code) {
    s->OnInput(code);
    g_inputControl.ClearKey();
  }
  void Click(MOStage* s, int32_t id) {
    Point(s, id);
    Key(s, 1);
  }
  static const MOLayer& Layer(int id) { return *g_layerControl.GetLayer(id); }
  static std::string LayerName(int id) { return Layer(id).inUse ? Layer(id).name : ""; }
  void ClearSwitch() { g_sysMain.ChangeStage(-1, -1, false); g_layerControl.FreeLayer(5299); }
  int32_t Target() const { return g_sysMain.GetSwitchTarget(); }
  int32_t From() const { return g_sysMain.GetSwitchFrom(); }

  std::vector<int32_t> owned;
  std::vector<std::string> boxes;
};

}  // namespace menutest
