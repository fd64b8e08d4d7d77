// Layers drawn by the device and read back pixel by pixel: texel mapping,
// repeats, the wide display mode, the mask stencil, plain colours, the alpha
// rules, dead textures and the movie-frame wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "GraphicsTestSupport.h"

namespace {

using namespace gfxtest;

uint32_t Texel(uint32_t x, uint32_t y) {
  return 0xFF000000u | ((x * 37 + y * 11 + 3) & 255) << 16 | ((x * 5 + y * 53 + 17) & 255) << 8 |
         ((x * x * 7 + y * 3 + 99) & 255);
}

std::vector<uint32_t> Pattern(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[y * w + x] = Texel(x, y);
  return px;
}

int Channel(uint32_t c, int shift) { return int(c >> shift & 255); }

// Each channel within 1 of the average of a and b.
::testing::AssertionResult IsAverage(uint32_t got, uint32_t a, uint32_t b) {
  for (int s : {0, 8, 16}) {
    const int want = (Channel(a, s) + Channel(b, s)) / 2;
    if (std::abs(Channel(got, s) - want) > 1)
      return ::testing::AssertionFailure() << std::hex << got << " is not the average of " << a << " and " << b;
  }
  return ::testing::AssertionSuccess();
}

class LayerDraw : public GraphicsTest {
 protected:
  void Base(uint32_t argb = 0xFF000000) {
    MOLayer base = MakeLayer(kLayerBlackBase, 0, 0, 1024, 768, {}, kGroupBase);
    base.color[0] = float(argb >> 16 & 255), base.color[1] = float(argb >> 8 & 255), base.color[2] = float(argb & 255);
    Submit(base);
  }
  static MOLayer Fill(int id, float x, float y, uint32_t w, uint32_t h, uint32_t argb, int32_t group = kGroupScene) {
    MOLayer l = MakeLayer(id, x, y, w, h, {}, group);
    l.color[0] = float(argb >> 16 & 255), l.color[1] = float(argb >> 8 & 255), l.color[2] = float(argb & 255);
    l.color[3] = float(argb >> 24);
    return l;
  }
};

TEST_F(LayerDraw, AnUnscaledLayerCopiesItsTexels) {
  MakeDevice();
  Base();
  MOTextureHandle tex = MakeTexture(64, 32, Pattern(64, 32));
  Submit(MakeLayer(600, 100, 200, 64, 32, tex));
  // A source rectangle inside the texture, unscaled.
  MOLayer part = MakeLayer(601, 300, 300, 16, 8, tex);
  part.sourceX = 40;
  part.sourceY = 20;
  part.sourceWidth = 16;
  part.sourceHeight = 8;
  Submit(part);
  Frame();
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(Pixel(100 + x, 200 + y), Texel(x, y)) << x << "," << y;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(300 + x, 300 + y), Texel(40 + x, 20 + y)) << x << "," << y;
  EXPECT_EQ(Pixel(99, 200), 0xFF000000u);
  EXPECT_EQ(Pixel(164, 200), 0xFF000000u);
  EXPECT_EQ(Pixel(100, 232), 0xFF000000u);
}

TEST_F(LayerDraw, AHalfTexelShiftAveragesNeighboursAndWrapsAtTheEdge) {
  MakeDevice();
  Base();
  MOTextureHandle tex = MakeTexture(64, 32, Pattern(64, 32));
  Submit(MakeLayer(600, 100.5f, 200, 64, 32, tex));
  Frame();
  for (uint32_t y = 0; y < 32; y += 7)
    for (uint32_t x = 1; x < 64; ++x) ASSERT_TRUE(IsAverage(Pixel(100 + x, 200 + y), Texel(x - 1, y), Texel(x, y)));
  // The first column samples between the last texel of the row and the first.
  for (uint32_t y = 0; y < 32; ++y) ASSERT_TRUE(IsAverage(Pixel(100, 200 + y), Texel(63, y), Texel(0, y))) << y;
}

