// Pixels drawn by the device, read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "GfxTestSupport.h"

namespace {

using namespace gfxtest;

// A reproducible texel pattern with every channel varying.
std::vector<uint32_t> Pattern(uint32_t w, uint32_t h, bool opaque) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t a = opaque ? 255 : (x * 29 + y * 71) % 256;
      p[y * w + x] = Argb(a, (x * 13 + y * 7) & 255, (x * 3 + y * 31 + 40) & 255, (x * x + y * 5) & 255);
    }
  return p;
}

uint32_t Round255(double v) { return static_cast<uint32_t>(std::floor(v / 255.0 + 0.5)); }
// Straight-alpha blending of one channel, rounded.
uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t a) { return Round255(double(s) * a + double(d) * (255 - a)); }

TEST(GfxRaster, UnscaledLayerCopiesTexelsExactly) {
  struct Case {
    uint32_t tw, th;
    float x, y;
  } cases[] = {{37, 23, 100, 50}, {64, 64, 0, 0}, {5, 300, 1019, 10}, {256, 1, 300, 767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " at " << c.x << "," << c.y);
    auto d = MakeDevice(1024, 768);
    auto texels = Pattern(c.tw, c.th, true);
    TexRef tex(MakeTexture(c.tw, c.th, texels));
    d->BeginScene();
    Base(*d, 0x000000);
    Draw(*d, LayerQuad(c.x, c.y, float(c.tw), float(c.th), 0xFFFFFFFF), tex.get());
    d->EndScene();
    auto bb = BackBuffer(*d);
    int wrong = 0;
    for (uint32_t y = 0; y < c.th; ++y)
      for (uint32_t x = 0; x < c.tw; ++x) {
        uint32_t px = uint32_t(c.x) + x, py = uint32_t(c.y) + y;
        if (px >= 1024 || py >= 768) continue;
        wrong += bb[py * 1024 + px] != texels[y * c.tw + x];
      }
    EXPECT_EQ(wrong, 0);
    // Nothing around the layer is touched.
    auto around = [&](uint32_t px, uint32_t py) { return bb[py * 1024 + px]; };
    const uint32_t x0 = uint32_t(c.x), y0 = uint32_t(c.y);
    if (x0 >= 1) {
      EXPECT_EQ(around(x0 - 1, y0), 0xFF000000u);
    }
    if (y0 >= 1) {
      EXPECT_EQ(around(x0, y0 - 1), 0xFF000000u);
    }
    if (x0 + c.tw < 1024) {
      EXPECT_EQ(around(x0 + c.tw, y0), 0xFF000000u);
    }
    if (y0 + c.th < 768) {
      EXPECT_EQ(around(x0, y0 + c.th), 0xFF000000u);
    }
  }
}

