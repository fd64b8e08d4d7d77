// The blend spans against straight-alpha blending rounded to nearest, over
// every (source, destination, alpha) triple.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GfxTestSupport.h"
#include "platform/GfxRaster.h"

namespace {

// round((s x a + d x (255 - a)) / 255); the quotient is never a half.
uint32_t Ideal(uint32_t s, uint32_t d, uint32_t a) { return (2 * (s * a + d * (255 - a)) + 255) / 510; }

// Every source and destination value at one alpha: source s in all three
// channels of pixel row s, destination d in pixel d (red d, green 255 - d,
// blue d ^ 0x55), so each channel sees every pair. Counts wrong channels.
template <typename Blend>
int Mismatches(uint32_t a, Blend blend) {
  int bad = 0;
  std::vector<uint32_t> src(256), dst(256);
  auto dstOf = [](uint32_t d) { return 0xFF000000u | d << 16 | (255 - d) << 8 | (d ^ 0x55); };
  for (uint32_t s = 0; s < 256; ++s) {
    for (uint32_t d = 0; d < 256; ++d) {
      src[d] = a << 24 | s << 16 | s << 8 | s;
      dst[d] = dstOf(d);
    }
    // An odd length runs the tail as well as whole groups of four.
    blend(dst.data(), src.data(), 255);
    blend(dst.data() + 255, src.data() + 255, 1);
    for (uint32_t d = 0; d < 256; ++d) {
      const uint32_t in = dstOf(d), out = dst[d];
      bad += (out >> 24) != 255;
      for (int sh = 0; sh < 24; sh += 8) bad += ((out >> sh) & 255) != Ideal(s, (in >> sh) & 255, a);
    }
  }
  return bad;
}

TEST(GfxBlend, EveryTripleRoundsToNearest) {
  int overBad = 0, wideBad = 0, alphaBad = 0;
  const bool wide = plat::gfx::detail::HaveWideSpans();
  for (uint32_t a = 0; a < 256; ++a) {
    overBad += Mismatches(a, [](uint32_t* d, const uint32_t* s, int n) {
      plat::gfx::detail::BlendTexelsOver(d, s, n, false);
    });
    if (wide)
      wideBad += Mismatches(a, [](uint32_t* d, const uint32_t* s, int n) {
        plat::gfx::detail::BlendTexelsOver(d, s, n, true);
      });
    // The layer alpha applies; the texels' own alpha is ignored.
    alphaBad += Mismatches(a, [a](uint32_t* d, const uint32_t* s, int n) {
      std::vector<uint32_t> opaque(s, s + n);
      for (uint32_t& t : opaque) t = (t & 0x00FFFFFFu) | (((t >> 24) ^ 0x5A) << 24);
      plat::gfx::detail::BlendTexelsWithAlpha(d, opaque.data(), n, a);
    });
  }
  EXPECT_EQ(overBad, 0);
  EXPECT_EQ(wideBad, 0);
  EXPECT_EQ(alphaBad, 0);
}

// The AVX2 spans against the SSE2 ones over random texels, diffuse colours
// and targets, with and without the alpha test and blending, at lengths that
// leave every tail.
TEST(GfxBlend, WideSpansMatchNarrowOnes) {
  if (!plat::gfx::detail::HaveWideSpans()) GTEST_SKIP() << "no AVX2";
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  const uint32_t diffuses[] = {0xFFFFFFFFu, 0xC0FFFFFFu, 0x01FFFFFFu, 0xFF8040C0u, 0x80FFFF00u};
  int bad = 0;
  for (uint32_t diffuse : diffuses)
    for (int mode = 0; mode < 4; ++mode)
      for (int n = 1; n <= 40; ++n) {
        std::vector<uint32_t> src(n), d0(n), d1;
        for (int i = 0; i < n; ++i) {
          src[i] = next();
          // Runs of alpha 0 and 255 as well as partial ones.
          if (i % 5 == 1) src[i] &= 0x00FFFFFFu;
          if (i % 7 == 2) src[i] |= 0xFF000000u;
          d0[i] = next() | 0xFF000000u;
        }
        d1 = d0;
        const bool alphaTest = mode & 1, blend = mode & 2;
        plat::gfx::detail::ShadeTexelsForTest(d0.data(), src.data(), n, diffuse, alphaTest, blend, false);
        plat::gfx::detail::ShadeTexelsForTest(d1.data(), src.data(), n, diffuse, alphaTest, blend, true);
        bad += d0 != d1;
      }
  EXPECT_EQ(bad, 0);
}

// A texture of random texels with random alpha.
template <typename Next>
plat::gfx::Texture* RandomTexture(uint32_t width, uint32_t height, Next& next) {
  std::vector<uint32_t> texels(size_t(width) * height);
  for (uint32_t& t : texels) t = next() | (next() & 0xFF) << 24;
  return gfxtest::MakeTexture(width, height, texels);
}

// Pixels of a frame that come out otherwise without the AVX2 paths.
template <typename Frame>
size_t PixelsDifferingWithoutWidePaths(Frame& frame) {
  const auto narrow = frame(false), wide = frame(true);
  plat::gfx::detail::AllowWidePaths(true);
  EXPECT_EQ(narrow.size(), wide.size());
  size_t differ = narrow.size() == wide.size() ? 0 : narrow.size() + wide.size();
  for (size_t i = 0; i < std::min(narrow.size(), wide.size()); ++i) differ += narrow[i] != wide[i];
  return differ;
}

// Whole frames of random layers (unscaled, scaled, turned; nearest and
// bilinear; faded and tinted; blended or not) drawn with and without the
// AVX2 paths.
TEST(GfxBlend, WidePathsDrawTheSameFrames) {
  using namespace gfxtest;
  if (!plat::gfx::detail::HaveWideSpans()) GTEST_SKIP() << "no AVX2";
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  TexRef tex(RandomTexture(173, 91, next));
  auto frame = [&](bool wide) {
    plat::gfx::detail::AllowWidePaths(wide);
    seed = 5;
    auto d = MakeDevice(320, 240);
    d->BeginScene();
    Base(*d, 0x204060);
    for (int i = 0; i < 40; ++i) {
      const uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF60A0E0u, 0x30FF8040u};
      const float x = float(next() % 300) - 20, y = float(next() % 220) - 20;
      const float w = float(8 + next() % 200), h = float(8 + next() % 150);
      d->SetSamplerState(0, SamplerState::MagFilter, next() % 3 ? Filter::Linear : Filter::Point);
      d->SetRenderState(RenderState::AlphaBlendEnable, next() % 4 ? 1u : 0u);
      d->SetRenderState(RenderState::AlphaTestEnable, next() % 2);
      Quad q = LayerQuad(x, y, w, h, colors[next() % 4], float(next() % 50) / 173.0f, float(next() % 30) / 91.0f,
                         float(next() % 300) / 173.0f, float(next() % 200) / 91.0f);
      if (i % 3 == 1) {
        // Turned about the first corner, off the pixel grid.
        const float a = float(next() % 628) / 100.0f, c = std::cos(a), sn = std::sin(a);
        for (Vertex& v : q.v) {
          const float dx = v.x - q.v[0].x, dy = v.y - q.v[0].y;
          v.x = q.v[0].x + c * dx - sn * dy + 0.37f;
          v.y = q.v[0].y + sn * dx + c * dy;
        }
      }
      Draw(*d, q, tex.get());
    }
    d->EndScene();
    return BackBuffer(*d);
  };
  EXPECT_EQ(PixelsDifferingWithoutWidePaths(frame), 0u);
}