TEST_F(LayerDraw, SidePanelsRepeatTheirSourceSixTimesInTheWideMode) {
  // The side panels as start-up makes them: 128 x 768 of a 128 x 128 source.
  MOTextureHandle wall = MakeTexture(128, 128, Pattern(128, 128));
  auto panel = [&](int id, float x) {
    MOLayer l = MakeLayer(id, x, 0, 128, 768, wall, kGroupBase);
    l.sourceWidth = l.sourceHeight = 128;
    l.repeatU = 1;
    l.repeatV = 6;
    Submit(l);
  };
  struct Case {
    uint8_t mode;
    uint32_t backBuffer;
    int left, canvas, right;  // screen x of the left panel, the canvas, the right panel; -1 off-screen
  } cases[] = {
      {2, 1280, 0, 128, 1152},
      {2, 1024, 0, 128, -1},  // the right part of the picture is cut off
      {0, 1280, -1, 0, 1024},
      {0, 1024, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", " << c.backBuffer);
    g_graSystem.ResetForTests();
    MakeDevice(c.backBuffer);
    SetDisplayMode(c.mode);
    Base(0xFF204060);
    panel(kLayerSidePanelLeft, -128);
    panel(kLayerSidePanelRight, 1024);
    Frame();
    for (int panelX : {c.left, c.right}) {
      if (panelX < 0) continue;
      for (uint32_t y = 0; y < 768; y += 5)
        for (uint32_t x = 0; x < 128; x += 9)
          ASSERT_EQ(Pixel(panelX + x, y), Texel(x, y % 128)) << "panel at " << panelX << ": " << x << "," << y;
    }
    EXPECT_EQ(Pixel(c.canvas, 0), 0xFF204060u);
    EXPECT_EQ(Pixel(std::min(c.canvas + 1023, int(c.backBuffer) - 1), 767), 0xFF204060u);
    if (c.canvas > 0) {
      EXPECT_NE(Pixel(c.canvas - 1, 0), 0xFF204060u);
    }
  }
}

TEST_F(LayerDraw, MasksHideOnlyTheOutgoingBandAndOnlyWhereTheyWrite) {
  MakeDevice();
  Base();
  Submit(Fill(kLayerBackground, 0, 0, 1024, 768, 0xFF0000FF));                   // the new scene
  Submit(Fill(kLayerOutgoingFirst, 0, 0, 100, 100, 0xFFFF0000, kGroupOutgoing));  // the old one
  Submit(Fill(kLayerOldBackground, 100, 0, 100, 100, 0xFFFF0000, kGroupOutgoing));
  Submit(Fill(kLayerOutgoingLast, 200, 0, 100, 100, 0xFFFF0000, kGroupOutgoing));
  Submit(Fill(1045, 300, 0, 100, 100, 0xFF00FF00));  // above the band: not tested
  Submit(Fill(999, 400, 0, 100, 100, 0xFF00FF00));   // below it
  // One mask over the top half of all of them.
  Submit(Fill(kLayerMaskFirst, 0, 0, 1024, 50, 0xFFFFFFFF, kGroupMasks));
  // A textured mask whose left half is clear: only its right half writes.
  std::vector<uint32_t> half(64 * 8, 0xFFFFFFFF);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) half[y * 64 + x] = 0x00FFFFFF;
  MOLayer textured = MakeLayer(kLayerMaskLast, 0, 60, 64, 8, MakeTexture(64, 8, half), kGroupMasks);
  Submit(textured);
  // A mask of colour alpha 0 writes nothing.
  Submit(Fill(kLayerMaskFirst + 1, 0, 80, 1024, 10, 0x00FFFFFF, kGroupMasks));
  Frame();
  for (int x : {50, 150, 250}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Pixel(x, 25), 0xFF0000FFu);  // hidden: the new scene shows
    EXPECT_EQ(Pixel(x, 75), 0xFFFF0000u);
    EXPECT_EQ(Pixel(x, 85), 0xFFFF0000u);
  }
  for (int x : {350, 450}) {
    EXPECT_EQ(Pixel(x, 25), 0xFF00FF00u);
    EXPECT_EQ(Pixel(x, 75), 0xFF00FF00u);
  }
  EXPECT_EQ(Pixel(10, 64), 0xFFFF0000u);  // clear texels of the mask
  EXPECT_EQ(Pixel(50, 64), 0xFF0000FFu);
  EXPECT_EQ(Pixel(700, 25), 0xFF0000FFu);  // the white masks lie under the new scene

  // The next frame starts with a stencil of 0: without masks the old scene
  // shows everywhere.
  g_layerControl.FreeGroup(kGroupMasks);
  Frame();
  EXPECT_EQ(Pixel(50, 25), 0xFFFF0000u);
  EXPECT_EQ(Pixel(50, 64), 0xFFFF0000u);
}