// u = source / width in float is inexact for sizes that are not powers of
// two; the layer must still copy or blend the texels it names.
TEST(GfxRaster, UnscaledPartOfATextureOfAnySizeIsExact) {
  struct Case {
    uint32_t tw, th;
    bool opaque;
  } cases[] = {{400, 300, true}, {285, 97, false}, {1000, 700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << (c.opaque ? " opaque" : " translucent"));
    auto texels = Pattern(c.tw, c.th, c.opaque);
    TexRef tex(MakeTexture(c.tw, c.th, texels));
    int wrong = 0;
    for (uint32_t sx = 0; sx + 24 <= c.tw; sx += 7) {
      const uint32_t sy = (sx * 5) % (c.th - 24);
      auto d = MakeDevice(64, 64);
      d->BeginScene();
      Base(*d, 0x336699);
      const float tw = float(c.tw), th = float(c.th), u0 = float(sx) / tw, v0 = float(sy) / th;
      Draw(*d, LayerQuad(20, 10, 24, 24, 0xFFFFFFFF, u0, v0, 24.0f / tw + u0, 24.0f / th + v0), tex.get());
      d->EndScene();
      auto bb = BackBuffer(*d);
      for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 24; ++x) {
          const uint32_t t = texels[(sy + y) * c.tw + sx + x], a = ChannelA(t), base = 0xFF336699u;
          const uint32_t want = a == 0 ? base
                                       : Argb(255, BlendChannel(ChannelR(t), ChannelR(base), a),
                                              BlendChannel(ChannelG(t), ChannelG(base), a),
                                              BlendChannel(ChannelB(t), ChannelB(base), a));
          wrong += bb[(10 + y) * 64 + 20 + x] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GfxRaster, UnblendedLayerCopiesColourOfTranslucentTexels) {
  auto d = MakeDevice(1024, 768);
  d->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  auto texels = Pattern(16, 8, false);
  TexRef tex(MakeTexture(16, 8, texels));
  d->BeginScene();
  Base(*d, 0x123456);
  Draw(*d, LayerQuad(10, 20, 16, 8, 0xFFFFFFFF), tex.get());
  d->EndScene();
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t t = texels[y * 16 + x];
      // Alpha 0 fails the alpha test; the rest is copied (the target keeps no alpha).
      uint32_t want = ChannelA(t) == 0 ? 0xFF123456u : (t | 0xFF000000u);
      ASSERT_EQ(PixelAt(*d, 10 + x, 20 + y), want) << x << "," << y;
    }
}

TEST(GfxRaster, HalfTexelShiftAveragesNeighboursAndWraps) {
  auto d = MakeDevice(1024, 768);
  // Grey texels 0, 100, 200, 50 in one row.
  std::vector<uint32_t> texels;
  for (uint32_t g : {0u, 100u, 200u, 50u}) texels.push_back(Argb(255, g, g, g));
  TexRef tex(MakeTexture(4, 1, texels));
  d->BeginScene();
  // Half a pixel to the right of the exact placement: every pixel centre
  // falls between two texels; the first one mixes in the last texel.
  Draw(*d, LayerQuad(40.5f, 10, 4, 1, 0xFFFFFFFF), tex.get());
  d->EndScene();
  // Corners at 40.0 and 44.0: pixel centres 40 to 43.
  const uint32_t expect[] = {(50 + 0 + 1) / 2, (0 + 100 + 1) / 2, (100 + 200 + 1) / 2, (200 + 50 + 1) / 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(*d, 40 + i, 10), Argb(255, expect[i], expect[i], expect[i])) << i;
  EXPECT_EQ(PixelAt(*d, 44, 10), 0xFF000000u);

  // The same vertically: half a texel down mixes rows.
  std::vector<uint32_t> column = {Argb(255, 10, 10, 10), Argb(255, 250, 250, 250)};
  TexRef tall(MakeTexture(1, 2, column));
  d->BeginScene();
  Draw(*d, LayerQuad(5, 100.5f, 1, 2, 0xFFFFFFFF), tall.get());
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 5, 100), Argb(255, 130, 130, 130));
  EXPECT_EQ(PixelAt(*d, 5, 101), Argb(255, 130, 130, 130));
}

TEST(GfxRaster, WrapRepeatsTexturesOfAnySize) {
  auto d = MakeDevice(1024, 768);
  auto texels = Pattern(3, 5, true);
  TexRef tex(MakeTexture(3, 5, texels));
  d->BeginScene();
  // Six repeats each way over 18 x 30 pixels.
  Draw(*d, LayerQuad(200, 100, 18, 30, 0xFFFFFFFF, 0, 0, 6, 6), tex.get());
  // Texture coordinates from -1 to 1: starts at the texture's last column.
  Draw(*d, LayerQuad(300, 100, 6, 5, 0xFFFFFFFF, -1, 0, 1, 1), tex.get());
  d->EndScene();
  auto bb = BackBuffer(*d);
  int wrong = 0;
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 18; ++x) wrong += bb[(100 + y) * 1024 + 200 + x] != texels[(y % 5) * 3 + x % 3];
  EXPECT_EQ(wrong, 0);
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(bb[100 * 1024 + 300 + x], texels[(x + 0) % 3]) << x;
}

TEST(GfxRaster, ClipsAtTheLeftAndRightEdges) {
  auto texels = Pattern(256, 4, true);
  struct Case {
    uint32_t backWidth;
    float x;
    int firstPixel;  // where texel column `firstTexel` lands
    int firstTexel;
    int columns;
  } cases[] = {
      {1024, -128, 0, 128, 128},   // the left side panel without the wide offset
      {1280, 0, 0, 0, 256},        // the same layer shifted by the 128-pixel offset
      {1024, 924, 924, 0, 100},    // over the right edge of a 1024 buffer
      {1280, 1152, 1152, 0, 128},  // the right side panel of the wide buffer
      {1280, 1200, 1200, 0, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.backWidth << " x=" << c.x);
    auto d = MakeDevice(c.backWidth, 768);
    TexRef tex(MakeTexture(256, 4, texels));
    d->BeginScene();
    Base(*d, 0x000000);
    Draw(*d, LayerQuad(c.x, 10, 256, 4, 0xFFFFFFFF), tex.get());
    d->EndScene();
    auto bb = BackBuffer(*d);
    int wrong = 0;
    for (int y = 0; y < 4; ++y)
      for (int i = 0; i < c.columns; ++i)
        wrong += bb[(10 + y) * c.backWidth + c.firstPixel + i] != texels[y * 256 + c.firstTexel + i];
    EXPECT_EQ(wrong, 0);
    // Nothing spills into the neighbouring rows or wraps to the other side.
    for (uint32_t x = 0; x < c.backWidth; ++x) {
      bool inside = int(x) >= c.firstPixel && int(x) < c.firstPixel + c.columns;
      if (!inside) {
        ASSERT_EQ(bb[10 * c.backWidth + x], 0xFF000000u) << x;
      }
      ASSERT_EQ(bb[9 * c.backWidth + x], 0xFF000000u) << x;
      ASSERT_EQ(bb[14 * c.backWidth + x], 0xFF000000u) << x;
    }
  }
}