// Frames of layers behind a stencil that is tested but not written (every
// comparison, read masks, blending, alpha test, tints; unscaled and scaled),
// over masks written with several values, drawn with and without AVX2.
TEST(GfxBlend, WidePathsDrawTheSameStencilTestedFrames) {
  using namespace gfxtest;
  if (!plat::gfx::detail::HaveWideSpans()) GTEST_SKIP() << "no AVX2";
  uint32_t seed = 3;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  TexRef tex(RandomTexture(131, 77, next));
  const Compare funcs[] = {Compare::Never, Compare::Less,     Compare::Equal,        Compare::LessEqual,
                           Compare::Greater, Compare::NotEqual, Compare::GreaterEqual, Compare::Always};
  auto frame = [&](bool wide) {
    plat::gfx::detail::AllowWidePaths(wide);
    seed = 9;
    auto d = MakeDevice(256, 192);
    d->BeginScene();
    Base(*d, 0x304050);
    d->SetRenderState(RenderState::StencilEnable, 1u);
    d->SetRenderState(RenderState::StencilFunc, Compare::Always);
    d->SetRenderState(RenderState::StencilPass, StencilOp::Replace);
    for (int i = 0; i < 30; ++i) {
      d->SetRenderState(RenderState::StencilRef, 1 + next() % 7);
      Draw(*d, LayerQuad(float(next() % 240), float(next() % 180), float(4 + next() % 90), float(4 + next() % 60),
                         0xFFFFFFFF),
           nullptr);
    }
    d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    d->SetRenderState(RenderState::StencilFail, StencilOp::Keep);
    for (int i = 0; i < 32; ++i) {
      const uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF60A0E0u, 0x30FF8040u};
      d->SetRenderState(RenderState::StencilFunc, funcs[i % 8]);
      d->SetRenderState(RenderState::StencilRef, next() % 8);
      d->SetRenderState(RenderState::StencilMask, next() % 2 ? 0xFFu : 0x03u);
      d->SetRenderState(RenderState::AlphaBlendEnable, next() % 4 ? 1u : 0u);
      d->SetRenderState(RenderState::AlphaTestEnable, next() % 2);
      d->SetSamplerState(0, SamplerState::MagFilter, next() % 2 ? Filter::Linear : Filter::Point);
      const float x = float(next() % 220) - 10, y = float(next() % 160) - 10;
      const bool unscaled = next() % 2;
      const float w = unscaled ? 131 : float(8 + next() % 200), h = unscaled ? 77 : float(8 + next() % 150);
      Draw(*d, LayerQuad(x, y, w, h, colors[next() % 4]), tex.get());
    }
    d->EndScene();
    return BackBuffer(*d);
  };
  EXPECT_EQ(PixelsDifferingWithoutWidePaths(frame), 0u);
}

}  // namespace
