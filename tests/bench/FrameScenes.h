// The pictures of the benchmark frames, and pixman's OVER composite of the
// same frames as the yardstick.
//
//   typical: black base, background, three characters with alpha, a message
//            window at partial alpha, 300 glyphs of 24x24
//   heavy:   the same plus a mask transition: 256 stencil mask quads, the old
//            background drawn where they leave room, three scaled and rotated
//            copies of the background at alpha 0.3
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#ifdef MORVELIN_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace benchframes {

constexpr int kW = 1024, kH = 768;

struct Pictures {
  uint32_t bgW = kW, bgH = kH;
  std::vector<uint32_t> background, character, window, glyphs;
  // transparent: every texel of every picture takes a random alpha 0..255,
  // so no run is skipped as clear or copied as opaque.
  explicit Pictures(bool transparent) {
    Draw();
    if (!transparent) return;
    uint32_t seed = 12345;
    for (std::vector<uint32_t>* pic : {&background, &character, &window, &glyphs})
      for (uint32_t& t : *pic) {
        seed = seed * 1664525u + 1013904223u;
        t = (t & 0x00FFFFFFu) | (seed >> 24) << 24;
      }
  }

 private:
  void Draw() {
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

inline const Pictures& Pics(bool transparent = false) {
  static Pictures opaque(false), clear(true);
  return transparent ? clear : opaque;
}

// The mask tiles of the heavy frame: a 16 x 16 grid, each grown to a
// different size.
struct MaskTile {
  float x, y, w, h;
};
inline MaskTile HeavyMask(int i) {
  float f = float((i * 37) % 256) / 255.0f;
  float w = 64 * f, h = 48 * f, cx = float(i % 16 * 64 + 32), cy = float(i / 16 * 48 + 24);
  return {std::floor(cx - w / 2), std::floor(cy - h / 2), std::ceil(w), std::ceil(h)};
}

#ifdef MORVELIN_HAVE_PIXMAN

// Premultiplied, one thread.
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
  explicit PixmanScene(bool transparent = false) {
    const Pictures& p = Pics(transparent);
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
    Glyphs();
  }
  void Glyphs() {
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
      const MaskTile m = HeavyMask(i);
      const int x = int(m.x), y = int(m.y), bw = int(m.w), bh = int(m.h);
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

#endif

// Times our frame and, between iterations (untimed), another way of making
// it (by default pixman's composite of the same layers on one thread);
// "vs_<name>" is ours over theirs.
template <typename Ours, typename Theirs>
void FrameAgainstPixman(benchmark::State& state, Ours ours, Theirs theirs, const std::string& name = "pixman") {
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0, theirsSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    oursSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    t0 = Clock::now();
    theirs();
    theirsSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    state.ResumeTiming();
  }
  if (theirsSeconds > 0) {
    state.counters[name + "_ms"] = theirsSeconds * 1e3 / double(state.iterations());
    state.counters["vs_" + name] = oursSeconds / theirsSeconds;
  }
}

#ifdef MORVELIN_HAVE_PIXMAN
struct Yardstick {
  PixmanScene scene;
  explicit Yardstick(bool transparent) : scene(transparent) {}
  void Typical() { scene.Typical(); }
  void Heavy() { scene.Heavy(); }
  void Glyphs() { scene.Glyphs(); }
};
#else
struct Yardstick {
  explicit Yardstick(bool) {}
  void Typical() {}
  void Heavy() {}
  void Glyphs() {}
};
#endif

}  // namespace benchframes