TEST(GfxRaster, FillRuleCoversEachPixelCentreOnce) {
  auto d = MakeDevice(64, 64);
  d->BeginScene();
  Base(*d, 0x000000);
  // Edges through pixel centres: left and top edges are inside, right and bottom outside.
  Vertex q[4] = {{10, 10, 0, 1, 0xFFFFFFFF, 0, 0}, {20, 10, 0, 1, 0xFFFFFFFF, 0, 0},
                 {20, 20, 0, 1, 0xFFFFFFFF, 0, 0}, {10, 20, 0, 1, 0xFFFFFFFF, 0, 0}};
  d->SetTexture(0, nullptr);
  EXPECT_EQ(d->DrawTriangleFan(2, q), Result::Ok);
  // Two translucent quads sharing an edge, and a fan whose triangles share
  // diagonals: no pixel is blended twice.
  Draw(*d, LayerQuad(30, 30, 5.25f, 10, 0x80FFFFFF), nullptr);
  Draw(*d, LayerQuad(35.25f, 30, 5, 10, 0x80FFFFFF), nullptr);
  Vertex hex[6] = {{52, 30, 0, 1, 0x80FFFFFF, 0, 0}, {60, 34, 0, 1, 0x80FFFFFF, 0, 0},
                   {60, 42, 0, 1, 0x80FFFFFF, 0, 0}, {52, 46, 0, 1, 0x80FFFFFF, 0, 0},
                   {44, 42, 0, 1, 0x80FFFFFF, 0, 0}, {44, 34, 0, 1, 0x80FFFFFF, 0, 0}};
  EXPECT_EQ(d->DrawTriangleFan(4, hex), Result::Ok);
  d->EndScene();
  auto bb = BackBuffer(*d);
  for (int y = 8; y < 22; ++y)
    for (int x = 8; x < 22; ++x) {
      bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
      ASSERT_EQ(bb[y * 64 + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  const uint32_t once = BlendChannel(255, 0, 128);
  for (int y = 30; y < 40; ++y)
    for (int x = 30; x < 40; ++x) ASSERT_EQ(bb[y * 64 + x], Argb(255, once, once, once)) << x << "," << y;
  for (int y = 31; y < 46; ++y)
    for (int x = 44; x < 60; ++x) {
      uint32_t p = bb[y * 64 + x];
      ASSERT_TRUE(p == 0xFF000000u || p == Argb(255, once, once, once)) << x << "," << y;
    }
  EXPECT_EQ(bb[38 * 64 + 52], Argb(255, once, once, once));
}

TEST(GfxRaster, EitherWindingDrawsUnlessCulled) {
  auto d = MakeDevice(64, 64);
  Quad cw = LayerQuad(4, 4, 8, 8, 0xFFFF0000);
  Quad ccw;
  for (int i = 0; i < 4; ++i) ccw.v[i] = cw.v[3 - i];
  struct Case {
    Cull cull;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{Cull::None, true, true}, {Cull::CounterClockwise, true, false}, {Cull::Clockwise, false, true}};
  for (const Case& c : cases) {
    d->SetRenderState(RenderState::CullMode, c.cull);
    d->BeginScene();
    d->Clear(kClearTarget, 0, 1.0f, 0);
    Draw(*d, cw, nullptr);
    Quad other = ccw;
    for (auto& v : other.v) v.x += 20;
    Draw(*d, other, nullptr);
    d->EndScene();
    EXPECT_EQ(PixelAt(*d, 6, 6) == 0xFFFF0000u, c.cwDrawn) << static_cast<int>(c.cull);
    EXPECT_EQ(PixelAt(*d, 26, 6) == 0xFFFF0000u, c.ccwDrawn) << static_cast<int>(c.cull);
  }
}

TEST(GfxRaster, UntexturedColoursAndVertexColourTimesTexel) {
  auto d = MakeDevice(64, 64);
  TexRef tex(MakeTexture(1, 1, {Argb(200, 200, 100, 50)}));
  TexRef opaque(MakeTexture(1, 1, {Argb(7, 200, 100, 50)}, Format::X8R8G8B8));
  d->BeginScene();
  Base(*d, 0x0A141E);
  Draw(*d, LayerQuad(0, 0, 4, 4, 0xFF336699), nullptr);        // opaque fill
  Draw(*d, LayerQuad(10, 0, 4, 4, 0x80C86432), nullptr);       // translucent fill
  Draw(*d, LayerQuad(20, 0, 4, 4, 0x00FFFFFF), nullptr);       // alpha 0: nothing
  Draw(*d, LayerQuad(30, 0, 4, 4, 0x80FF8000), tex.get());     // texel x diffuse
  Draw(*d, LayerQuad(40, 0, 4, 4, 0xFF808080), opaque.get());  // no texel alpha: reads 255
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 1, 1), 0xFF336699u);
  EXPECT_EQ(PixelAt(*d, 11, 1),
            Argb(255, BlendChannel(0xC8, 0x0A, 128), BlendChannel(0x64, 0x14, 128), BlendChannel(0x32, 0x1E, 128)));
  EXPECT_EQ(PixelAt(*d, 21, 1), 0xFF0A141Eu);
  // Colour: 200 x 255, 100 x 128, 50 x 0; alpha: 200 x 128 = 100.
  const uint32_t r = 200, g = Round255(100.0 * 128), b = 0, a = Round255(200.0 * 128);
  EXPECT_EQ(PixelAt(*d, 31, 1), Argb(255, BlendChannel(r, 0x0A, a), BlendChannel(g, 0x14, a), BlendChannel(b, 0x1E, a)));
  EXPECT_EQ(PixelAt(*d, 41, 1), Argb(255, Round255(200.0 * 128), Round255(100.0 * 128), Round255(50.0 * 128)));
}

TEST(GfxRaster, BlendsStraightAlphaPerPixel) {
  auto d = MakeDevice(64, 8);
  auto texels = Pattern(64, 1, false);
  TexRef tex(MakeTexture(64, 1, texels));
  d->BeginScene();
  Base(*d, 0x4080C0);
  Draw(*d, LayerQuad(0, 2, 64, 1, 0xFFFFFFFF), tex.get());
  d->EndScene();
  for (uint32_t x = 0; x < 64; ++x) {
    uint32_t t = texels[x], a = ChannelA(t);
    uint32_t want = a == 0 ? 0xFF4080C0u
                           : Argb(255, BlendChannel(ChannelR(t), 0x40, a), BlendChannel(ChannelG(t), 0x80, a),
                                  BlendChannel(ChannelB(t), 0xC0, a));
    ASSERT_EQ(PixelAt(*d, x, 2), want) << x;
  }
}

TEST(GfxRaster, StencilMaskHidesOnlyTheMaskedBand) {
  auto d = MakeDevice(1024, 768);
  // A mask picture whose left half has alpha 0.
  std::vector<uint32_t> maskTexels(64 * 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 64; ++x) maskTexels[y * 64 + x] = x < 32 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  TexRef mask(MakeTexture(64, 4, maskTexels));
  d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d->BeginScene();
  Base(*d, 0x000000);
  // Mask pass: always pass, write reference 1.
  d->SetRenderState(RenderState::StencilEnable, 1u);
  d->SetRenderState(RenderState::StencilFunc, Compare::Always);
  d->SetRenderState(RenderState::StencilRef, 1u);
  d->SetRenderState(RenderState::StencilPass, StencilOp::Replace);
  d->SetRenderState(RenderState::StencilZFail, StencilOp::Replace);
  d->SetRenderState(RenderState::StencilMask, 255u);
  d->SetRenderState(RenderState::StencilWriteMask, 255u);
  Draw(*d, LayerQuad(0, 100, 1024, 100, 0xFF00FF00), nullptr);  // band 100..199
  Draw(*d, LayerQuad(0, 300, 64, 4, 0xFFFFFFFF), mask.get());    // only its right half counts
  Draw(*d, LayerQuad(0, 400, 1024, 10, 0x0000FF00), nullptr);   // colour alpha 0: no stencil
  // The tested layer: only where the stencil is still 0.
  d->SetRenderState(RenderState::StencilFunc, Compare::Equal);
  d->SetRenderState(RenderState::StencilRef, 0u);
  d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
  d->SetRenderState(RenderState::StencilZFail, StencilOp::Keep);
  Draw(*d, LayerQuad(0, 0, 1024, 768, 0xFFFF0000), nullptr);
  d->SetRenderState(RenderState::StencilEnable, 0u);
  d->EndScene();
  auto bb = BackBuffer(*d);
  for (uint32_t y = 0; y < 768; y += 7) {
    bool band = y >= 100 && y < 200;
    ASSERT_EQ(bb[y * 1024 + 500], band ? 0xFF00FF00u : 0xFFFF0000u) << y;
  }
  EXPECT_EQ(bb[99 * 1024 + 3], 0xFFFF0000u);
  EXPECT_EQ(bb[100 * 1024 + 3], 0xFF00FF00u);
  EXPECT_EQ(bb[199 * 1024 + 1023], 0xFF00FF00u);
  EXPECT_EQ(bb[200 * 1024 + 1023], 0xFFFF0000u);
  EXPECT_EQ(bb[301 * 1024 + 10], 0xFFFF0000u);  // mask texel alpha 0: no stencil written
  EXPECT_EQ(bb[301 * 1024 + 40], 0xFFFFFFFFu);  // mask texel alpha 255: protected
  EXPECT_EQ(bb[405 * 1024 + 500], 0xFFFF0000u);

  // The order of a transition: masks, then the new opaque background, then
  // the old scene tested against the masks.
  TexRef opaque(MakeTexture(1024, 768, Pattern(1024, 768, true)));
  d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d->BeginScene();
  Base(*d, 0x000000);
  d->SetRenderState(RenderState::StencilEnable, 1u);
  d->SetRenderState(RenderState::StencilFunc, Compare::Always);
  d->SetRenderState(RenderState::StencilRef, 1u);
  d->SetRenderState(RenderState::StencilPass, StencilOp::Replace);
  Draw(*d, LayerQuad(0, 100, 1024, 100, 0xFF00FF00), nullptr);
  d->SetRenderState(RenderState::StencilEnable, 0u);
  Draw(*d, LayerQuad(0, 0, 1024, 768, 0xFFFFFFFF), opaque.get());
  d->SetRenderState(RenderState::StencilEnable, 1u);
  d->SetRenderState(RenderState::StencilFunc, Compare::Equal);
  d->SetRenderState(RenderState::StencilRef, 0u);
  d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
  Draw(*d, LayerQuad(0, 0, 1024, 768, 0x80FF0000), nullptr);
  d->SetRenderState(RenderState::StencilEnable, 0u);
  d->EndScene();
  const auto texel = Pattern(1024, 768, true);
  for (uint32_t y : {50u, 99u, 100u, 150u, 199u, 200u, 700u}) {
    uint32_t t = texel[y * 1024 + 600];
    uint32_t want = y >= 100 && y < 200
                        ? t
                        : Argb(255, BlendChannel(255, ChannelR(t), 128), BlendChannel(0, ChannelG(t), 128),
                               BlendChannel(0, ChannelB(t), 128));
    EXPECT_EQ(PixelAt(*d, 600, y), want) << y;
  }

  // The next frame's stencil clear lifts the mask.
  d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d->BeginScene();
  d->SetRenderState(RenderState::StencilEnable, 1u);
  Draw(*d, LayerQuad(0, 0, 1024, 768, 0xFF0000FF), nullptr);
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 500, 150), 0xFF0000FFu);
}

