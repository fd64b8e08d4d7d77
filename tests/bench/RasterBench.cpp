// Frames of the game drawn through the graphics device, with pixman's OVER
// composite of the same pictures as the yardstick.
//
//   typical: black base, background, three characters with alpha, a message
//            window at partial alpha, 300 glyphs of 24x24
//   heavy:   the same plus a mask transition: 256 stencil mask quads, the old
//            background tested against them, three scaled and rotated copies
//            of the background at vertex alpha 0.3
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameScenes.h"
#include "platform/GfxTestSupport.h"

namespace {

using namespace plat::gfx;
using namespace benchframes;

// ---- our device --------------------------------------------------------------

// The rasteriser's own figures draw every frame in full on all the threads
// asked for; `game` keeps the device as the game has it (frames reused, the
// draw budget).
struct Scene {
  std::unique_ptr<Device> device;
  Texture *background = nullptr, *character = nullptr, *window = nullptr, *glyphs = nullptr;
  explicit Scene(int threads, bool transparent = false, bool game = false) : device(gfxtest::MakeDevice(kW, kH)) {
    device->SetRasterThreads(threads);
    if (!game) {
      device->SetFrameReuse(false);
      device->SetDrawBudgetUs(0);
    }
    const Pictures& pics = Pics(transparent);
    background = gfxtest::MakeTexture(kW, kH, pics.background);
    character = gfxtest::MakeTexture(400, 700, pics.character);
    window = gfxtest::MakeTexture(1024, 200, pics.window);
    glyphs = gfxtest::MakeTexture(512, 512, pics.glyphs);
  }
  ~Scene() {
    for (Texture* t : {background, character, window, glyphs}) t->Release();
  }

  // One layer as the layer table submits it.
  void Layer(float x, float y, float w, float h, uint32_t color, Texture* tex, float sx = 0, float sy = 0,
             float sw = 0, float sh = 0) {
    float tw = tex ? float(tex->Width()) : 1, th = tex ? float(tex->Height()) : 1;
    if (tex && sw == 0) {
      sw = tw;
      sh = th;
    }
    const float u0 = tex ? sx / tw : 0, v0 = tex ? sy / th : 0, u1 = tex ? sw / tw + u0 : 0, v1 = tex ? sh / th + v0 : 0;
    const gfxtest::Quad q = gfxtest::LayerQuad(x, y, w, h, color, u0, v0, u1, v1);
    device->SetTexture(0, tex);
    device->DrawTriangleFan(2, q.v);
  }

  // The black base, the background and the three characters.
  void Scenery() {
    Layer(0, 0, kW, kH, 0xFF000000, nullptr);
    Layer(0, 0, kW, kH, 0xFFFFFFFF, background);
    for (int i = 0; i < 3; ++i) Layer(float(40 + i * 320), 68, 400, 700, 0xFFFFFFFF, character);
  }

  // The message window and its 300 glyphs; the fourth of its eight lines
  // shows other glyphs for each `shift`.
  void Text(int shift = 0) {
    Layer(0, 568, 1024, 200, 0xC0FFFFFF, window);
    for (int i = 0; i < 300; ++i) {
      int cell = (i + (i / 38 == 3 ? shift : 0)) % 441;
      Layer(float(40 + (i % 38) * 25), float(590 + (i / 38) * 22), 24, 24, 0xFFFFFFFF, glyphs,
            float(cell % 21 * 24), float(cell / 21 * 24), 24, 24);
    }
  }

  void Typical(int shift = 0) {
    Scenery();
    Text(shift);
  }

  void Frame(int shift) {
    device->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
    device->BeginScene();
    Typical(shift);
    device->EndScene();
  }

  void Glyphs() {
    for (int i = 0; i < 300; ++i) {
      int cell = i % 441;
      Layer(float(40 + (i % 38) * 25), float(590 + (i / 38) * 22), 24, 24, 0xFFFFFFFF, glyphs,
            float(cell % 21 * 24), float(cell / 21 * 24), 24, 24);
    }
  }

