// The graphics device: a software rasteriser with the conventions of the
// fixed-function pipeline the game was drawn with.
//
// - Pixel centres lie at integer coordinates; triangles cover the centres
//   inside them with a top-left fill rule. Texel k of a side of n texels is
//   centred at (k + 0.5) / n, so a quad whose corners sit half a pixel up and
//   left of integer positions copies its texels one to one.
// - Textures wrap on both axes (true modulo for any size) and are sampled from
//   their only level, nearest or bilinear.
// - Vertices are taken as pre-transformed with 1/w = 1 (attributes are
//   interpolated linearly in screen space). Flat shading: each fan triangle
//   takes the colour of its second vertex.
// - Pixel pipeline: colour and alpha = texture x diffuse (a missing texture is
//   white, textures without alpha read 255); then the alpha test
//   (a rejected pixel writes neither colour nor stencil), the stencil test with
//   its operations, and straight-alpha blending into the X8R8G8B8 back buffer.
//   Depth is not kept: every draw passes the depth test. The unused top byte
//   of back-buffer pixels reads 0xFF.
// - Draws are recorded between BeginScene and EndScene and drawn at EndScene
//   (or Present, or a back-buffer lock) in horizontal bands, on helper
//   threads when one thread would take longer than the draw budget; the
//   result does not depend on the number of threads.
// - A flush draws again only the bands whose draws differ from the last
//   flush's (or whose pixels depend on what was there before), and Present
//   tells the target which rows changed: a scene that draws what the last
//   one drew costs little and changes nothing on the target.
// - The back buffer keeps its picture after Present.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/GfxPresent.h"
#include "platform/GfxTexture.h"
#include "platform/GfxTypes.h"

namespace plat::gfx {

namespace detail {
class Rasterizer;
}

class Device;

// The display adapter: its mode, the formats it offers, device creation.
// Only the reference (software) device exists; hardware requests fail with
// NotAvailable. Format support is the adapter's and is answered alike for
// both device types.
class Adapter {
 public:
  // The desktop's mode; 1920x1080 X8R8G8B8 when headless or without display.
  Result GetDisplayMode(DisplayMode* out) const;
  // Ok for X8R8G8B8 adapters with: X8R8G8B8 render targets, A8R8G8B8 and
  // X8R8G8B8 textures, D24S8 depth-stencil surfaces.
  Result CheckDeviceFormat(DeviceType type, Format adapterFormat, Usage usage, ResourceType resource,
                           Format format) const;
  // Ok for the reference device with X8R8G8B8 and D24S8.
  Result CheckDepthStencilMatch(DeviceType type, Format adapterFormat, Format renderTarget,
                                Format depthStencil) const;
  Result CreateDevice(DeviceType type, uint32_t createFlags, const PresentParams& params,
                      std::unique_ptr<Device>* out) const;
};

class Device {
 public:
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // --- lifecycle ---
  // Ok, DeviceLost, or DeviceNotReset (lost, and Reset may now succeed).
  // Callable from any thread.
  Result TestCooperativeLevel() const;
  // New present parameters: the back buffer and stencil are re-made (black,
  // 0), recorded work is dropped, every state returns to its default, the
  // texture is unbound and a begun scene ends. DeviceLost while the device
  // cannot be reset yet; a refused parameter set leaves the device lost
  // (DeviceNotReset) until a good Reset.
  Result Reset(const PresentParams& params);
  const PresentParams& GetPresentParams() const { return params_; }

  // A repeated BeginScene answers InvalidCall and leaves the scene begun; an
  // EndScene without a scene answers InvalidCall. EndScene draws the scene.
  Result BeginScene();
  Result EndScene();
  // Draws what is pending and shows the back buffer on the target.
  // DeviceLost while lost.
  Result Present();

  // Clears the whole target: kClearTarget (colour), kClearZBuffer (nothing is
  // kept), kClearStencil (low 8 bits of `stencil`). Depth and stencil need
  // the automatic depth-stencil buffer.
  Result Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);