TEST(GfxRaster, StencilReferenceMasksAndFailOperation) {
  auto d = MakeDevice(16, 4);
  d->SetRenderState(RenderState::StencilEnable, 1u);
  d->BeginScene();
  // Write 0x0F with a write mask of 0x05 over the left half: stencil 0x05.
  d->SetRenderState(RenderState::StencilFunc, Compare::Always);
  d->SetRenderState(RenderState::StencilRef, 0x0Fu);
  d->SetRenderState(RenderState::StencilPass, StencilOp::Replace);
  d->SetRenderState(RenderState::StencilWriteMask, 0x05u);
  Draw(*d, LayerQuad(0, 0, 8, 4, 0xFF000000), nullptr);
  d->SetRenderState(RenderState::StencilWriteMask, 0xFFu);
  // Passes where (0x04 & 0x04) == (stencil & 0x04): the left half.
  d->SetRenderState(RenderState::StencilFunc, Compare::Equal);
  d->SetRenderState(RenderState::StencilRef, 0x04u);
  d->SetRenderState(RenderState::StencilMask, 0x04u);
  d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
  d->SetRenderState(RenderState::StencilFail, StencilOp::Replace);  // right half becomes 4
  Draw(*d, LayerQuad(0, 0, 16, 4, 0xFF00FF00), nullptr);
  // Now everything equals 4 under the mask: all green becomes blue.
  Draw(*d, LayerQuad(0, 0, 16, 4, 0xFF0000FF), nullptr);
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 2, 1), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*d, 12, 1), 0xFF0000FFu);
  // Back to the first test: only the left half passed the green draw.
  d->BeginScene();
  Draw(*d, LayerQuad(0, 0, 16, 4, 0xFF000000), nullptr);
  d->SetRenderState(RenderState::StencilFunc, Compare::NotEqual);
  d->SetRenderState(RenderState::StencilMask, 0xFFu);
  d->SetRenderState(RenderState::StencilFail, StencilOp::Keep);
  Draw(*d, LayerQuad(0, 0, 16, 4, 0xFFFFFFFF), nullptr);  // stencil 5 != 4 on the left
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(*d, 12, 1), 0xFF000000u);
}

