// Axis-aligned rectangles take a short way through recording, and runs of
// draws in one state share their set-up in a band: whole frames must come out
// as they do without either short cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GfxTestSupport.h"
#include "platform/GfxRaster.h"

namespace {

using namespace gfxtest;

// Random rectangles: fractional and integer corners, either corner order and
// winding, off the target on any side, covering whole bands or not, nearest
// and bilinear, blended or not, textured or flat, through the stencil or not,
// culled by winding.
std::vector<uint32_t> RectFrame(bool rectPath, uint32_t seedValue) {
  plat::gfx::detail::AllowRectPath(rectPath);
  uint32_t seed = seedValue;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<uint32_t> texels(61 * 37);
  for (uint32_t& t : texels) {
    const uint32_t kind = next() % 4;  // clear, opaque and partial runs
    t = (next() & 0xFFFFFF) | (kind == 0 ? 0u : kind == 1 ? 255u : next() & 255) << 24;
  }
  for (uint32_t i = 0; i < 61 * 12; ++i) texels[i] |= 0xFF000000u;
  TexRef tex(MakeTexture(61, 37, texels));
  auto d = MakeDevice(200, 150);
  d->SetRasterThreads(2);
  d->SetDrawBudgetUs(0);
  d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d->BeginScene();
  Base(*d, 0x204060);
  const float steps[] = {1.0f, 0.5f, 0.25f, 1.0f / 256, 0.3f};
  for (int i = 0; i < 120; ++i) {
    const float step = steps[next() % 5];
    float x = float(int(next() % 260) - 30) * step * (step < 1 ? 4 : 1);
    float y = float(int(next() % 200) - 25) * step * (step < 1 ? 4 : 1);
    float w = float(1 + next() % 120) * step, h = float(1 + next() % 90) * step;
    if (i % 17 == 3) {  // the whole width, across a few bands
      x = next() % 2 ? -0.5f : -0.25f;
      w = 201;
    }
    const uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF60A0E0u, 0x30FF8040u, 0xFF000000u};
    d->SetSamplerState(0, SamplerState::MagFilter, next() % 2 ? Filter::Linear : Filter::Point);
    d->SetRenderState(RenderState::AlphaBlendEnable, next() % 4 ? 1u : 0u);
    d->SetRenderState(RenderState::AlphaTestEnable, next() % 2);
    const bool stencil = next() % 5 == 0;
    d->SetRenderState(RenderState::StencilEnable, stencil ? 1u : 0u);
    d->SetRenderState(RenderState::StencilFunc, next() % 2 ? Compare::Always : Compare::Equal);
    d->SetRenderState(RenderState::StencilRef, next() % 2);
    d->SetRenderState(RenderState::StencilPass, next() % 2 ? StencilOp::Replace : StencilOp::Keep);
    d->SetRenderState(RenderState::CullMode, next() % 6 == 0 ? Cull::CounterClockwise : Cull::None);
    const float u0 = float(next() % 61) / 61.0f, v0 = float(next() % 37) / 37.0f;
    const float scale = next() % 3 ? 1.0f : 0.7f;
    Quad q = LayerQuad(x, y, w, h, colors[next() % 5], u0, v0, u0 + w * scale / 61.0f, v0 + h * scale / 37.0f);
    const uint32_t order = next() % 4;
    if (order & 1) std::swap(q.v[1], q.v[3]);  // down the left side first: the other winding
    if (order & 2) {                           // mirrored: from the right side
      std::swap(q.v[0], q.v[1]);
      std::swap(q.v[2], q.v[3]);
    }
    Draw(*d, q, next() % 5 ? tex.get() : nullptr);
  }
  d->EndScene();
  plat::gfx::detail::AllowRectPath(true);
  return BackBuffer(*d);
}

TEST(GfxRectPath, RectanglesDrawAsPolygonsDo) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    const auto general = RectFrame(false, seed), rect = RectFrame(true, seed);
    ASSERT_EQ(general.size(), rect.size());
    size_t differ = 0;
    for (size_t i = 0; i < general.size(); ++i) differ += general[i] != rect[i];
    EXPECT_EQ(differ, 0u) << "seed " << seed;
  }
}

// The same draws in one scene (where neighbours in one state and colour
// share their set-up) and each in a scene of its own.
TEST(GfxRectPath, DrawsSharingAStateDrawAsTheyDoAlone) {
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<uint32_t> texels(40 * 30);
  for (uint32_t& t : texels) t = next() | (next() % 3 == 0 ? 0xFF000000u : (next() & 0xFF) << 24);
  TexRef withAlpha(MakeTexture(40, 30, texels)), noAlpha(MakeTexture(40, 30, texels, Format::X8R8G8B8));
  struct Step {
    Quad q;
    Texture* tex;
    bool blend, alphaTest, stencil, linear;
    Compare stencilFunc;
  };
  std::vector<Step> steps;
  for (int i = 0; i < 80; ++i) {
    // Few states and colours, so that neighbours often share them.
    const uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF4080C0u};
    Texture* textures[] = {withAlpha.get(), noAlpha.get(), nullptr};
    const float x = float(next() % 140) - 10, y = float(next() % 100) - 10;
    Step s{LayerQuad(x, y, float(4 + next() % 40), float(4 + next() % 30), colors[next() % 3], 0, 0,
                     float(next() % 3 + 1) * 0.5f, 1),
           textures[next() % 3], next() % 3 != 0, next() % 2 == 0, next() % 4 == 0, next() % 2 == 0,
           next() % 2 ? Compare::Always : Compare::Equal};
    // Repeat the previous step's state now and then with another colour or picture.
    if (!steps.empty() && next() % 2) {
      const Step& prev = steps.back();
      s.blend = prev.blend;
      s.alphaTest = prev.alphaTest;
      s.stencil = prev.stencil;
      s.linear = prev.linear;
      s.stencilFunc = prev.stencilFunc;
    }
    steps.push_back(s);
  }
  auto run = [&](Device& d, const Step& s) {
    d.SetRenderState(RenderState::AlphaBlendEnable, s.blend ? 1u : 0u);
    d.SetRenderState(RenderState::AlphaTestEnable, s.alphaTest ? 1u : 0u);
    d.SetRenderState(RenderState::StencilEnable, s.stencil ? 1u : 0u);
    d.SetRenderState(RenderState::StencilFunc, s.stencilFunc);
    d.SetRenderState(RenderState::StencilRef, 1u);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Replace);
    d.SetSamplerState(0, SamplerState::MagFilter, s.linear ? Filter::Linear : Filter::Point);
    Draw(d, s.q, s.tex);
  };
  auto together = MakeDevice(128, 96), apart = MakeDevice(128, 96);
  together->BeginScene();
  Base(*together, 0x302010);
  for (const Step& s : steps) run(*together, s);
  together->EndScene();
  apart->BeginScene();
  Base(*apart, 0x302010);
  apart->EndScene();
  for (const Step& s : steps) {
    apart->BeginScene();
    run(*apart, s);
    apart->EndScene();
  }
  const auto a = BackBuffer(*together), b = BackBuffer(*apart);
  ASSERT_EQ(a.size(), b.size());
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  EXPECT_EQ(differ, 0u);
}

}  // namespace
