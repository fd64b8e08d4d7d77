// Layers of the layer table showing a texture, textures of the texture cache
// made from pixels, and two sample skies: what the picture tools draw with,
// and what the graphics tests build their layers and textures on.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"

namespace tools {

// A visible, opaque white layer of w x h showing the whole of a w x h texture
// (none: drawn in its colour), zoom now 1.
inline MOLayer Layer(int id, int32_t group, float x, float y, uint32_t w, uint32_t h, MOTextureHandle texture) {
  MOLayer l;
  l.id = id;
  l.group = group;
  l.visible = 1;
  l.x = x;
  l.y = y;
  l.width = l.sourceWidth = w;
  l.height = l.sourceHeight = h;
  l.alpha = 1;
  l.zoomNow = 1;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255;
  l.texture = texture;
  return l;
}

inline void Submit(MOLayer l) { g_layerControl.SetLayer(&l); }

// The opaque black base layer under a w x h frame.
inline MOLayer BlackBase(uint32_t w, uint32_t h) {
  MOLayer l = Layer(kLayerBlackBase, kGroupBase, 0, 0, w, h, {});
  l.color[0] = l.color[1] = l.color[2] = 0;
  return l;
}

// w x h A8R8G8B8 pixels, rows of w, from a function of (x, y).
inline std::vector<uint32_t> Pixels(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = texel(x, y);
  return px;
}

// A texture of the cache holding w x h pixels; none when the cache or the
// size refuses it.
inline MOTextureHandle MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels) {
  const MOTextureHandle handle = g_textureControl.CreateBlankTexture(nullptr, w, h);
  plat::gfx::Texture* texture = g_textureControl.GetTexture(handle);
  plat::gfx::LockedRect locked;
  if (!texture || texture->Lock(&locked) != plat::gfx::Result::Ok) {
    g_textureControl.Release(handle);
    return {};
  }
  std::memcpy(locked.bits, pixels.data(), pixels.size() * 4);
  texture->Unlock();
  return handle;
}

inline uint32_t Rgb(double r, double g, double b) {
  auto c = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A dusk sky over hills, and a blue morning with a grid of windows (1024 x 768).
inline uint32_t OldSky(uint32_t x, uint32_t y) {
  const double hill = 520 + 60 * std::sin(x / 90.0) + 25 * std::sin(x / 23.0);
  if (y > hill) return Rgb(40 + y / 20.0, 60 + (x % 64) / 4.0, 30);
  return Rgb(250 - y / 4.0, 120 + y / 6.0, 90 + y / 3.0);
}
inline uint32_t NewSky(uint32_t x, uint32_t y) {
  if (y > 430 && (x / 40) % 3 != 0) {
    const bool window = (x % 40) > 8 && (x % 40) < 30 && (y % 50) > 10 && (y % 50) < 35;
    return window ? Rgb(250, 230, 150) : Rgb(70, 80, 100 + (x / 40) % 3 * 20);
  }
  return Rgb(120 + y / 5.0, 170 + y / 6.0, 250);
}

}  // namespace tools