TEST(GfxRaster, StencilClearsAfterAnyWritesAcrossFrames) {
  // Random frames of stencil clears and writes (on pass or on fail, whole or
  // partial write masks, rows in one band or across several) against a model
  // of the stencil; each frame ends by painting every pixel with the colour
  // of its stencil value.
  constexpr uint32_t kW = 40, kH = 72;
  {
    auto d = MakeDevice(kW, kH);
    std::vector<uint8_t> model(kW * kH, 0);
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
    };
    auto colourOf = [](uint32_t v) { return 0xFF000000u | (v * 0x1F3D5Bu & 0xFFFFFFu); };
    for (int frame = 0; frame < 60; ++frame) {
      if (next(3) != 0) {
        const uint32_t v = next(2) * 2;
        d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, v);
        std::fill(model.begin(), model.end(), static_cast<uint8_t>(v));
      }
      d->BeginScene();
      d->SetRenderState(RenderState::StencilEnable, 1u);
      d->SetRenderState(RenderState::StencilMask, 0xFFu);
      for (int w = static_cast<int>(next(4)); w-- > 0;) {
        const uint32_t x0 = next(kW), y0 = next(kH), x1 = x0 + 1 + next(kW - x0), y1 = y0 + 1 + next(kH - y0);
        const uint32_t ref = 1 + next(5), mask = next(2) ? 0xFFu : 0x03u;
        const bool onFail = next(2) != 0;  // Never passes, the fail operation writes
        d->SetRenderState(RenderState::StencilFunc, onFail ? Compare::Never : Compare::Always);
        d->SetRenderState(RenderState::StencilRef, ref);
        d->SetRenderState(RenderState::StencilWriteMask, mask);
        d->SetRenderState(RenderState::StencilPass, onFail ? StencilOp::Keep : StencilOp::Replace);
        d->SetRenderState(RenderState::StencilFail, onFail ? StencilOp::Replace : StencilOp::Keep);
        Draw(*d, LayerQuad(float(x0), float(y0), float(x1 - x0), float(y1 - y0), 0xFF808080u), nullptr);
        for (uint32_t y = y0; y < y1; ++y)
          for (uint32_t x = x0; x < x1; ++x) {
            uint8_t& m = model[y * kW + x];
            m = static_cast<uint8_t>((m & ~mask) | (ref & mask));
          }
      }
      d->SetRenderState(RenderState::StencilWriteMask, 0xFFu);
      d->SetRenderState(RenderState::StencilFunc, Compare::Equal);
      d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
      d->SetRenderState(RenderState::StencilFail, StencilOp::Keep);
      for (uint32_t v = 0; v < 8; ++v) {
        d->SetRenderState(RenderState::StencilRef, v);
        Draw(*d, LayerQuad(0, 0, kW, kH, colourOf(v)), nullptr);
      }
      d->SetRenderState(RenderState::StencilEnable, 0u);
      d->EndScene();
      const auto bb = BackBuffer(*d);
      for (uint32_t i = 0; i < kW * kH; ++i)
        ASSERT_EQ(bb[i], colourOf(model[i])) << "frame " << frame << " pixel " << i % kW
                                             << "," << i / kW;
    }
  }
}

