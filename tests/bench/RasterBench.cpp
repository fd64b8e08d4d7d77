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

#include "platform/GfxDevice.h"

#ifdef MORVELIN_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace plat::gfx;

constexpr int kW = 1024, kH = 768;

struct Pictures {
  uint32_t bgW = kW, bgH = kH;
  std::vector<uint32_t> background, character, window, glyphs;
  Pictures() {
    background.resize(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        background[y * kW + x] = 0xFF000000u | ((x * 255 / kW) << 16) | ((y * 255 / kH) << 8) | ((x ^ y) & 255);
    // A figure: opaque inside an ellipse, a soft 8-pixel edge, clear outside.
    character.resize(400 * 700);
    for (int y = 0; y < 700; ++y)
      for (int x = 0; x < 400; ++x) {
        double dx = (x - 200) / 170.0, dy = (y - 380) / 320.0, r = std::sqrt(dx * dx + dy * dy);
        double edge = (1.0 - r) * 170.0 / 8.0;
        uint32_t a = edge >= 1 ? 255 : edge <= 0 ? 0 : uint32_t(edge * 255);
        character[y * 400 + x] = a << 24 | ((x + y) & 255) << 16 | (y & 255) << 8 | (x & 255);
      }
    window.resize(1024 * 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 1024; ++x) window[y * 1024 + x] = 200u << 24 | 0x20 << 16 | 0x30 << 8 | (0x40 + y / 4);
    // 21 x 21 cells of 24 x 24 glyph coverage, white.
    glyphs.assign(512 * 512, 0x00FFFFFFu);
    for (int cy = 0; cy < 21; ++cy)
      for (int cx = 0; cx < 21; ++cx)
        for (int y = 2; y < 22; ++y)
          for (int x = 2; x < 22; ++x) {
            int v = ((x * 7 + y * 13 + cx * 5 + cy * 3) % 11);
            uint32_t a = v < 4 ? 0 : v < 8 ? 255 : uint32_t(v * 23);
            glyphs[(cy * 24 + y) * 512 + cx * 24 + x] = a << 24 | 0xFFFFFFu;
          }
  }
};

const Pictures& Pics() {
  static Pictures p;
  return p;
}

// ---- our device --------------------------------------------------------------

struct Scene {
  std::unique_ptr<Device> device;
  Texture *background = nullptr, *character = nullptr, *window = nullptr, *glyphs = nullptr;
  explicit Scene(int threads) {
    PresentParams p;
    p.backBufferWidth = kW;
    p.backBufferHeight = kH;
    p.autoDepthStencil = true;
    p.depthStencilFormat = Format::D24S8;
    p.lockableBackBuffer = true;
    Adapter().CreateDevice(DeviceType::Reference, kCreateSoftwareVertexProcessing | kCreateMultithreaded, p, &device);
    device->SetRasterThreads(threads);
    Device& d = *device;
    d.SetRenderState(RenderState::AlphaTestEnable, 1u);
    d.SetRenderState(RenderState::AlphaFunc, Compare::Greater);
    d.SetRenderState(RenderState::AlphaRef, 0u);
    d.SetRenderState(RenderState::CullMode, Cull::None);
    d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
    d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
    d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    d.SetSamplerState(0, SamplerState::MagFilter, Filter::Linear);
    d.SetSamplerState(0, SamplerState::MinFilter, Filter::Linear);
    const Pictures& pics = Pics();
    auto make = [](uint32_t w, uint32_t h, const std::vector<uint32_t>& px) {
      std::vector<uint32_t> copy = px;
      Texture* t = nullptr;
      Texture::Adopt(w, h, Format::A8R8G8B8, std::move(copy), &t);
      return t;
    };
    background = make(kW, kH, pics.background);
    character = make(400, 700, pics.character);
    window = make(1024, 200, pics.window);
    glyphs = make(512, 512, pics.glyphs);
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
    float u0 = tex ? sx / tw : 0, v0 = tex ? sy / th : 0, u1 = tex ? sw / tw + u0 : 0, v1 = tex ? sh / th + v0 : 0;
    float l = x - 0.5f, t = y - 0.5f;
    Vertex v[4] = {{l, t, 0, 1, color, u0, v0}, {l + w, t, 0, 1, color, u1, v0},
                   {l + w, t + h, 0, 1, color, u1, v1}, {l, t + h, 0, 1, color, u0, v1}};
    device->SetTexture(0, tex);
    device->DrawTriangleFan(2, v);
  }

