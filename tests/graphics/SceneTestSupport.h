// Helpers of the scene tests: pictures written as PNG files under "cg" of a
// temporary program directory (the scene composer, the animations and the
// weather load their pictures by name), the composer, animations and weather
// put back around every test, and frames on the driven clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "platform/PictureFile.h"
#include "support/TempDir.h"

namespace scenetest {

using namespace gfxtest;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

inline void ResetScene() {
  g_sysDrawEffect.ResetForTests();
  g_sysAnime.ResetForTests();
  g_otherEffect.ResetForTests();
}

class SceneTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ResetScene();
    Host().SetBasePath((dir.path() + "\\").c_str());
  }
  void TearDown() override {
    ResetScene();
    GraphicsTest::TearDown();
  }

  // A picture file "cg/<name>.png" of w x h pixels of one colour.
  void WritePicture(const std::string& name, uint32_t w, uint32_t h, uint32_t argb) {
    WritePicture(name, w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb));
  }
  void WritePicture(const std::string& name, uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePng(pixels.data(), w, h, static_cast<int>(w * 4), true, &png), Result::Ok);
    dir.Write("cg/" + name + ".png", std::string(png.begin(), png.end()));
  }

  MOSaveSlot& Record() { return *Host().GetGameRecord(); }

  // One frame of `ms` on the driven clock, as the frame driver runs it
  // without drawing: animations, then the layers, with ms / 8 ticks.
  void Tick(uint32_t ms = 16) {
    plat::AdvanceClock(ms);
    g_graSystem.SetFrameTicks(static_cast<float>(ms / 8));
    g_sysAnime.Update();
    g_layerControl.Update();
  }
  void Ticks(int frames, uint32_t ms = 16) {
    for (int i = 0; i < frames; ++i) Tick(ms);
  }
  // Draws the layers as they stand (no step) and presents into `screen`.
  void Draw() {
    g_graSystem.BeginFrame();
    g_layerControl.Draw();
    g_graSystem.EndFrame();
  }
  // Frames until the scene is idle; the number of frames, or -1 after `limit`.
  int RunUntilIdle(int limit = 2000, uint32_t ms = 16) {
    for (int i = 0; i < limit; ++i) {
      if (!g_sysDrawEffect.IsBusy()) return i;
      Tick(ms);
    }
    return -1;
  }
  // Pixels of the screen of exactly this colour.
  int CountPixels(uint32_t argb) const {
    const std::vector<uint32_t>& px = screen.Pixels();
    const uint32_t w = screen.Width();
    int n = 0;
    for (uint32_t y = 0; y < screen.Height(); ++y) {
      const uint32_t* row = px.data() + static_cast<size_t>(y) * w;
      for (uint32_t x = 0; x < 1024 && x < w; ++x) n += row[x] == argb;
    }
    return n;
  }
  bool InDrawList(int id) const {
    for (const int32_t* p = g_layerControl.GetDrawList(); *p >= 0; ++p)
      if (*p == id) return true;
    return false;
  }

  testing_support::TempDir dir;
};

}  // namespace scenetest