TEST(GfxRaster, ScaledAndRotatedQuadsSampleBilinearly) {
  auto d = MakeDevice(256, 256);
  // 2x2 texels magnified to 200x200: the centre mixes all four equally.
  std::vector<uint32_t> t = {Argb(255, 0, 0, 0), Argb(255, 200, 0, 0), Argb(255, 0, 200, 0), Argb(255, 0, 0, 200)};
  TexRef tex(MakeTexture(2, 2, t));
  d->BeginScene();
  Draw(*d, LayerQuad(0, 0, 200, 200, 0xFFFFFFFF), tex.get());
  d->EndScene();
  uint32_t c = PixelAt(*d, 100, 100);
  EXPECT_NEAR(double(ChannelR(c)), 50, 2);
  EXPECT_NEAR(double(ChannelG(c)), 50, 2);
  EXPECT_NEAR(double(ChannelB(c)), 50, 2);
  // Texel centres are reached a quarter of the way in.
  uint32_t tl = PixelAt(*d, 49, 49);
  EXPECT_LE(ChannelR(tl) + ChannelG(tl) + ChannelB(tl), 12u);

  // A quad turned by 90 degrees about its centre shows the texture turned.
  d->BeginScene();
  Vertex r[4] = {{200, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {200, 200, 0, 1, 0xFFFFFFFF, 1, 0},
                 {0, 200, 0, 1, 0xFFFFFFFF, 1, 1}, {0, 0, 0, 1, 0xFFFFFFFF, 0, 1}};
  d->SetSamplerState(0, SamplerState::MagFilter, Filter::Point);
  d->SetTexture(0, tex.get());
  EXPECT_EQ(d->DrawTriangleFan(2, r), Result::Ok);
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 150, 50), t[0] | 0xFF000000u);   // texel (0,0) at the top right
  EXPECT_EQ(PixelAt(*d, 150, 150), t[1] | 0xFF000000u);  // texel (1,0) at the bottom right
  EXPECT_EQ(PixelAt(*d, 50, 150), t[3] | 0xFF000000u);
  EXPECT_EQ(PixelAt(*d, 50, 50), t[2] | 0xFF000000u);
}

