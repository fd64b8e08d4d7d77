// Helpers of the graphics service tests: a fixture that puts the global
// services, the clock, the random sequence and the message boxes back to a
// known state around every test, a headless device made the way the game
// makes it, textures of given pixels from the texture cache, and layers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxPresent.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "tools/ToolScene.h"

namespace gfxtest {

using namespace plat::gfx;

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

struct Box {
  std::string text, caption;
  unsigned kind;
};

// A host that counts the movie stops and restarts around a reset.
class RecordingHost : public MODefaultGraphicsHost {
 public:
  void StopMovieForReset() override { ++stops; }
  void RestartMovieAfterReset() override { ++restarts; }
  int stops = 0, restarts = 0;
};

inline void ResetGraphics() {
  g_layerControl.ResetForTests();
  g_textureControl.ResetForTests();
  g_graSystem.ResetForTests();
  MOGraphicsHost::Register(nullptr);
  MODefaultGraphicsHost::Instance().Reset();
}

class GraphicsTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kClockStart = 100000;

  void SetUp() override {
    plat::DriveClock(kClockStart);
    plat::SeedRandom(1);
    plat::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned kind) {
      boxes.push_back({text, caption, kind});
      return plat::kAnswerOk;
    });
    ResetGraphics();
  }
  void TearDown() override {
    ResetGraphics();
    plat::SetMessageBoxSink(nullptr);
    plat::ReleaseClock();
  }

  MODefaultGraphicsHost& Host() { return MODefaultGraphicsHost::Instance(); }
  void SetDisplayMode(uint8_t mode) { Host().GetSystemData()->displayMode = mode; }

  // The device as the game makes it (back buffer 1280 x 768), presenting into
  // `screen`; another back-buffer width as the display-mode code sets it.
  Device& MakeDevice(uint32_t backBufferWidth = 1280) {
    g_graSystem.Create(&screen, 0, 1024, 768);
    Device* d = g_graSystem.GetDevice();
    EXPECT_NE(d, nullptr);
    d->SetRasterThreads(4);
    if (backBufferWidth != 1280) {
      g_graSystem.GetPresentParams()->backBufferWidth = backBufferWidth;
      EXPECT_EQ(g_graSystem.ResetDevice(), Result::Ok);
    }
    return *d;
  }

  // One frame as the frame driver runs it.
  void Frame() {
    g_graSystem.BeginFrame();
    if (!g_graSystem.IsDeviceLost()) g_layerControl.UpdateAndDraw();
    g_graSystem.EndFrame();
  }

  // One animation step of `ticks` ticks, `ms` later, without drawing.
  void Step(float ticks, uint32_t ms) {
    plat::AdvanceClock(ms);
    g_graSystem.SetFrameTicks(ticks);
    g_layerControl.Update();
  }

  uint32_t Pixel(uint32_t x, uint32_t y) const { return screen.Pixel(x, y); }

  HeadlessTarget screen;
  std::vector<Box> boxes;
};

// A texture of the cache holding the given pixels (A8R8G8B8, rows of w).
inline MOTextureHandle MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels) {
  const MOTextureHandle handle = tools::MakeTexture(w, h, pixels);
  EXPECT_NE(g_textureControl.GetTexture(handle), nullptr);
  return handle;
}

inline MOTextureHandle SolidTexture(uint32_t w, uint32_t h, uint32_t argb) {
  return MakeTexture(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb));
}

// A visible, opaque white record of the texture's (or the given) size.
inline MOLayer MakeLayer(int id, float x, float y, uint32_t w, uint32_t h, MOTextureHandle texture = {},
                         int32_t group = kGroupScene) {
  return tools::Layer(id, group, x, y, w, h, texture);
}

inline MOLayer Submit(MOLayer l) {
  g_layerControl.SetLayer(&l);
  return l;
}

inline const MOLayer& Live(int id) { return *g_layerControl.GetLayer(id); }

}  // namespace gfxtest