  // --- states ---
  Result SetRenderState(RenderState state, uint32_t value);
  template <typename E>
    requires std::is_enum_v<E>
  Result SetRenderState(RenderState state, E value) {
    return SetRenderState(state, static_cast<uint32_t>(value));
  }
  uint32_t GetRenderState(RenderState state) const;
  // Stage 0 only.
  Result SetTextureStageState(uint32_t stage, TextureStageState state, TextureOp op);
  TextureOp GetTextureStageState(uint32_t stage, TextureStageState state) const;
  // Sampler 0 only.
  Result SetSamplerState(uint32_t sampler, SamplerState state, Filter filter);
  Filter GetSamplerState(uint32_t sampler, SamplerState state) const;
  // Stage 0 only; the device holds a reference to the bound texture.
  Result SetTexture(uint32_t stage, Texture* texture);
  Texture* GetTexture(uint32_t stage) const;
  // Stored only: the vertices are pre-transformed.
  Result SetTransform(TransformKind kind, const Matrix& m);
  Result GetTransform(TransformKind kind, Matrix* out) const;

  // --- drawing ---
  // A triangle fan of triangleCount triangles from triangleCount + 2
  // vertices in memory, any shape and either winding (subject to the cull
  // mode). Only inside a scene. InvalidCall for a non-finite coordinate or an
  // unsupported blend; nothing is drawn while the device is lost.
  Result DrawTriangleFan(uint32_t triangleCount, const Vertex* vertices);

  // --- back buffer ---
  uint32_t BackBufferWidth() const;
  uint32_t BackBufferHeight() const;
  // The finished picture, pitch = width x 4; needs lockableBackBuffer.
  Result LockBackBuffer(LockedRect* out, uint32_t flags = 0);
  Result UnlockBackBuffer();
  // The back buffer as an RGB PNG (game path).
  Result SaveBackBufferToPng(const char* gamePath);

  // --- textures ---
  // Every pixel 0.
  Result CreateTexture(uint32_t width, uint32_t height, Format format, Texture** out);
  // A picture file (game path) or its bytes in memory, at the picture's own
  // size, as A8R8G8B8.
  Result CreateTextureFromFile(const char* gamePath, Texture** out);
  Result CreateTextureFromMemory(const void* data, size_t size, Texture** out);

  // --- tests and tools ---
  // Threads that may draw, the caller included; 0 picks the machine's.
  void SetRasterThreads(int threads);
  int RasterThreads() const;
  // Helper threads join a flush only when one thread is estimated to take
  // longer than this (kDefaultDrawBudgetUs); 0 shares out every flush.
  static constexpr uint32_t kDefaultDrawBudgetUs = 4000;
  void SetDrawBudgetUs(uint32_t microseconds);
  // False: every flush draws every band (the pixels are the same).
  void SetFrameReuse(bool reuse);
  // The device becomes lost (as when the display is taken away).
  void InjectDeviceLost();
  // A lost device may now be reset.
  void InjectDeviceResettable();

 private:
  friend class Adapter;
  Device();
  Result Apply(const PresentParams& params);
  void ResetStates();

  enum class State : int { Operational, Lost, NotReset };
  std::atomic<State> state_{State::Operational};
  PresentParams params_;
  std::unique_ptr<detail::Rasterizer> raster_;
  uint32_t renderStates_[static_cast<int>(RenderState::Count)] = {};
  TextureOp stageStates_[static_cast<int>(TextureStageState::Count)] = {};
  Filter samplerStates_[static_cast<int>(SamplerState::Count)] = {};
  Matrix transforms_[static_cast<int>(TransformKind::Count)];
  Texture* texture_ = nullptr;
  std::vector<RowRange> changedRows_;
  bool inScene_ = false;
  bool backBufferLocked_ = false;
};

// A texture as a PNG (game path): RGBA for A8R8G8B8, RGB for X8R8G8B8.
Result SaveTextureToPng(Texture* texture, const char* gamePath);

}  // namespace plat::gfx