TEST(GfxRaster, HugeAndNonFiniteVertices) {
  auto d = MakeDevice(1280, 768);
  std::vector<uint32_t> t = {Argb(255, 10, 0, 0), Argb(255, 20, 0, 0), Argb(255, 30, 0, 0), Argb(255, 40, 0, 0)};
  TexRef tex(MakeTexture(4, 1, t));
  d->SetSamplerState(0, SamplerState::MagFilter, Filter::Point);
  d->BeginScene();
  Base(*d, 0x000000);
  // 40,000 pixels wide, starting far to the left: 10,000 pixels a texel.
  Draw(*d, LayerQuad(-25000, 0, 40000, 100, 0xFFFFFFFF), tex.get());
  // Far beyond any fixed-point range.
  Vertex far[4] = {{-1e12f, 200, 0, 1, 0xFF0000FF, 0, 0}, {1e12f, 200, 0, 1, 0xFF0000FF, 0, 0},
                   {1e12f, 1e15f, 0, 1, 0xFF0000FF, 0, 0}, {-1e12f, 1e15f, 0, 1, 0xFF0000FF, 0, 0}};
  d->SetTexture(0, nullptr);
  EXPECT_EQ(d->DrawTriangleFan(2, far), Result::Ok);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {inf, -inf, nan}) {
    Quad q = LayerQuad(0, 100, 50, 50, 0xFF00FF00);
    q.v[2].x = bad;
    EXPECT_EQ(d->DrawTriangleFan(2, q.v), Result::InvalidCall);
    q = LayerQuad(0, 100, 50, 50, 0xFF00FF00);
    q.v[1].u = bad;
    EXPECT_EQ(d->DrawTriangleFan(2, q.v), Result::InvalidCall);
  }
  d->EndScene();
  // x = 0 lies 25,000 pixels in: texel 2; x = 1279 is 26,279 in: texel 2.
  EXPECT_EQ(PixelAt(*d, 0, 50), t[2]);
  EXPECT_EQ(PixelAt(*d, 1279, 50), t[2]);
  EXPECT_EQ(PixelAt(*d, 0, 199), 0xFF000000u);
  EXPECT_EQ(PixelAt(*d, 0, 200), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*d, 1279, 767), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*d, 10, 120), 0xFF000000u);  // the rejected draws left nothing
}

// A frame that exercises every path: rotated bilinear copies, stencil, masks.
void BusyFrame(Device& d, Texture* picture, Texture* glyph) {
  d.Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d.BeginScene();
  Base(d, 0x000000);
  d.SetRenderState(RenderState::StencilEnable, 1u);
  d.SetRenderState(RenderState::StencilFunc, Compare::Always);
  d.SetRenderState(RenderState::StencilRef, 1u);
  d.SetRenderState(RenderState::StencilPass, StencilOp::Replace);
  for (int i = 0; i < 40; ++i) Draw(d, LayerQuad(float(i * 37 % 900), float(i * 53 % 700), 48, 40, 0xFFFFFFFF), glyph);
  d.SetRenderState(RenderState::StencilEnable, 0u);
  Draw(d, LayerQuad(0, 0, 1024, 768, 0xFFFFFFFF), picture);
  d.SetRenderState(RenderState::StencilEnable, 1u);
  d.SetRenderState(RenderState::StencilFunc, Compare::Equal);
  d.SetRenderState(RenderState::StencilRef, 0u);
  d.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
  Draw(d, LayerQuad(100, 50, 600, 600, 0xC0FF8040), picture);
  d.SetRenderState(RenderState::StencilEnable, 0u);
  for (int k = 0; k < 3; ++k) {
    float a = 0.3f + 0.7f * k, c = std::cos(a), s = std::sin(a), z = 1.1f + 0.2f * k;
    Vertex v[4];
    const float cx[4] = {-512, 512, 512, -512}, cy[4] = {-384, -384, 384, 384}, us[4] = {0, 1, 1, 0},
                vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
      v[i] = {512 + z * (c * cx[i] - s * cy[i]), 384 + z * (s * cx[i] + c * cy[i]), 0, 1, 0x4DFFFFFF, us[i], vs[i]};
    d.SetTexture(0, picture);
    d.DrawTriangleFan(2, v);
  }
  for (int i = 0; i < 100; ++i) Draw(d, LayerQuad(float(20 + i * 9), 700.5f, 24, 24, 0xFFFFFFFF), glyph);
  d.EndScene();
}

