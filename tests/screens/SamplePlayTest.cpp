// The play harness on the generated game: the start-up pictures shown through
// the texture cache and the layer table on the headless window, advanced by
// scripted clicks and keys on a driven clock, checked by pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/PictureFile.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"
#include "tools/ToolScene.h"

namespace {

using testing_support::PlayHarness;
using testing_support::SampleGameDir;

void ResetGraphics() {
  g_layerControl.ResetForTests();
  g_textureControl.ResetForTests();
  g_graSystem.ResetForTests();
  MOGraphicsHost::Register(nullptr);
  MODefaultGraphicsHost::Instance().Reset();
}

// Channels of two pixels differ by at most `slack`.
bool Near(uint32_t a, uint32_t b, int slack = 2) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > slack) return false;
  return true;
}

// A stand-in for the start-up screen until the screens exist: the logo, then
// each left click the next picture over it; the messages each frame took.
class StartUpScene {
 public:
  explicit StartUpScene(PlayHarness& h) : h_(h) { Show(); }
  bool Frame() {
    plat::Message m;
    while (h_.window().PeekMessage(&m, true)) {
      taken.push_back({h_.FrameNumber(), m.id});
      if (m.id == plat::kMsgLButtonDown && shown_ + 1 < static_cast<int>(kPictures.size())) {
        ++shown_;
        Show();
      }
    }
    g_graSystem.BeginFrame();
    if (!g_graSystem.IsDeviceLost()) g_layerControl.UpdateAndDraw();
    g_graSystem.EndFrame();
    return true;
  }
  static inline const std::vector<std::string> kPictures = {"pLogo", "pWarnA", "pAttentionA"};
  std::vector<std::pair<int, uint32_t>> taken;

 private:
  void Show() {
    const MOTextureHandle t = g_textureControl.Load(nullptr, kPictures[shown_].c_str(), 0, 1);
    MOLayer l = tools::Layer(2301 + shown_, 109, 0, 0, 1024, 768, t);
    g_layerControl.SetLayer(&l);
  }
  PlayHarness& h_;
  int shown_ = 0;
};

class SamplePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphics();
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(text);
      return plat::kAnswerOk;
    });
    MODefaultGraphicsHost::Instance().SetBasePath((SampleGameDir() + "/").c_str());
  }
  void TearDown() override {
    ResetGraphics();
    plat::SetMessageBoxSink(nullptr);
  }
  // The device with the windowed mode's 1024-wide back buffer.
  static void MakeDevice(PlayHarness& h) {
    ASSERT_EQ(g_graSystem.Create(&h.window(), 0, 1024, 768), 0);
    g_graSystem.GetPresentParams()->backBufferWidth = 1024;
    ASSERT_EQ(g_graSystem.ResetDevice(), plat::gfx::Result::Ok);
  }
  // A pixel of a generated PNG picture.
  static uint32_t PicturePixel(const std::string& name, uint32_t x, uint32_t y) {
    plat::gfx::Picture p;
    EXPECT_EQ(plat::gfx::ReadPictureFile((SampleGameDir() + "/cg/" + name + ".png").c_str(), &p),
              plat::gfx::Result::Ok);
    return p.pixels.empty() ? 0 : p.pixels[y * p.width + x];
  }
  std::vector<std::string> boxes;
};

TEST_F(SamplePlay, ClicksStepThroughTheStartUpPicturesOnADrivenClock) {
  PlayHarness h(16);
  MakeDevice(h);
  StartUpScene scene(h);
  const uint32_t start = plat::TimeMs();
  h.Click(30, 300, 400);
  h.PressKey(40, 'A');
  h.Click(60, 10, 10);
  auto frame = [&] { return scene.Frame(); };

  // Chosen points of each picture come out on the window as generated.
  const std::pair<uint32_t, uint32_t> points[] = {{512, 200}, {100, 700}, {900, 30}};
  h.RunUntil(30, frame);
  for (auto [x, y] : points) EXPECT_TRUE(Near(h.Pixel(x, y), PicturePixel("pLogo", x, y))) << x << "," << y;
  h.RunUntil(60, frame);
  for (auto [x, y] : points) EXPECT_TRUE(Near(h.Pixel(x, y), PicturePixel("pWarnA", x, y))) << x << "," << y;
  h.RunUntil(90, frame);
  for (auto [x, y] : points) EXPECT_TRUE(Near(h.Pixel(x, y), PicturePixel("pAttentionA", x, y))) << x << "," << y;
  // The caption is drawn: white strokes cross the middle row of the logo.
  int white = 0;
  for (uint32_t x = 0; x < 1024; ++x) white += Near(h.Pixel(x, 384), 0xFFFFFFFF, 40) && x > 150 && x < 874;
  EXPECT_GT(white, 20);

  // Each press is taken in the frame it was given for, its release in the next.
  const std::vector<std::pair<int, uint32_t>> presses = [&] {
    std::vector<std::pair<int, uint32_t>> v;
    for (auto e : scene.taken)
      if (e.second != plat::kMsgMouseMove) v.push_back(e);
    return v;
  }();
  const std::vector<std::pair<int, uint32_t>> expected = {
      {30, plat::kMsgLButtonDown}, {31, plat::kMsgLButtonUp}, {40, plat::kMsgKeyDown},
      {41, plat::kMsgKeyUp},       {60, plat::kMsgLButtonDown}, {61, plat::kMsgLButtonUp}};
  EXPECT_EQ(presses, expected);
  // Every frame presented once and moved the clock by one frame.
  EXPECT_EQ(h.Presents(), 90);
  EXPECT_EQ(plat::TimeMs() - start, 90u * 16);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SamplePlay, FramesCanBeSavedAsPictures) {
  testing_support::TempDir dir;
  PlayHarness h(16);
  MakeDevice(h);
  StartUpScene scene(h);
  h.RunUntil(3, [&] { return scene.Frame(); });
  ASSERT_TRUE(h.SaveFrame(dir / "logo.png"));
  plat::gfx::Picture saved;
  ASSERT_EQ(plat::gfx::ReadPictureFile((dir / "logo.png").c_str(), &saved), plat::gfx::Result::Ok);
  EXPECT_EQ(saved.width, 1024u);
  EXPECT_EQ(saved.height, 768u);
  EXPECT_TRUE(Near(saved.pixels[200 * 1024 + 512], h.Pixel(512, 200), 0));
  // A frame function that stops ends the run there.
  int calls = 0;
  EXPECT_EQ(h.RunUntil(100, [&] { return ++calls < 2; }), 5);
}

TEST_F(SamplePlay, TheEnvironmentCanAskForEveryFrameAsAPicture) {
  testing_support::TempDir dir;
  setenv("MORVELIN_PLAY_FRAMES", dir.path().c_str(), 1);
  {
    PlayHarness h(16);
    unsetenv("MORVELIN_PLAY_FRAMES");
    MakeDevice(h);
    StartUpScene scene(h);
    h.RunUntil(3, [&] { return scene.Frame(); });
  }
  for (const char* name : {"frame00000.png", "frame00001.png", "frame00002.png"}) {
    plat::gfx::Picture saved;
    EXPECT_EQ(plat::gfx::ReadPictureFile((dir / name).c_str(), &saved), plat::gfx::Result::Ok) << name;
    EXPECT_EQ(saved.width, 1024u);
  }
  EXPECT_FALSE(dir.Exists("frame00003.png"));
}

}  // namespace
