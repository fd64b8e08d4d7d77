// The menu screens against the real widgets, input control, yes/no box and
// system data: a stand-in window with the focus and a cursor the test moves,
// frames of the screen's update and the layers, and a list of installed
// font names the test sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MOSystemMessageBox.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "platform/Clock.h"
#include "scenario/MOInstalledFonts.h"
#include "tests/scenario/MessageTestSupport.h"

namespace screentest {

class CursorWindow : public MOInputSource {
 public:
  bool IsWindowActive(void*) override { return true; }
  bool GetClientCursor(void*, int32_t* x, int32_t* y) override {
    *x = cx;
    *y = cy;
    return true;
  }
  int32_t cx = 1, cy = 1;
};

class MenuTest : public msgtest::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    MOInputControl::SetSource(&window);
    g_inputControl.ClearKey();
    g_inputControl.ResetCursor();
    g_systemMessageBox.Close();
    SetFonts({});
  }
  void TearDown() override {
    g_systemMessageBox.Close();
    g_installedFonts.GatherFrom(nullptr, 0);
    MOInputControl::SetSource(nullptr);
    MessageTest::TearDown();
  }

  static void SetFonts(const std::vector<std::string>& names) {
    g_installedFonts.GatherFrom(nullptr, 0);
    for (const std::string& n : names) g_installedFonts.Add(n.c_str());
  }

  // One frame of the screen and the layers.
  void Frame(MOStage* screen, uint32_t ms = 16) {
    plat::AdvanceClock(ms);
    while (screen->Update()) {
    }
    g_graSystem.SetFrameTicks(static_cast<float>(ms / 8));
    g_layerControl.UpdateAndDraw();
  }
  // A press and its release.
  void Press(MOStage* screen, int32_t code) {
    screen->OnInput(code);
    g_inputControl.ClearKey();
  }
  void MoveTo(int32_t x, int32_t y) {
    window.cx = x;
    window.cy = y;
  }
  // The texts drawn into a text slot, as glyph layers in use.
  static int GlyphsOf(int32_t slot) { return static_cast<int>(texttest::GroupLayers(slot).size()); }

  CursorWindow window;
};

}  // namespace screentest