TEST_F(LayerDraw, PlainLayersAndTheColourAlphaRule) {
  MakeDevice();
  Base(0xFFFFFFFF);
  Submit(Fill(kLayerColorFill, 0, 0, 100, 100, 0x80FF0000, kGroupOutgoing));  // half red over white
  Submit(Fill(1600, 100, 0, 100, 100, 0xFF102030));
  // Colour alpha 255 with an alpha field of 0: opaque.
  MOLayer opaque = Fill(1601, 200, 0, 100, 100, 0xFF00FF00, kGroupUserInterface);
  opaque.alpha = 0;
  Submit(opaque);
  // Colour alpha 0 with an alpha field of 1: nothing, until a group alpha.
  MOLayer clear = Fill(1602, 300, 0, 100, 100, 0x000000FF, kGroupMenuPicture);
  clear.alpha = 1;
  Submit(clear);
  Frame();
  EXPECT_EQ(Pixel(50, 50), Argb(255, 255, 127, 127));
  EXPECT_EQ(Pixel(150, 50), 0xFF102030u);
  EXPECT_EQ(Pixel(250, 50), 0xFF00FF00u);
  EXPECT_EQ(Pixel(350, 50), 0xFFFFFFFFu);
  g_layerControl.SetGroupAlpha(kGroupMenuPicture, 1);
  Frame();
  EXPECT_EQ(Pixel(350, 50), 0xFF0000FFu);
  // Hidden layers and ids below 100 are not drawn.
  g_layerControl.SetGroupVisible(kGroupMenuPicture, 0);
  Submit(Fill(50, 400, 0, 100, 100, 0xFF000000));
  Frame();
  EXPECT_EQ(Pixel(350, 50), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(450, 50), 0xFFFFFFFFu);
}

TEST_F(LayerDraw, ALayerWhoseTextureIsGoneDrawsNothing) {
  MakeDevice();
  Base();
  MOTextureHandle gone = SolidTexture(16, 16, 0xFFFF0000);
  Submit(MakeLayer(600, 0, 0, 16, 16, gone));
  g_textureControl.Release(gone);
  // A new texture in the same slot is not this layer's.
  MOTextureHandle fresh;
  do fresh = SolidTexture(16, 16, 0xFF00FF00);
  while (fresh.Slot() != gone.Slot());
  Submit(MakeLayer(601, 20, 0, 16, 16, fresh));
  Frame();
  EXPECT_EQ(Pixel(8, 8), 0xFF000000u);
  EXPECT_EQ(Pixel(28, 8), 0xFF00FF00u);
}

TEST_F(LayerDraw, TheMovieLayerWaitsForAFrameOnlyWhileAMovieIsOpen) {
  MakeDevice();
  Base();
  Submit(MakeLayer(kLayerMovie, 0, 0, 64, 64, SolidTexture(64, 64, 0xFF336699), kGroupAnimation));
  auto waited = [&] {
    const uint32_t before = plat::TimeMs();
    Frame();
    return plat::TimeMs() - before;
  };
  EXPECT_EQ(waited(), 0u);  // no movie
  Host().SetMovieOpen(true);
  EXPECT_EQ(waited(), 100u);  // open and stalled: the whole wait, then drawn
  EXPECT_EQ(Pixel(10, 10), 0xFF336699u);
  g_layerControl.SignalMovieFrame();
  EXPECT_EQ(waited(), 0u);
  EXPECT_EQ(waited(), 100u);  // the flag was lowered
  std::thread presenter([] { g_layerControl.SignalMovieFrame(); });
  presenter.join();
  EXPECT_EQ(waited(), 0u);
  // In layer mode 1 the movie is layer 5298; 502 no longer waits.
  Host().SetMovieLayerMode(1);
  EXPECT_EQ(waited(), 0u);
  Submit(MakeLayer(kLayerMovieHigh, 0, 0, 64, 64, {}, kGroupAnimation));
  EXPECT_EQ(waited(), 100u);
}

}  // namespace
