// Helpers of the graphics tests: a headless device in the game's fixed
// configuration, textures from pixel lists, and quads placed the way the
// layer table places them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GfxDevice.h"
#include "platform/GfxWindowPresenter.h"

namespace gfxtest {

using namespace plat::gfx;

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t ChannelA(uint32_t c) { return c >> 24; }
inline uint32_t ChannelR(uint32_t c) { return (c >> 16) & 255; }
inline uint32_t ChannelG(uint32_t c) { return (c >> 8) & 255; }
inline uint32_t ChannelB(uint32_t c) { return c & 255; }

// Releases a texture at the end of a scope.
struct TexRef {
  Texture* t = nullptr;
  TexRef() = default;
  explicit TexRef(Texture* tex) : t(tex) {}
  ~TexRef() {
    if (t) t->Release();
  }
  TexRef(const TexRef&) = delete;
  TexRef& operator=(const TexRef&) = delete;
  Texture* get() const { return t; }
  Texture* operator->() const { return t; }
};

inline PresentParams GameParams(uint32_t width, uint32_t height, PresentTarget* target) {
  PresentParams p;
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = Format::X8R8G8B8;
  p.backBufferCount = 1;
  p.windowed = true;
  p.autoDepthStencil = true;
  p.depthStencilFormat = Format::D24S8;
  p.lockableBackBuffer = true;
  p.target = target;
  return p;
}

// The game's fixed rendering configuration.
inline void SetGameStates(Device& d) {
  d.SetRenderState(RenderState::AlphaTestEnable, 1u);
  d.SetRenderState(RenderState::AlphaFunc, Compare::Greater);
  d.SetRenderState(RenderState::AlphaRef, 0u);
  d.SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
  d.SetRenderState(RenderState::Lighting, 0u);
  d.SetRenderState(RenderState::ZEnable, 1u);
  d.SetRenderState(RenderState::StencilEnable, 1u);
  d.SetRenderState(RenderState::CullMode, Cull::None);
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
  d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  d.SetSamplerState(0, SamplerState::MagFilter, Filter::Linear);
  d.SetSamplerState(0, SamplerState::MinFilter, Filter::Linear);
  d.SetSamplerState(0, SamplerState::MipFilter, Filter::Linear);
  // Outside the stencil bands the layer drawing switches the stencil off.
  d.SetRenderState(RenderState::StencilEnable, 0u);
}

inline std::unique_ptr<Device> MakeDevice(uint32_t width, uint32_t height, PresentTarget* target = nullptr) {
  Adapter adapter;
  std::unique_ptr<Device> d;
  Result r = adapter.CreateDevice(DeviceType::Reference, kCreateSoftwareVertexProcessing | kCreateMultithreaded,
                                  GameParams(width, height, target), &d);
  EXPECT_EQ(r, Result::Ok);
  if (d) SetGameStates(*d);
  return d;
}

inline Texture* MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels,
                            Format format = Format::A8R8G8B8) {
  std::vector<uint32_t> copy = pixels;
  Texture* t = nullptr;
  EXPECT_EQ(Texture::Adopt(w, h, format, std::move(copy), &t), Result::Ok);
  return t;
}

// A quad as the layer table builds it: corners half a pixel up and left of
// (x, y), size w x h, texture coordinates u0..u1, v0..v1, one colour.
struct Quad {
  Vertex v[4];
};
inline Quad LayerQuad(float x, float y, float w, float h, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
                      float v1 = 1) {
  float l = x - 0.5f, t = y - 0.5f;
  Quad q;
  q.v[0] = {l, t, 0, 1, color, u0, v0};
  q.v[1] = {l + w, t, 0, 1, color, u1, v0};
  q.v[2] = {l + w, t + h, 0, 1, color, u1, v1};
  q.v[3] = {l, t + h, 0, 1, color, u0, v1};
  return q;
}

inline void Draw(Device& d, const Quad& q, Texture* tex) {
  d.SetTexture(0, tex);
  EXPECT_EQ(d.DrawTriangleFan(2, q.v), Result::Ok);
}

// Pixel of the finished back buffer.
inline uint32_t PixelAt(Device& d, uint32_t x, uint32_t y) {
  LockedRect r;
  if (d.LockBackBuffer(&r, kLockReadOnly) != Result::Ok) return 0;
  uint32_t p = static_cast<const uint32_t*>(r.bits)[static_cast<size_t>(y) * (r.pitch / 4) + x];
  d.UnlockBackBuffer();
  return p;
}

inline std::vector<uint32_t> BackBuffer(Device& d) {
  LockedRect r;
  std::vector<uint32_t> out;
  if (d.LockBackBuffer(&r, kLockReadOnly) != Result::Ok) return out;
  const auto* p = static_cast<const uint32_t*>(r.bits);
  out.assign(p, p + static_cast<size_t>(d.BackBufferWidth()) * d.BackBufferHeight());
  d.UnlockBackBuffer();
  return out;
}

// The pixels of a window's view (ww x wh, X8R8G8B8) that differ from the
// picture (width x height) at the largest size that fits, centred, by
// nearest pixels, black around it.
inline int WrongScaledPixels(const std::vector<uint32_t>& shown, int ww, int wh, const std::vector<uint32_t>& picture,
                             uint32_t width, uint32_t height) {
  const Placement place = Letterbox(ww, wh, width, height);
  int wrong = 0;
  for (int y = 0; y < wh; ++y)
    for (int x = 0; x < ww; ++x) {
      const bool inside = x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
      const uint32_t want =
          inside ? picture[size_t((y - place.y) * int64_t(height) / place.height) * width +
                           size_t((x - place.x) * int64_t(width) / place.width)] | 0xFF000000u
                 : 0xFF000000u;
      wrong += (shown[size_t(y) * ww + x] | 0xFF000000u) != want;
    }
  return wrong;
}

// A full-target fill of one colour (the black base layer).
inline void Base(Device& d, uint32_t color) {
  Draw(d, LayerQuad(0, 0, float(d.BackBufferWidth()), float(d.BackBufferHeight()), color | 0xFF000000u), nullptr);
}

}  // namespace gfxtest