TEST(GfxRaster, ResultsDoNotDependOnThreads) {
  auto picture = Pattern(1024, 768, false);
  auto glyph = Pattern(24, 24, false);
  TexRef pic(MakeTexture(1024, 768, picture));
  TexRef gly(MakeTexture(24, 24, glyph));
  std::vector<uint32_t> first;
  for (int threads : {1, 3, 16}) {
    auto d = MakeDevice(1024, 768);
    d->SetRasterThreads(threads);
    d->SetDrawBudgetUs(0);
    BusyFrame(*d, pic.get(), gly.get());
    auto bb = BackBuffer(*d);
    if (first.empty()) {
      first = bb;
    } else {
      EXPECT_TRUE(bb == first) << threads << " threads";
    }
  }
}

TEST(GfxRaster, ReplacedPicturesDrawWithTheirOwnClearAndOpaqueTexels) {
  // Unscaled draws skip clear texels and copy opaque ones by rows measured
  // once per picture; a new picture must not reuse an old one's rows.
  auto d = MakeDevice(64, 4);
  TexRef tex(MakeTexture(16, 1, std::vector<uint32_t>(16, 0xFF0000FF)));
  std::vector<uint32_t> frames[3] = {std::vector<uint32_t>(16, 0xFF0000FF), std::vector<uint32_t>(16, 0x00FFFFFF),
                                     std::vector<uint32_t>(16, 0x80FF0000)};
  for (uint32_t i = 8; i < 16; ++i) frames[0][i] = 0x0000FF00;
  for (int round = 0; round < 2; ++round)
    for (const auto& frame : frames) {
      ASSERT_EQ(tex->WritePixels(frame.data(), 64), Result::Ok);
      d->BeginScene();
      Base(*d, 0x102030);
      Draw(*d, LayerQuad(4, 1, 16, 1, 0xFFFFFFFF), tex.get());
      d->EndScene();
      for (uint32_t x = 0; x < 16; ++x) {
        uint32_t t = frame[x], a = ChannelA(t);
        uint32_t want = Argb(255, BlendChannel(ChannelR(t), 0x10, a), BlendChannel(ChannelG(t), 0x20, a),
                             BlendChannel(ChannelB(t), 0x30, a));
        ASSERT_EQ(PixelAt(*d, 4 + x, 1), want) << round << " " << x;
      }
    }
}

TEST(GfxRaster, DrawsSeeTexturesAsTheyWereWhenRecorded) {
  auto d = MakeDevice(64, 8);
  TexRef tex(MakeTexture(4, 1, {0xFF111111, 0xFF111111, 0xFF111111, 0xFF111111}));
  d->BeginScene();
  Draw(*d, LayerQuad(0, 0, 4, 1, 0xFFFFFFFF), tex.get());
  LockedRect r;
  ASSERT_EQ(tex->Lock(&r), Result::Ok);
  static_cast<uint32_t*>(r.bits)[0] = 0xFF999999;
  tex->Unlock();
  Draw(*d, LayerQuad(10, 0, 4, 1, 0xFFFFFFFF), tex.get());
  // A picture replaced from another thread reaches only the later draws.
  std::vector<uint32_t> frame(4, 0xFF555555);
  std::thread movie([&] { EXPECT_EQ(tex->WritePixels(frame.data(), 16), Result::Ok); });
  movie.join();
  Draw(*d, LayerQuad(20, 0, 4, 1, 0xFFFFFFFF), tex.get());
  d->EndScene();
  EXPECT_EQ(PixelAt(*d, 0, 0), 0xFF111111u);
  EXPECT_EQ(PixelAt(*d, 10, 0), 0xFF999999u);
  EXPECT_EQ(PixelAt(*d, 11, 0), 0xFF111111u);
  EXPECT_EQ(PixelAt(*d, 20, 0), 0xFF555555u);
}

}  // namespace
