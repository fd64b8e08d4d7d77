// The software rasteriser behind the device: a back buffer with an 8-bit
// stencil plane, a list of recorded clears and triangle fans, and the drawing
// of that list in horizontal bands. Internal to the device.
//
// A flush draws only the bands whose list of commands differs from the one
// they drew at the last flush, or whose pixels depend on what was there
// before (no opaque cover, or a stencil used before it is cleared): the
// pixels are always those of drawing every band. Commands are recorded from
// their inputs (vertices, states, texture versions); an input seen at the
// last flush takes that command over instead of being worked out again. A
// flush whose estimated time on one thread would not fit the draw budget is
// shared out among helper threads.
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
  const TexturePixels* texture = nullptr;  // kept alive by the frame's textures
  int32_t firstPrim = 0;
  int32_t primCount = 0;
  bool mayCover = false;    // could paint whole rows opaquely (see CoversBand)
  bool mayReplace = false;  // could paint pixels opaquely whatever was there
  int32_t x0 = 0, x1 = -1;  // columns its primitives may cover
  int32_t y0 = 0, y1 = -1;  // rows its primitives cover
  // Where its parts start in the frame's lists (its primitives start at
  // firstPrim), and how many key words it has.
  int32_t firstEdge = 0, firstKey = 0, firstTexture = 0, keyLength = 0;
  int32_t last = -1;  // the command of the last flush it repeats, or -1
};

// The commands of one flush with what they are made of: primitives, edges,
// the textures they draw, and the inputs they were recorded from (keys).
struct Frame {
  std::vector<Command> commands;
  std::vector<Prim> prims;
  std::vector<Edge> edges;
  std::vector<std::shared_ptr<const TexturePixels>> textures;
  std::vector<uint32_t> keys;
  void Clear();
  // Drops commands from `count` on, with what only they use.
  void Truncate(size_t count);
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

  // Threads that may draw a flush, the caller included; 0 picks the machine's.
  void SetThreads(int threads);
  int Threads() const { return threads_; }
  // Helpers join a flush only when it is estimated to take longer than this
  // on one thread; 0: every flush is shared out.
  void SetBudgetUs(uint32_t microseconds) { budgetNs_ = int64_t(microseconds) * 1000; }
  // Tests: false draws every band of every flush.
  void SetReuse(bool reuse) { reuse_ = reuse; }
  // The rows drawn since the last call, as runs of whole bands in order.
  void TakeChangedRows(std::vector<RowRange>* rows);
  // The pixels were written from outside: every band is drawn next time.
  void Invalidate();

  // Clears go into the list like draws; a clear of the colour and stencil
  // replaces the clears just before it.
  void RecordClear(uint32_t flags, uint32_t color, uint8_t stencil);
  // Records a fan of triangleCount triangles (triangleCount + 2 vertices)
  // with the texture's current picture. InvalidCall for a non-finite
  // coordinate; culled and transparent draws record nothing.
  Result RecordFan(const Vertex* v, uint32_t triangleCount, const PixelState& state, const Texture* texture);
  // Draws what was recorded (where it changes the pixels) and keeps it as
  // the last flush.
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
  // Columns x0..x1 of rows y0..y1.
  struct Clip {
    int32_t x0, x1, y0, y1;
  };
  // Sets the stencil of a part of a band to one value.
  void ClearBandStencil(int band, const Clip& clip, uint8_t value);
  // Whether a command paints every pixel of rows rowBegin..rowEnd opaquely,
  // whatever was there before.
  bool CoversBand(const Command& c, int rowBegin, int rowEnd) const;
  // Calls f(lo, hi) for each primitive of the command that paints columns
  // lo..hi of rows rowBegin..rowEnd opaquely, whatever was there before.
  template <typename F>
  void ForEachReplacedSpan(const Command& c, int rowBegin, int rowEnd, F f) const;
  // Whether drawing the band's commands gives the same pixels and stencil
  // whatever the band held before.
  bool BandStandsAlone(int band);
  // The key of the command being recorded is in key_: true when a command of
  // the last flush had it and has been taken over.
  bool Repeat();
  bool KeyMatches(size_t lastIndex) const;
  // Command j of the last flush, copied into the recording.
  bool TakeOver(size_t j);
  // The recording so far repeats the last flush's first commands: they are
  // copied as they are, and what follows is recorded after them.
  void Diverge();
  size_t Recorded() const;
  // The sizes of a frame's lists: of the last flush's before its command
  // `count`, and of the recording so far (diverged or not).
  struct Sizes {
    int32_t prims, edges, keys, textures;
  };
  Sizes SizesAt(size_t count) const;
  Sizes SizesSoFar() const;
  void StoreKey(Command* c);
  void EndRecording();
  // Bins the last flush's commands by band.
  void Bin();
  // Whether any of the band's commands differ from those it drew at the
  // last flush, and the part of the band they paint.
  bool ChangedPart(int band, Clip* part) const;
  // Draws the bands to draw, with helpers when they are worth it.
  void DrawBands();

  uint32_t width_ = 0, height_ = 0;
  std::vector<uint32_t> color_;
  std::vector<uint8_t> stencil_;
  // Per band: the value every stencil byte of the band holds, or -1.
  std::vector<int16_t> bandStencil_;
  int threads_ = 1;
  int lastFlushThreads_ = 1;  // threads the last flush drew on
  int64_t budgetNs_ = 0;
  double nsPerWork_ = 0.2;  // measured on flushes drawn by one thread
  bool reuse_ = true;

  // The last flush (what the pixels show), and the recording since: while
  // `following_`, the last flush's first `repeated_` commands, else
  // `recording_`.
  Frame last_, recording_;
  bool following_ = true;
  size_t repeated_ = 0;
  size_t lookFrom_ = 0;  // where in the last flush the next repeat is looked for
  std::vector<uint32_t> key_;
  size_t sceneStart_ = 0;
  // Per band, the commands of last_ that touch it, in order: band b draws
  // bins_[binStart_[b] .. binStart_[b + 1]); the same of the flush before.
  std::vector<int32_t> binStart_, bins_, binFill_;
  std::vector<int32_t> lastBinStart_, lastBins_;
  // Per band: its pixels are what its commands of the last flush draw from
  // anything (repeating them changes nothing); drawn since TakeChangedRows.
  std::vector<uint8_t> standsAlone_, changed_;
  // Per command of the flush before: a command of the last one repeats it.
  std::vector<uint8_t> repeatedLast_;
  // Per flush: the bands to draw and the part of each, their estimated
  // work, and the order the threads take them in.
  std::vector<int32_t> drawBands_;
  std::vector<Clip> bandClip_;
  std::vector<int64_t> bandWork_;
  std::vector<int32_t> bandOrder_;
  std::vector<std::pair<int64_t, int64_t>> spans_;
};

}  // namespace plat::gfx::detail