  void Typical() {
    Layer(0, 0, kW, kH, 0xFF000000, nullptr);
    Layer(0, 0, kW, kH, 0xFFFFFFFF, background);
    for (int i = 0; i < 3; ++i) Layer(float(40 + i * 320), 68, 400, 700, 0xFFFFFFFF, character);
    Layer(0, 568, 1024, 200, 0xC0FFFFFF, window);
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
      float f = float((i * 37) % 256) / 255.0f;
      float w = 64 * f, h = 48 * f, cx = float(i % 16 * 64 + 32), cy = float(i / 16 * 48 + 24);
      Layer(std::floor(cx - w / 2), std::floor(cy - h / 2), std::ceil(w), std::ceil(h), 0xFFFFFFFF, nullptr);
    }
    d.SetRenderState(RenderState::StencilEnable, 0u);
    Layer(0, 0, kW, kH, 0xFF000000, nullptr);
    Layer(0, 0, kW, kH, 0xFFFFFFFF, background);
    for (int i = 0; i < 3; ++i) Layer(float(40 + i * 320), 68, 400, 700, 0xFFFFFFFF, character);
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
    Layer(0, 568, 1024, 200, 0xC0FFFFFF, window);
    for (int i = 0; i < 300; ++i) {
      int cell = i % 441;
      Layer(float(40 + (i % 38) * 25), float(590 + (i / 38) * 22), 24, 24, 0xFFFFFFFF, glyphs,
            float(cell % 21 * 24), float(cell / 21 * 24), 24, 24);
    }
  }
};