  void Heavy() {
    Device& d = *device;
    // The mask band: tiles of a 16 x 16 grid, each grown to a different size.
    d.SetRenderState(RenderState::StencilEnable, 1u);
    d.SetRenderState(RenderState::StencilFunc, Compare::Always);
    d.SetRenderState(RenderState::StencilRef, 1u);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Replace);
    d.SetRenderState(RenderState::StencilZFail, StencilOp::Replace);
    for (int i = 0; i < 256; ++i) {
      const MaskTile m = HeavyMask(i);
      Layer(m.x, m.y, m.w, m.h, 0xFFFFFFFF, nullptr);
    }
    d.SetRenderState(RenderState::StencilEnable, 0u);
    Scenery();
    // The old scene where no mask has been drawn.
    d.SetRenderState(RenderState::StencilEnable, 1u);
    d.SetRenderState(RenderState::StencilFunc, Compare::Equal);
    d.SetRenderState(RenderState::StencilRef, 0u);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    d.SetRenderState(RenderState::StencilZFail, StencilOp::Keep);
    Layer(0, 0, kW, kH, 0xFFFFFFFF, background);
    d.SetRenderState(RenderState::StencilEnable, 0u);
    // Three zoomed and turned copies of the background.
    for (int k = 0; k < 3; ++k) {
      float a = 0.05f + 0.04f * k, c = std::cos(a), s = std::sin(a), z = 1.05f + 0.05f * k;
      const float cx[4] = {-512, 512, 512, -512}, cy[4] = {-384, -384, 384, 384}, us[4] = {0, 1, 1, 0},
                  vs[4] = {0, 0, 1, 1};
      Vertex v[4];
      for (int i = 0; i < 4; ++i)
        v[i] = {512 + z * (c * cx[i] - s * cy[i]) - 0.5f, 384 + z * (s * cx[i] + c * cy[i]) - 0.5f, 0, 1, 0x4CFFFFFF,
                us[i], vs[i]};
      d.SetTexture(0, background);
      d.DrawTriangleFan(2, v);
    }
    Text();
  }
};

