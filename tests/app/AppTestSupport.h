// Helpers of the application-core tests: a stand-in window (focus and
// cursor), and a fixture that resets the graphics and input globals and
// gives the texture cache a program directory with a "cg" folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MODisplayMode.h"
#include "app/MOInputControl.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/PictureFile.h"
#include "support/TempDir.h"

namespace apptest {

// Ignores the window handle it is passed, so input code sees the focus and cursor set here even
// when no game window exists.
class FakeWindow : public MOInputSource {
 public:
  bool IsWindowActive(void*) override { return active; }
  bool GetClientCursor(void*, int32_t* x, int32_t* y) override {
    *x = cx;
    *y = cy;
    return true;
  }
  void MoveTo(int32_t x, int32_t y) {
    cx = x;
    cy = y;
  }
  bool active = true;
  int32_t cx = 0, cy = 0;
};

// Member order matters: the sink in SetUp fills it as {text, caption}, with the strings
// unconverted.
struct Box {
  std::string text, caption;
};

class AppTest : public ::testing::Test {
 protected:
  // A derived fixture that overrides this must call it. The base path is set after Reset(),
  // because Reset() also resets the graphics host that holds it.
  void SetUp() override {
    plat::DriveClock(100000);
    plat::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned) {
      boxes.push_back({text, caption});
      // Every box is answered OK at once, so a test reads what was shown from boxes afterwards.
      return plat::kAnswerOk;
    });
    Reset();
    MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
    MOInputControl::SetSource(&window);
  }
  // The input source and the sink point into this fixture, so both are cleared before it is
  // destroyed.
  void TearDown() override {
    Reset();
    MOInputControl::SetSource(nullptr);
    plat::SetMessageBoxSink(nullptr);
    plat::ReleaseClock();
  }
  // Runs before and after each test because these globals outlive the fixture.
  static void Reset() {
    g_userInterface.Init();
    g_inputControl.DisableAllHitRects();
    g_inputControl.ClearKey();
    g_inputControl.ResetCursor();
    g_layerControl.ResetForTests();
    g_textureControl.ResetForTests();
    MOGraphicsHost::Register(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
    SetDisplayModeState(0, false);
  }

  // A sheet picture "cg/<name>.png" of the given size, in one colour.
  void WriteSheet(const std::string& name, uint32_t w, uint32_t h, uint32_t argb = 0xFF808080u) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    std::filesystem::create_directories(dir / "cg");
    const std::string path = dir / ("cg/" + name + ".png");
    // The stride is in bytes, 4 per pixel: a width of 8 gives 32. A failed assertion leaves only
    // this helper, and the calling test runs on.
    ASSERT_EQ(plat::gfx::WritePngFile(path.c_str(), px.data(), w, h, static_cast<int>(w * 4), true),
              plat::gfx::Result::Ok);
  }

  // The id must be one GetLayer() has a layer for, as the result is dereferenced unchecked.
  static const MOLayer& Layer(int id) { return *g_layerControl.GetLayer(id); }

  testing_support::TempDir dir;
  FakeWindow window;
  std::vector<Box> boxes;
};

}  // namespace apptest