// Argument: drawing threads, 0 for the machine's.
void BM_TypicalFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.device->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
    scene.device->BeginScene();
    scene.Typical();
    scene.device->EndScene();
  }
  state.counters["threads"] = scene.device->RasterThreads();
}
BENCHMARK(BM_TypicalFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeavyFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.device->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
    scene.device->BeginScene();
    scene.Heavy();
    scene.device->EndScene();
  }
  state.counters["threads"] = scene.device->RasterThreads();
}
BENCHMARK(BM_HeavyFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// ---- pixman, premultiplied, one thread ---------------------------------------

struct PixmanScene {
  std::vector<uint32_t> dstPixels, bgPx, chPx, winPx, glPx;
  pixman_image_t *dst, *bg, *ch, *win, *gl;
  static std::vector<uint32_t> Premultiply(const std::vector<uint32_t>& in) {
    std::vector<uint32_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      uint32_t p = in[i], a = p >> 24;
      auto m = [&](int s) { return (((p >> s) & 255) * a + 127) / 255 << s; };
      out[i] = a << 24 | m(16) | m(8) | m(0);
    }
    return out;
  }
  static pixman_image_t* Wrap(std::vector<uint32_t>& px, int w, int h) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px.data(), w * 4);
  }
  PixmanScene() {
    const Pictures& p = Pics();
    dstPixels.assign(kW * kH, 0);
    bgPx = Premultiply(p.background);
    chPx = Premultiply(p.character);
    winPx = Premultiply(p.window);
    glPx = Premultiply(p.glyphs);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstPixels.data(), kW * 4);
    bg = Wrap(bgPx, kW, kH);
    ch = Wrap(chPx, 400, 700);
    win = Wrap(winPx, 1024, 200);
    gl = Wrap(glPx, 512, 512);
  }
  ~PixmanScene() {
    for (pixman_image_t* i : {dst, bg, ch, win, gl}) pixman_image_unref(i);
  }
  void Typical() {
    pixman_color_t black = {0, 0, 0, 0xFFFF};
    pixman_box32_t all = {0, 0, kW, kH};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &black, 1, &all);
    pixman_image_composite32(PIXMAN_OP_OVER, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    for (int i = 0; i < 3; ++i) pixman_image_composite32(PIXMAN_OP_OVER, ch, nullptr, dst, 0, 0, 0, 0, 40 + i * 320, 68, 400, 700);
    pixman_color_t fade = {0, 0, 0, 0xC0C0};
    pixman_image_t* mask = pixman_image_create_solid_fill(&fade);
    pixman_image_composite32(PIXMAN_OP_OVER, win, mask, dst, 0, 0, 0, 0, 0, 568, 1024, 200);
    pixman_image_unref(mask);
    for (int i = 0; i < 300; ++i) {
      int cell = i % 441;
      pixman_image_composite32(PIXMAN_OP_OVER, gl, nullptr, dst, cell % 21 * 24, cell / 21 * 24, 0, 0,
                               40 + (i % 38) * 25, 590 + (i / 38) * 22, 24, 24);
    }
  }
  void Heavy() {
    // The masks as fills; the old scene clipped to what they leave open.
    pixman_region32_t open, tiles;
    pixman_region32_init_rect(&open, 0, 0, kW, kH);
    pixman_region32_init(&tiles);
    std::vector<pixman_box32_t> boxes;
    for (int i = 0; i < 256; ++i) {
      float f = float((i * 37) % 256) / 255.0f;
      float w = 64 * f, h = 48 * f, cx = float(i % 16 * 64 + 32), cy = float(i / 16 * 48 + 24);
      int x = int(std::floor(cx - w / 2)), y = int(std::floor(cy - h / 2));
      int bw = int(std::ceil(w)), bh = int(std::ceil(h));
      if (bw > 0 && bh > 0) boxes.push_back({x, y, x + bw, y + bh});
    }
    pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &white, int(boxes.size()), boxes.data());
    pixman_region32_init_rects(&tiles, boxes.data(), int(boxes.size()));
    pixman_region32_subtract(&open, &open, &tiles);
    Typical();  // base, background, characters (the glyphs again below)
    pixman_image_set_clip_region32(dst, &open);
    pixman_image_composite32(PIXMAN_OP_OVER, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_set_clip_region32(dst, nullptr);
    pixman_region32_fini(&open);
    pixman_region32_fini(&tiles);
    pixman_color_t third = {0, 0, 0, 0x4C4C};
    pixman_image_t* mask = pixman_image_create_solid_fill(&third);
    for (int k = 0; k < 3; ++k) {
      double a = 0.05 + 0.04 * k, z = 1.05 + 0.05 * k, c = std::cos(a) / z, s = std::sin(a) / z;
      // Destination to source: turn back by a, shrink by z, about the centre.
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      t.matrix[0][0] = pixman_double_to_fixed(c);
      t.matrix[0][1] = pixman_double_to_fixed(s);
      t.matrix[0][2] = pixman_double_to_fixed(512 - c * 512 - s * 384);
      t.matrix[1][0] = pixman_double_to_fixed(-s);
      t.matrix[1][1] = pixman_double_to_fixed(c);
      t.matrix[1][2] = pixman_double_to_fixed(384 + s * 512 - c * 384);
      pixman_image_set_transform(bg, &t);
      pixman_image_set_filter(bg, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      pixman_image_set_repeat(bg, PIXMAN_REPEAT_NORMAL);
      pixman_image_composite32(PIXMAN_OP_OVER, bg, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
      pixman_image_set_transform(bg, nullptr);
      pixman_image_set_filter(bg, PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_set_repeat(bg, PIXMAN_REPEAT_NONE);
    }
    pixman_image_unref(mask);
  }
};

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
