// The software rasteriser behind the device: a back buffer with an 8-bit
// stencil plane, a list of recorded clears and triangle fans, and the drawing
// of that list in horizontal bands on worker threads. Internal to the device.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GfxTexture.h"
#include "platform/GfxTypes.h"

namespace plat::gfx::detail {

// The pixel pipeline's settings for one draw.
struct PixelState {
  bool alphaTest = false;
  Compare alphaFunc = Compare::Always;
  uint8_t alphaRef = 0;
  bool stencil = false;
  Compare stencilFunc = Compare::Always;
  uint8_t stencilRef = 0;
  uint8_t stencilMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  StencilOp stencilFail = StencilOp::Keep;
  StencilOp stencilPass = StencilOp::Keep;
  bool blend = false;  // source alpha / inverse source alpha
  bool linear = false;  // bilinear filtering (else nearest texel)
  bool modulateColor = true;  // colour: texture x diffuse (else texture)
  bool modulateAlpha = true;  // alpha: texture x diffuse (else texture)
  Cull cull = Cull::None;
  bool operator==(const PixelState&) const = default;
};

// A convex polygon to fill with one flat colour and one texture mapping.
struct Prim {
  int32_t firstEdge = 0;
  int32_t edgeCount = 0;
  int32_t y0 = 0, y1 = 0;  // rows covered, inclusive, inside the target
  int32_t x0 = 0, x1 = 0;  // columns that may be covered, inclusive
  uint32_t color = 0;      // diffuse after the stage operations
  // Texel coordinates (u x width - 0.5, v x height - 0.5) as planes in x, y.
  double pu = 0, qu = 0, ru = 0;
  double pv = 0, qv = 0, rv = 0;
  void SetPlanes(const double plane[6]) {
    pu = plane[0], qu = plane[1], ru = plane[2];
    pv = plane[3], qv = plane[4], rv = plane[5];
  }
  // Every edge horizontal or vertical: rows rowLo..rowHi each cover columns
  // colLo..colHi, and no row needs its edges walked.
  bool rect = false;
  int32_t rowLo = 0, rowHi = -1, colLo = 0, colHi = -1;
  // Textured: texel steps per pixel (32.32); unitMap when the texel position
  // is exactly (x, y) + (u00, v00), sampling offset included.
  int64_t du = 0, dv = 0;
  bool unitMap = false;
  int64_t u00 = 0, v00 = 0;
};

struct Edge {
  int64_t a = 0, b = 0, c = 0;  // inside where a x + b y + c >= bias (x, y in 1/256 pixels)
  int64_t bias = 0;             // 0 on top and left edges, 1 elsewhere
  int64_t column = 0;           // vertical edges: the first (a > 0) or last (a < 0) column inside
};

struct Command {
  enum Kind : uint8_t { kClear, kDraw } kind = kDraw;
  uint32_t clearFlags = 0;
  uint32_t clearColor = 0;
  uint8_t clearStencil = 0;
  PixelState state;
  const TexturePixels* texture = nullptr;  // kept alive by `textures`
  int32_t firstPrim = 0;
  int32_t primCount = 0;
  bool mayCover = false;  // could paint whole rows opaquely (see CoversBand)
  int32_t y0 = 0, y1 = -1;  // rows its primitives cover
};

// The blend spans of the pixel pipeline, for tests: texels over the target
// by their own alpha, and (texel alpha ignored) by one alpha.
// wide: the AVX2 span where the processor has one (HaveWideSpans).
bool HaveWideSpans();
// Tests: false draws with the SSE2 spans and samplers alone.
void AllowWidePaths(bool allow);
// Tests: false records axis-aligned rectangles as any other polygon.
void AllowRectPath(bool allow);
void BlendTexelsOver(uint32_t* dst, const uint32_t* src, int n, bool wide);
// Texels x diffuse, alpha test (alpha > 0) and blending as a layer draws them.
void ShadeTexelsForTest(uint32_t* dst, const uint32_t* src, int n, uint32_t diffuse, bool alphaTest, bool blend,
                        bool wide);
void BlendTexelsWithAlpha(uint32_t* dst, const uint32_t* src, int n, uint32_t alpha);

class Rasterizer {
 public:
  Rasterizer();
  ~Rasterizer();

  // Sizes the target; every pixel black (0xFF000000), every stencil value 0.
  // Drops pending work.
  bool Resize(uint32_t width, uint32_t height);
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Finished pixels: call Flush first.
  uint32_t* Color() { return color_.data(); }
  const uint32_t* Color() const { return color_.data(); }

  // Threads that draw a flush, the caller included; 0 picks the machine's.
  void SetThreads(int threads);
  int Threads() const { return threads_; }

  // Clears go into the list like draws; a clear of the colour and stencil
  // replaces the clears just before it.
  void RecordClear(uint32_t flags, uint32_t color, uint8_t stencil);
  // Records a fan of triangleCount triangles (triangleCount + 2 vertices).
  // InvalidCall for a non-finite coordinate; culled and transparent draws
  // record nothing.
  Result RecordFan(const Vertex* v, uint32_t triangleCount, const PixelState& state,
                   std::shared_ptr<const TexturePixels> texture);
  // Draws everything recorded, then forgets it.
  void Flush();
  // Forgets what was recorded without drawing it.
  void Discard();
  // Marks the start of a scene; DiscardScene forgets what came after. Wakes
  // the threads the last flush used, ready for the scene's flush.
  void MarkScene();
  void DiscardScene();

 private:
  void AddPolygon(const double* xs, const double* ys, int n, uint32_t color, const double plane[6]);
  // An axis-aligned rectangle between corners (xa, ya) and (xb, yb), inside
  // the guard band.
  void AddRect(double xa, double ya, double xb, double yb, uint32_t color, const double plane[6]);
  void DrawBand(int band);
  // Sets the stencil of a band's rows to one value.
  void ClearBandStencil(int band, int rowBegin, int rowEnd, uint8_t value);
  // Whether a command paints every pixel of rows rowBegin..rowEnd opaquely,
  // whatever was there before.
  bool CoversBand(const Command& c, int rowBegin, int rowEnd) const;

  uint32_t width_ = 0, height_ = 0;
  std::vector<uint32_t> color_;
  std::vector<uint8_t> stencil_;
  // Per band: the value every stencil byte of the band holds, or -1.
  std::vector<int16_t> bandStencil_;
  int threads_ = 1;
  int lastFlushThreads_ = 1;  // threads the last flush drew on

  std::vector<Command> commands_;
  std::vector<Prim> prims_;
  std::vector<Edge> edges_;
  std::vector<std::shared_ptr<const TexturePixels>> textures_;
  size_t sceneStart_ = 0;
  // Per flush: band b draws commands binCommands_[binStart_[b] .. binStart_[b + 1]).
  std::vector<int32_t> binStart_, binFill_, binCommands_;
  // Per flush on several threads: the bands' estimated work, and the order
  // they are taken in.
  std::vector<int64_t> bandWork_;
  std::vector<int32_t> bandOrder_;
};

}  // namespace plat::gfx::detail