// Arguments: drawing threads (0 for the machine's); content, 0 opaque
// figures inside clear texels, 1 partly transparent texels everywhere.
void BM_TypicalFrame(benchmark::State& state) {
  const bool transparent = state.range(1) != 0;
  Scene scene(int(state.range(0)), transparent);
  Yardstick pixman(transparent);
  FrameAgainstPixman(
      state,
      [&] {
        scene.device->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
        scene.device->BeginScene();
        scene.Typical();
        scene.device->EndScene();
      },
      [&] { pixman.Typical(); });
  state.counters["threads"] = scene.device->RasterThreads();
}
BENCHMARK(BM_TypicalFrame)
    ->ArgsProduct({{1, 2, 4, 8, 0}, {0, 1}})
    ->ArgNames({"threads", "transparent"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_HeavyFrame(benchmark::State& state) {
  const bool transparent = state.range(1) != 0;
  Scene scene(int(state.range(0)), transparent);
  Yardstick pixman(transparent);
  FrameAgainstPixman(
      state,
      [&] {
        scene.device->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
        scene.device->BeginScene();
        scene.Heavy();
        scene.device->EndScene();
      },
      [&] { pixman.Heavy(); });
  state.counters["threads"] = scene.device->RasterThreads();
}
BENCHMARK(BM_HeavyFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"threads", "transparent"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The heavy frame with transparent content on 1 to 16 threads, without the
// yardstick between frames: how the drawing scales, and a clean profile.
void BM_HeavyFrameScaling(benchmark::State& state) {
  Scene scene(int(state.range(0)), true);
  for (auto _ : state) {
    scene.device->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
    scene.device->BeginScene();
    scene.Heavy();
    scene.device->EndScene();
  }
  state.counters["threads"] = scene.device->RasterThreads();
}
BENCHMARK(BM_HeavyFrameScaling)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The typical frame on the device as the game has it, drawn again as it was
// (argument 0) or with one line of 38 glyphs changed (1); "vs_full" is its
// time over that of the same frames drawn in full on the same device.
void BM_RepeatedFrame(benchmark::State& state) {
  const bool line = state.range(0) != 0;
  Scene scene(0, false, true), full(0, false, true);
  full.device->SetFrameReuse(false);
  int frame = 0;
  scene.Frame(0);
  FrameAgainstPixman(
      state, [&] { scene.Frame(line ? ++frame % 2 : 0); }, [&] { full.Frame(line ? frame % 2 : 0); }, "full");
}
BENCHMARK(BM_RepeatedFrame)->ArgName("line")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 300 glyph layers alone, partly transparent texels, one thread.
void BM_GlyphLayers(benchmark::State& state) {
  Scene scene(1, true);
  Yardstick pixman(true);
  FrameAgainstPixman(
      state,
      [&] {
        scene.device->BeginScene();
        scene.Glyphs();
        scene.device->EndScene();
      },
      [&] { pixman.Glyphs(); });
}
BENCHMARK(BM_GlyphLayers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 1:1 layer at an integer position showing a 300x200 part of a 1000x700
// texture (argument 1), against a whole 300x200 texture (argument 0), one
// thread, partly transparent texels.
void BM_SubRectangleLayer(benchmark::State& state) {
  Scene scene(1, true);
  const bool part = state.range(0) != 0;
  std::vector<uint32_t> texels(part ? 1000 * 700 : 300 * 200);
  uint32_t seed = 99;
  for (uint32_t& t : texels) {
    seed = seed * 1664525u + 1013904223u;
    t = seed;
  }
  Texture* tex = part ? gfxtest::MakeTexture(1000, 700, texels) : gfxtest::MakeTexture(300, 200, texels);
  for (auto _ : state) {
    scene.device->BeginScene();
    if (part) scene.Layer(100, 100, 300, 200, 0xFFFFFFFF, tex, 123, 77, 300, 200);
    else scene.Layer(100, 100, 300, 200, 0xFFFFFFFF, tex);
    scene.device->EndScene();
  }
  tex->Release();
  state.SetItemsProcessed(state.iterations() * 300 * 200);
}
BENCHMARK(BM_SubRectangleLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Recording alone: the set-up cost of one glyph-sized draw.
void BM_RecordDraw(benchmark::State& state) {
  Scene scene(1);
  scene.device->BeginScene();
  int n = 0;
  for (auto _ : state) {
    scene.Layer(float(40 + n % 38 * 25), float(590 + n % 8 * 22), 24, 24, 0xFFFFFFFF, scene.glyphs, 24, 48, 24, 24);
    if (++n == 4096) {
      state.PauseTiming();
      scene.device->EndScene();
      scene.device->BeginScene();
      n = 0;
      state.ResumeTiming();
    }
  }
  scene.device->EndScene();
}
BENCHMARK(BM_RecordDraw);

// Fill rate of one core: the three characters over the background, unscaled.
void BM_UnscaledAlphaFillOneCore(benchmark::State& state) {
  Scene scene(1);
  for (auto _ : state) {
    scene.device->BeginScene();
    for (int i = 0; i < 3; ++i) scene.Layer(float(40 + i * 320), 68, 400, 700, 0xFFFFFFFF, scene.character);
    scene.device->EndScene();
  }
  state.SetItemsProcessed(state.iterations() * 3 * 400 * 700);
}
BENCHMARK(BM_UnscaledAlphaFillOneCore)->Unit(benchmark::kMicrosecond);

void BM_UnscaledTranslucentFillOneCore(benchmark::State& state) {
  Scene scene(1);
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.Layer(0, 0, kW, kH, 0xC0FFFFFF, scene.background);
    scene.device->EndScene();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_UnscaledTranslucentFillOneCore)->Unit(benchmark::kMicrosecond);

#ifdef MORVELIN_HAVE_PIXMAN

// ---- pixman (FrameScenes.h) ------------------------------------------------------

void BM_PixmanTypicalFrame(benchmark::State& state) {
  PixmanScene scene;
  for (auto _ : state) scene.Typical();
}
BENCHMARK(BM_PixmanTypicalFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixmanHeavyFrame(benchmark::State& state) {
  PixmanScene scene;
  for (auto _ : state) scene.Heavy();
}
BENCHMARK(BM_PixmanHeavyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixmanUnscaledAlphaFillOneCore(benchmark::State& state) {
  PixmanScene scene;
  for (auto _ : state)
    for (int i = 0; i < 3; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, scene.ch, nullptr, scene.dst, 0, 0, 0, 0, 40 + i * 320, 68, 400, 700);
  state.SetItemsProcessed(state.iterations() * 3 * 400 * 700);
}
BENCHMARK(BM_PixmanUnscaledAlphaFillOneCore)->Unit(benchmark::kMicrosecond);

void BM_PixmanUnscaledTranslucentFillOneCore(benchmark::State& state) {
  PixmanScene scene;
  pixman_color_t fade = {0, 0, 0, 0xC0C0};
  pixman_image_t* mask = pixman_image_create_solid_fill(&fade);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, scene.bg, mask, scene.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  pixman_image_unref(mask);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanUnscaledTranslucentFillOneCore)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
