// Helpers of the movie player tests: the graphics fixture with a device, a
// capture sound output that every movie's own sound device attaches to, and
// the frame number a fixture frame shows, read from the movie layer's texture
// or from the drawn picture.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "graphics/CAllocator.h"
#include "graphics/GDShow.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"
#include "support/TempDir.h"
#include "tests/graphics/GraphicsTestSupport.h"

namespace movietest {

using plat::MovieResult;

constexpr int64_t kFrame = 400000;       // 40 ms: the fixtures run at 25 fps
constexpr size_t kSoundPerFrame = 1764;  // 40 ms of sound at 44100 Hz
constexpr int kFixtureFrames = 50;
constexpr std::chrono::milliseconds kPatience{10000};  // for the decoding thread

inline std::string Fixture(const char* name) { return testing_support::FixturePath(std::string("movies/") + name); }

// The number a fixture frame shows (bit b: column b, 16 pixels wide, white in
// the top half and black in the bottom half), sampled by `at` (x, y) over a
// 128 x 96 picture; -1 when the halves disagree.
template <typename At>
int FrameNumberAt(At at) {
  int top = 0, bottom = 0;
  for (int b = 0; b < 8; ++b) {
    const uint32_t x = uint32_t(b) * 16 + 8;
    if (((at(x, 24u) >> 8) & 0xFF) > 128) top |= 1 << b;
    if (((at(x, 72u) >> 8) & 0xFF) < 128) bottom |= 1 << b;
  }
  return top == bottom ? top : -1;
}

class MoviePlayerTest : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    capture = std::make_shared<plat::SoundCapture>();
    plat::SoundDeviceOptions options;
    options.output = plat::SoundOutputKind::Capture;
    options.capture = capture;
    plat::SetDefaultSoundDeviceOptions(options);
    g_dshow.ResetForTests();
    MakeDevice(1024);
  }
  void TearDown() override {
    g_dshow.ResetForTests();
    plat::SetDefaultSoundDeviceOptions(plat::SoundDeviceOptions{});
    GraphicsTest::TearDown();
  }

  plat::WindowHandle Window() { return &screen; }

  // Open and Play as the movie requests do, then waits until the graph runs.
  void Start(const std::string& path, int loop = 0) {
    ASSERT_EQ(g_dshow.Open(Window()), MovieResult::Ok);
    ASSERT_EQ(g_dshow.Play(path.c_str(), loop), MovieResult::Ok);
    Settle();
  }
  static void Settle() {
    ASSERT_NE(g_dshow.GetGraph(), nullptr);
    plat::MovieState s;
    ASSERT_EQ(g_dshow.GetGraph()->GetState(10000, &s), MovieResult::Ok);
  }

  // The frame the movie texture of layer `id` holds; -1 without one.
  static int Shown(int id = kLayerMovie) {
    const MOLayer* layer = g_layerControl.GetLayer(id);
    plat::gfx::Texture* t = layer ? g_textureControl.GetTexture(layer->texture) : nullptr;
    if (!t) return -1;
    auto pixels = t->Snapshot();
    if (pixels->width < 128 || pixels->height < 96) return -1;
    return FrameNumberAt([&](uint32_t x, uint32_t y) { return pixels->data[size_t(y) * pixels->width + x]; });
  }
  // The frame the drawn picture shows (the layer stretches 128 x 96 to the canvas).
  int Drawn() const {
    return FrameNumberAt([&](uint32_t x, uint32_t y) { return Pixel(x * 8 + 4, y * 8 + 4); });
  }

  template <typename F>
  static bool WaitUntil(F done, std::chrono::milliseconds patience = kPatience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  static bool WaitShown(int frame, int id = kLayerMovie) {
    return WaitUntil([&] { return Shown(id) == frame; });
  }

  // Moves the movie's sound clock on by `frames` frames, each once the graph
  // has that much sound queued.
  void PullFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      plat::MovieGraph* graph = g_dshow.GetGraph();
      ASSERT_NE(graph, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return graph->QueuedSoundFrames() >= kSoundPerFrame; }));
      capture->Pull(kSoundPerFrame);
    }
  }

  // Calls Update as the frame loop does until the player has closed itself;
  // the call that closed it answers 1.
  static bool UpdateUntilClosed() {
    return WaitUntil([] {
      if (!g_dshow.GetGraph()) return true;
      EXPECT_EQ(g_dshow.Update(), 1);
      return g_dshow.GetGraph() == nullptr;
    });
  }

  // Advances the driven clock by one frame's drawing; the milliseconds the
  // movie layer waited.
  uint32_t FrameWait() {
    const uint32_t before = plat::TimeMs();
    Frame();
    return plat::TimeMs() - before;
  }

  std::shared_ptr<plat::SoundCapture> capture;
};

}  // namespace movietest
