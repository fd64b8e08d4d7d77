#include "platform/GfxRaster.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/GfxWorkers.h"

namespace plat::gfx::detail {

namespace {

constexpr int kBandRows = 16;
constexpr int kChunk = 256;             // pixels shaded per pass
constexpr int64_t kPixelsPerThread = 65536;
// Flushes with less work than this are not timed: too short to measure well.
constexpr int64_t kMeasuredWork = 200000;
constexpr double kGuard = 1048576.0;    // coordinates beyond this are clipped first
constexpr double kClipBox = 65536.0;    // the box they are clipped to
constexpr double kFixed = 4294967296.0; // 2^32: texel coordinates are 32.32

bool CompareOk(Compare f, uint32_t a, uint32_t b) {
  switch (f) {
    case Compare::Never: return false;
    case Compare::Less: return a < b;
    case Compare::Equal: return a == b;
    case Compare::LessEqual: return a <= b;
    case Compare::Greater: return a > b;
    case Compare::NotEqual: return a != b;
    case Compare::GreaterEqual: return a >= b;
    case Compare::Always: return true;
  }
  return true;
}

// floor(n / d) for d > 0 and |n| < 2^60: a double quotient, then corrected
// to the exact one (an integer division costs several times as much).
inline int64_t FloorDiv(int64_t n, int64_t d) {
  // Truncated, not floored: the corrections below make it exact either way.
  int64_t q = static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(d));
  while (q * d > n) --q;
  while ((q + 1) * d <= n) ++q;
  return q;
}
inline int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }
// The same for pixels of 1/256 units: shifts.
inline int64_t FloorDiv256(int64_t n) { return n >> 8; }
inline int64_t CeilDiv256(int64_t n) { return -((-n) >> 8); }

// std::nearbyint in the default rounding mode, without a library call.
inline double NearestInt(double x) {
  if (!(std::fabs(x) < 0x1p51)) return x;
  return std::copysign((x + 0x1.8p52) - 0x1.8p52, x);
}

// Nearest integer (halves up) of |x| < 2^52.
inline int64_t RoundToInt(double x) {
  x += 0.5;
  int64_t i = static_cast<int64_t>(x);
  return i - (static_cast<double>(i) > x);
}

// A texel coordinate reduced into [0, size) as 32.32 fixed point.
inline int64_t WrapFixed(double t, uint32_t size) {
  const int64_t full = static_cast<int64_t>(size) << 32;
  const double s = size;
  int64_t f;
  if (t >= -s && t < 2 * s) {
    f = RoundToInt(t * kFixed);
    if (f < 0) f += full;
    else if (f >= full) f -= full;
    if (f >= full) f -= full;  // t rounded up to exactly 2 x size
    return f;
  }
  f = RoundToInt(std::fmod(t, s) * kFixed) % full;
  if (f < 0) f += full;
  return f;
}
// A step reduced into (-size, size) as 32.32 fixed point.
int64_t StepFixed(double d, uint32_t size) {
  const double r = std::fabs(d) < size ? d : std::fmod(d, static_cast<double>(size));
  const int64_t full = static_cast<int64_t>(size) << 32;
  const int64_t f = RoundToInt(r * kFixed);
  return f > -full && f < full ? f : f % full;
}

// ---- pixel arithmetic ------------------------------------------------------

// (x + 128) in 16-bit lanes -> x / 255 rounded, exact for x <= 255 * 255.
inline __m128i Div255(__m128i t) { return _mm_mulhi_epu16(t, _mm_set1_epi16(257)); }
inline __m128i Mul255(__m128i a, __m128i b) {
  return Div255(_mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128)));
}
// (s x a + d x (255 - a)) / 255 rounded. Two multiplies measure faster than
// the one of d x 255 + (s - d) x a, whose chain is longer.
inline __m128i Lerp255(__m128i s, __m128i d, __m128i a) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
  return Div255(_mm_add_epi16(t, _mm_set1_epi16(128)));
}

// A comparison as the outcomes it accepts: less, equal, greater.
struct CompareMasks {
  __m128i lt, eq, gt;
};
CompareMasks MasksOf(Compare f) {
  bool lt = false, eq = false, gt = false;
  switch (f) {
    case Compare::Never: break;
    case Compare::Less: lt = true; break;
    case Compare::Equal: eq = true; break;
    case Compare::LessEqual: lt = eq = true; break;
    case Compare::Greater: gt = true; break;
    case Compare::NotEqual: lt = gt = true; break;
    case Compare::GreaterEqual: gt = eq = true; break;
    case Compare::Always: lt = eq = gt = true; break;
  }
  return {_mm_set1_epi32(lt ? -1 : 0), _mm_set1_epi32(eq ? -1 : 0), _mm_set1_epi32(gt ? -1 : 0)};
}
// Lanes where a FUNC b (values 0..255), without branches.
inline __m128i Compare32(__m128i a, __m128i b, const CompareMasks& m) {
  __m128i r = _mm_and_si128(_mm_cmpgt_epi32(b, a), m.lt);
  r = _mm_or_si128(r, _mm_and_si128(_mm_cmpeq_epi32(a, b), m.eq));
  return _mm_or_si128(r, _mm_and_si128(_mm_cmpgt_epi32(a, b), m.gt));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Two neighbouring texels of a row as one 64-bit load where they are adjacent.
inline __m128i TexelPair(const uint32_t* row, uint32_t u0, uint32_t u1) {
  if (u1 == u0 + 1) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + u0));
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row[u0])), _mm_cvtsi32_si128(static_cast<int>(row[u1])));
}

// Bilinear mix of four texels with weights fu, fv in 0..255 (out of 256):
// across each row first, then between the rows, each step rounded. A weight
// of 0 gives the texel itself.
inline uint32_t Bilinear(const uint32_t* r0, const uint32_t* r1, uint32_t u0, uint32_t u1, uint32_t fu, uint32_t fv) {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  __m128i both = _mm_unpacklo_epi32(TexelPair(r0, u0, u1), TexelPair(r1, u0, u1));  // t00 t10 t01 t11
  __m128i left = _mm_unpacklo_epi8(both, zero), right = _mm_unpackhi_epi8(both, zero);
  __m128i h = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - fu))),
                                          _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<short>(fu)))),
                            c128);
  h = _mm_srli_epi16(h, 8);  // top row in the low half, bottom row in the high half
  __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(h, _mm_set1_epi16(static_cast<short>(256 - fv))),
                                          _mm_mullo_epi16(_mm_unpackhi_epi64(h, h), _mm_set1_epi16(static_cast<short>(fv)))),
                            c128);
  v = _mm_srli_epi16(v, 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

struct Shade {
  __m128i diffuse16;  // the diffuse colour in 16-bit lanes, twice
  __m128i diffuseAlpha32;  // the diffuse alpha in 32-bit lanes
  __m128i srcOr;      // 0xFF000000 for textures without alpha
  __m128i alphaRef;
  __m128i stencilRefMasked;
  __m128i stencilMask;
  __m128i stencilWrite;
  CompareMasks alphaFunc;
  CompareMasks stencilFunc;
  // A stencil operation as (kept value & keep) | (reference & replace).
  __m128i passKeep, passRef, failKeep, failRef;
};

enum AlphaTest { kNoAlphaTest, kAlphaNonZero, kAlphaGreater, kAlphaAny };
enum Modulate { kModulateNone, kModulateAlpha, kModulateAll };

inline __m128i StencilValue(__m128i st, __m128i keep, __m128i ref) {
  return _mm_or_si128(_mm_and_si128(st, keep), ref);
}

// Four pixels through modulation, alpha test, stencil and blending.
template <Modulate kMod, AlphaTest kAlphaTest, bool kStencil, bool kBlend>
inline void Shade4(uint32_t* dst, uint8_t* st, const uint32_t* src, const Shade& sh) {
  const __m128i zero = _mm_setzero_si128();
  __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), sh.srcOr);
  __m128i alpha = _mm_srli_epi32(s, 24);
  if constexpr (kMod == kModulateAll) {
    __m128i lo = Mul255(_mm_unpacklo_epi8(s, zero), sh.diffuse16);
    __m128i hi = Mul255(_mm_unpackhi_epi8(s, zero), sh.diffuse16);
    s = _mm_packus_epi16(lo, hi);
    alpha = _mm_srli_epi32(s, 24);
  } else if constexpr (kMod == kModulateAlpha) {
    // The products fit the low 16 bits of each 32-bit lane.
    alpha = Mul255(alpha, sh.diffuseAlpha32);
    s = _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(alpha, 24));
  }
  __m128i pass;
  if constexpr (kAlphaTest == kAlphaNonZero || kAlphaTest == kAlphaGreater) pass = _mm_cmpgt_epi32(alpha, sh.alphaRef);
  else if constexpr (kAlphaTest == kAlphaAny) pass = Compare32(alpha, sh.alphaRef, sh.alphaFunc);
  else pass = _mm_set1_epi32(-1);
  if constexpr (kStencil) {
    uint32_t word;
    std::memcpy(&word, st, 4);
    __m128i sv = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
    __m128i sp = Compare32(sh.stencilRefMasked, _mm_and_si128(sv, sh.stencilMask), sh.stencilFunc);
    __m128i val = Select(sp, StencilValue(sv, sh.passKeep, sh.passRef), StencilValue(sv, sh.failKeep, sh.failRef));
    __m128i nv = Select(sh.stencilWrite, val, sv);
    nv = Select(pass, nv, sv);
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(nv, nv), zero);
    word = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    std::memcpy(st, &word, 4);
    pass = _mm_and_si128(pass, sp);
  }
  int m = _mm_movemask_epi8(pass);
  if (m == 0) return;
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  __m128i out = s;
  // Blending a pixel of alpha 0 leaves the target as it is, so the non-zero
  // test needs no selection after blending.
  bool select = m != 0xFFFF;
  if constexpr (kBlend) {
    int full = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255)));
    if (full != 0xFFFF) {
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
      __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
      // Each pixel's alpha (its top lane) in its four 16-bit lanes.
      __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
      __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
      __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
      out = _mm_packus_epi16(Lerp255(slo, dlo, alo), Lerp255(shi, dhi, ahi));
      if (!kStencil && kAlphaTest == kAlphaNonZero) select = false;
      out = _mm_or_si128(out, opaque);
      if (select) out = Select(pass, out, d);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
      return;
    }
  }
  out = _mm_or_si128(out, opaque);
  if (select) out = Select(pass, out, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
}

template <Modulate kMod, AlphaTest kAlphaTest, bool kStencil, bool kBlend>
void ShadeSpan(uint32_t* dst, uint8_t* st, const uint32_t* src, int n, const Shade& sh) {
  int i = 0;
  for (; i + 4 <= n; i += 4) Shade4<kMod, kAlphaTest, kStencil, kBlend>(dst + i, st + i, src + i, sh);
  if (i < n) {
    int rest = n - i;
    uint32_t d[4] = {}, s[4] = {};
    uint8_t t[4] = {};
    std::memcpy(d, dst + i, rest * 4);
    std::memcpy(s, src + i, rest * 4);
    if (kStencil) std::memcpy(t, st + i, rest);
    Shade4<kMod, kAlphaTest, kStencil, kBlend>(d, t, s, sh);
    std::memcpy(dst + i, d, rest * 4);
    if (kStencil) std::memcpy(st + i, t, rest);
  }
}

using SpanFn = void (*)(uint32_t*, uint8_t*, const uint32_t*, int, const Shade&);

// ---- the same without stencil, eight pixels at a time on AVX2 ------------------

#define MORVELIN_AVX2 __attribute__((target("avx2")))

MORVELIN_AVX2 inline __m256i Div255x(__m256i t) { return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257)); }
MORVELIN_AVX2 inline __m256i Mul255x(__m256i a, __m256i b) {
  return Div255x(_mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128)));
}
MORVELIN_AVX2 inline __m256i Lerp255x(__m256i s, __m256i d, __m256i a) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(s, a),
                               _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
  return Div255x(_mm256_add_epi16(t, _mm256_set1_epi16(128)));
}

// Lanes where a FUNC b (values 0..255), without branches.
MORVELIN_AVX2 inline __m256i Compare256(__m256i a, __m256i b, const CompareMasks& m) {
  __m256i r = _mm256_and_si256(_mm256_cmpgt_epi32(b, a), _mm256_broadcastsi128_si256(m.lt));
  r = _mm256_or_si256(r, _mm256_and_si256(_mm256_cmpeq_epi32(a, b), _mm256_broadcastsi128_si256(m.eq)));
  return _mm256_or_si256(r, _mm256_and_si256(_mm256_cmpgt_epi32(a, b), _mm256_broadcastsi128_si256(m.gt)));
}

// kStencilTest: the stencil is tested but never written (both operations
// keep it, or nothing is written to it).
template <Modulate kMod, AlphaTest kAlphaTest, bool kBlend, bool kStencilTest>
MORVELIN_AVX2 inline void Shade8(uint32_t* dst, const uint8_t* st, const uint32_t* src, const Shade& sh) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)),
                              _mm256_broadcastsi128_si256(sh.srcOr));
  __m256i alpha;
  if constexpr (kMod == kModulateAll) {
    const __m256i diffuse = _mm256_broadcastsi128_si256(sh.diffuse16);
    __m256i lo = Mul255x(_mm256_unpacklo_epi8(s, zero), diffuse);
    __m256i hi = Mul255x(_mm256_unpackhi_epi8(s, zero), diffuse);
    s = _mm256_packus_epi16(lo, hi);
    alpha = _mm256_srli_epi32(s, 24);
  } else if constexpr (kMod == kModulateAlpha) {
    alpha = Mul255x(_mm256_srli_epi32(s, 24), _mm256_broadcastsi128_si256(sh.diffuseAlpha32));
    s = _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(alpha, 24));
  } else {
    alpha = _mm256_srli_epi32(s, 24);
  }
  __m256i pass;
  if constexpr (kAlphaTest == kAlphaNonZero || kAlphaTest == kAlphaGreater)
    pass = _mm256_cmpgt_epi32(alpha, _mm256_broadcastsi128_si256(sh.alphaRef));
  else
    pass = _mm256_set1_epi32(-1);
  if constexpr (kStencilTest) {
    const __m256i sv = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(st)));
    pass = _mm256_and_si256(pass, Compare256(_mm256_broadcastsi128_si256(sh.stencilRefMasked),
                                             _mm256_and_si256(sv, _mm256_broadcastsi128_si256(sh.stencilMask)),
                                             sh.stencilFunc));
  }
  const int m = _mm256_movemask_epi8(pass);
  if (m == 0) return;
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  bool select = m != -1;
  __m256i out = s;
  if constexpr (kBlend) {
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(255))) != -1) {
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
      // Each pixel's alpha byte into its four 16-bit lanes.
      const __m256i spreadLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                                3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
      const __m256i spreadHi = _mm256_add_epi8(spreadLo, _mm256_setr_epi8(8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0,
                                                                          8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0));
      const __m256i alo = _mm256_shuffle_epi8(s, spreadLo), ahi = _mm256_shuffle_epi8(s, spreadHi);
      out = _mm256_packus_epi16(Lerp255x(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), alo),
                                Lerp255x(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), ahi));
      // Blending alpha 0 leaves the target as it is.
      if (!kStencilTest && kAlphaTest == kAlphaNonZero) select = false;
      out = _mm256_or_si256(out, opaque);
      if (select) out = _mm256_blendv_epi8(d, out, pass);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
      return;
    }
  }
  out = _mm256_or_si256(out, opaque);
  if (select) out = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)), out, pass);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
}

template <Modulate kMod, AlphaTest kAlphaTest, bool kBlend, bool kStencilTest>
MORVELIN_AVX2 void ShadeSpanAvx2(uint32_t* dst, uint8_t* st, const uint32_t* src, int n, const Shade& sh) {
  int i = 0;
  for (; i + 8 <= n; i += 8) Shade8<kMod, kAlphaTest, kBlend, kStencilTest>(dst + i, st + i, src + i, sh);
  if (i < n) ShadeSpan<kMod, kAlphaTest, kStencilTest, kBlend>(dst + i, st + i, src + i, n - i, sh);
}

std::atomic<bool> g_wideAllowed{true};
std::atomic<bool> g_rectPath{true};

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && g_wideAllowed.load(std::memory_order_relaxed);
}

template <Modulate kMod, bool kStencilTest>
SpanFn PickAvx2(AlphaTest alphaTest, bool blend) {
  switch (alphaTest) {
    case kNoAlphaTest:
      return blend ? &ShadeSpanAvx2<kMod, kNoAlphaTest, true, kStencilTest>
                   : &ShadeSpanAvx2<kMod, kNoAlphaTest, false, kStencilTest>;
    case kAlphaNonZero:
      return blend ? &ShadeSpanAvx2<kMod, kAlphaNonZero, true, kStencilTest>
                   : &ShadeSpanAvx2<kMod, kAlphaNonZero, false, kStencilTest>;
    case kAlphaGreater:
      return blend ? &ShadeSpanAvx2<kMod, kAlphaGreater, true, kStencilTest>
                   : &ShadeSpanAvx2<kMod, kAlphaGreater, false, kStencilTest>;
    case kAlphaAny: break;
  }
  return nullptr;
}
template <Modulate kMod>
SpanFn PickAvx2(AlphaTest alphaTest, bool stencilTest, bool blend) {
  return stencilTest ? PickAvx2<kMod, true>(alphaTest, blend) : PickAvx2<kMod, false>(alphaTest, blend);
}

template <Modulate kMod, AlphaTest kAlphaTest, bool kStencil>
SpanFn PickBlend(bool blend) {
  return blend ? &ShadeSpan<kMod, kAlphaTest, kStencil, true> : &ShadeSpan<kMod, kAlphaTest, kStencil, false>;
}
template <Modulate kMod, AlphaTest kAlphaTest>
SpanFn PickStencil(bool stencil, bool blend) {
  return stencil ? PickBlend<kMod, kAlphaTest, true>(blend) : PickBlend<kMod, kAlphaTest, false>(blend);
}
template <Modulate kMod>
SpanFn PickAlpha(AlphaTest alphaTest, bool stencil, bool blend) {
  switch (alphaTest) {
    case kNoAlphaTest: return PickStencil<kMod, kNoAlphaTest>(stencil, blend);
    case kAlphaNonZero: return PickStencil<kMod, kAlphaNonZero>(stencil, blend);
    case kAlphaGreater: return PickStencil<kMod, kAlphaGreater>(stencil, blend);
    case kAlphaAny: break;
  }
  return PickStencil<kMod, kAlphaAny>(stencil, blend);
}
// wide: the AVX2 spans where the processor has them (none for a stencil
// that is written or a general alpha comparison). stencilWrites: the draw
// may change stencil values.
SpanFn PickSpan(Modulate mod, AlphaTest alphaTest, bool stencil, bool blend, bool wide = true,
                bool stencilWrites = true) {
  if (wide && !(stencil && stencilWrites) && alphaTest != kAlphaAny && HaveAvx2()) {
    switch (mod) {
      case kModulateNone: return PickAvx2<kModulateNone>(alphaTest, stencil, blend);
      case kModulateAlpha: return PickAvx2<kModulateAlpha>(alphaTest, stencil, blend);
      case kModulateAll: return PickAvx2<kModulateAll>(alphaTest, stencil, blend);
    }
  }
  switch (mod) {
    case kModulateNone: return PickAlpha<kModulateNone>(alphaTest, stencil, blend);
    case kModulateAlpha: return PickAlpha<kModulateAlpha>(alphaTest, stencil, blend);
    case kModulateAll: break;
  }
  return PickAlpha<kModulateAll>(alphaTest, stencil, blend);
}

// A constant colour of alpha 255 (or without blending) over a row.
void FillSpan(uint32_t* dst, int n, uint32_t c) {
  c |= 0xFF000000u;
  __m128i v = _mm_set1_epi32(static_cast<int>(c));
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
  for (; i < n; ++i) dst[i] = c;
}

// A constant colour of partial alpha blended over a row.
void BlendConstSpan(uint32_t* dst, int n, uint32_t c) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t a = c >> 24;
  __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c)), zero);
  __m128i ca = _mm_add_epi16(_mm_mullo_epi16(c16, _mm_set1_epi16(static_cast<short>(a))), _mm_set1_epi16(128));
  __m128i ia = _mm_set1_epi16(static_cast<short>(255 - a));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = Div255(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia), ca));
    __m128i hi = Div255(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia), ca));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  for (; i < n; ++i) {
    uint32_t d = dst[i], r = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
      uint32_t t = ((c >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a) + 128;
      r |= ((t + (t >> 8)) >> 8) << sh;
    }
    dst[i] = r;
  }
}

// Opaque texels copied over a row (the target's unused byte set).
void CopyOpaqueSpan(uint32_t* dst, const uint32_t* src, int n) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), opaque));
  for (; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
}

// Opaque texels blended with one alpha (a faded layer) over a row.
void BlendConstAlphaSpan(uint32_t* dst, const uint32_t* src, int n, uint32_t a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a16 = _mm_set1_epi16(static_cast<short>(a));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto four = [&](uint32_t* d4, const uint32_t* s4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s4));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d4));
    __m128i lo = Lerp255(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), a16);
    __m128i hi = Lerp255(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), a16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d4), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) four(dst + i, src + i);
  if (i < n) {
    uint32_t d[4] = {}, s4[4] = {};
    std::memcpy(d, dst + i, (n - i) * 4);
    std::memcpy(s4, src + i, (n - i) * 4);
    four(d, s4);
    std::memcpy(dst + i, d, (n - i) * 4);
  }
}

}  // namespace

bool HaveWideSpans() { return __builtin_cpu_supports("avx2"); }
void AllowRectPath(bool allow) { g_rectPath.store(allow, std::memory_order_relaxed); }
void AllowWidePaths(bool allow) { g_wideAllowed.store(allow, std::memory_order_relaxed); }

void ShadeTexelsForTest(uint32_t* dst, const uint32_t* src, int n, uint32_t diffuse, bool alphaTest, bool blend,
                        bool wide) {
  Shade sh{};
  sh.diffuse16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(diffuse)), _mm_setzero_si128());
  sh.diffuseAlpha32 = _mm_set1_epi32(static_cast<int>(diffuse >> 24));
  const Modulate mod = diffuse == 0xFFFFFFFFu                 ? kModulateNone
                       : (diffuse & 0x00FFFFFFu) == 0x00FFFFFFu ? kModulateAlpha
                                                                : kModulateAll;
  std::vector<uint8_t> stencil(static_cast<size_t>(n));
  PickSpan(mod, alphaTest ? kAlphaNonZero : kNoAlphaTest, false, blend, wide)(dst, stencil.data(), src, n, sh);
}
void BlendTexelsOver(uint32_t* dst, const uint32_t* src, int n, bool wide) {
  ShadeTexelsForTest(dst, src, n, 0xFFFFFFFFu, false, true, wide);
}

void BlendTexelsWithAlpha(uint32_t* dst, const uint32_t* src, int n, uint32_t alpha) {
  BlendConstAlphaSpan(dst, src, n, alpha);
}

namespace {

enum RunKind : uint32_t { kRunClear = 0, kRunOpaque = 1, kRunPartial = 2 };
constexpr uint32_t kRowMixed = 3;  // a row of several runs

// A row's kind when it is one run, else kRowMixed (runs made).
inline uint32_t RowKind(const TexturePixels& t, uint32_t y) {
  return t.rowRuns[y + 1] == t.rowRuns[y] + 1 ? t.runs[t.rowRuns[y]] >> 30 : kRowMixed;
}
constexpr uint32_t kRunLength = (1u << 30) - 1;

// Splits every row into runs of clear, opaque and partial texels; short
// clear and opaque runs count as partial, so rows have few runs.
void MakeRuns(const TexturePixels& t) {
  if (t.runsMade.load(std::memory_order_acquire)) return;
  std::call_once(t.runsOnce, [&t] {
    std::vector<uint32_t> raw;
    t.rowRuns.assign(t.height + 1, 0);
    for (uint32_t y = 0; y < t.height; ++y) {
      t.rowRuns[y] = static_cast<uint32_t>(t.runs.size());
      raw.clear();
      const uint32_t* row = t.data.data() + static_cast<size_t>(y) * t.width;
      uint32_t x = 0;
      while (x < t.width) {
        uint32_t a = row[x] >> 24;
        uint32_t kind = a == 0 ? kRunClear : a == 255 ? kRunOpaque : kRunPartial;
        uint32_t end = x + 1;
        while (end < t.width) {
          uint32_t b = row[end] >> 24;
          if ((b == 0 ? kRunClear : b == 255 ? kRunOpaque : kRunPartial) != kind) break;
          ++end;
        }
        if (kind != kRunPartial && end - x < 8) kind = kRunPartial;
        raw.push_back(kind << 30 | (end - x));
        x = end;
      }
      for (uint32_t r : raw) {
        if (t.runs.size() > t.rowRuns[y] && (t.runs.back() >> 30) == (r >> 30))
          t.runs.back() += r & kRunLength;
        else
          t.runs.push_back(r);
      }
    }
    t.rowRuns[t.height] = static_cast<uint32_t>(t.runs.size());
    bool all = true;
    for (uint32_t y = 0; y < t.height && all; ++y) all = RowKind(t, y) == kRunOpaque;
    t.allOpaque = all;
    t.runsMade.store(true, std::memory_order_release);
  });
}

// Four corners joined by horizontal and vertical sides, in either order, with
// some area.
bool AxisAligned(const Vertex* v) {
  const bool across = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
  const bool down = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
  return (across || down) && v[0].x != v[2].x && v[0].y != v[2].y;
}

// Sutherland-Hodgman clip of a polygon to one side of an axis-aligned line.
int ClipSide(const double* xs, const double* ys, int n, double* ox, double* oy, int axis, double limit, bool keepBelow) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    double ci = axis == 0 ? xs[i] : ys[i];
    double cj = axis == 0 ? xs[j] : ys[j];
    bool ini = keepBelow ? ci <= limit : ci >= limit;
    bool inj = keepBelow ? cj <= limit : cj >= limit;
    if (ini) {
      ox[m] = xs[i];
      oy[m] = ys[i];
      ++m;
    }
    if (ini != inj) {
      double t = (limit - ci) / (cj - ci);
      ox[m] = xs[i] + (xs[j] - xs[i]) * t;
      oy[m] = ys[i] + (ys[j] - ys[i]) * t;
      if (axis == 0) ox[m] = limit; else oy[m] = limit;
      ++m;
    }
  }
  return m;
}

// A texture coordinate in texels. Within a few float roundings of a multiple
// of 1/256 texel it is taken as that multiple, the sub-texel grid texture
// units resolve coordinates to: u = source / width of a part of a texture
// whose size is not a power of two then lands on the texel it names.
double TexelOf(float u, uint32_t size) {
  const double t = double(u) * size;
  const double grid = NearestInt(t * 256.0) / 256.0;
  return std::fabs(t - grid) <= std::fabs(t) * 0x1p-20 ? grid : t;
}

// Whether t x 2^32 is an integer small enough that adding a pixel coordinate
// to t stays exact in double.
bool ExactFixed(double t, int64_t* out) {
  if (!(std::fabs(t) < 524288.0)) return false;
  const double f = t * kFixed;
  if (f != NearestInt(f)) return false;
  *out = static_cast<int64_t>(f);
  return true;
}

// Texel-coordinate planes (u x w - 0.5, v x h - 0.5) of a triangle; false when degenerate.
bool PlaneOf(const Vertex& a, const Vertex& b, const Vertex& c, uint32_t w, uint32_t h, double plane[6]) {
  double x1 = double(b.x) - a.x, y1 = double(b.y) - a.y;
  double x2 = double(c.x) - a.x, y2 = double(c.y) - a.y;
  double det = x1 * y2 - x2 * y1;
  if (det == 0 || !std::isfinite(det)) return false;
  double u0 = TexelOf(a.u, w), u1 = TexelOf(b.u, w) - u0, u2 = TexelOf(c.u, w) - u0;
  double v0 = TexelOf(a.v, h), v1 = TexelOf(b.v, h) - v0, v2 = TexelOf(c.v, h) - v0;
  plane[0] = (u1 * y2 - u2 * y1) / det;
  plane[1] = (x1 * u2 - x2 * u1) / det;
  plane[2] = u0 - plane[0] * a.x - plane[1] * a.y - 0.5;
  plane[3] = (v1 * y2 - v2 * y1) / det;
  plane[4] = (x1 * v2 - x2 * v1) / det;
  plane[5] = v0 - plane[3] * a.x - plane[4] * a.y - 0.5;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(plane[i])) return false;
  return true;
}

double Area2(const Vertex& a, const Vertex& b, const Vertex& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
}

bool Culled(Cull cull, double area) {
  // With y pointing down, a positive area is clockwise on the screen.
  if (cull == Cull::Clockwise) return area > 0;
  if (cull == Cull::CounterClockwise) return area < 0;
  return false;
}

}  // namespace

void Frame::Clear() {
  commands.clear();
  prims.clear();
  edges.clear();
  textures.clear();
  keys.clear();
}

void Frame::Truncate(size_t count) {
  if (count >= commands.size()) return;
  const Command& c = commands[count];
  prims.resize(c.firstPrim);
  edges.resize(c.firstEdge);
  keys.resize(c.firstKey);
  textures.resize(c.firstTexture);
  commands.resize(count);
}

Rasterizer::Rasterizer() = default;
Rasterizer::~Rasterizer() = default;

bool Rasterizer::Resize(uint32_t width, uint32_t height) {
  Discard();
  last_.Clear();
  binStart_.clear();
  lastBinStart_.clear();
  try {
    std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFF000000u).swap(color_);
    std::vector<uint8_t>(static_cast<size_t>(width) * height, 0u).swap(stencil_);
  } catch (const std::bad_alloc&) {
    color_.clear();
    stencil_.clear();
    bandStencil_.clear();
    standsAlone_.clear();
    changed_.clear();
    width_ = height_ = 0;
    return false;
  }
  width_ = width;
  height_ = height;
  const size_t bands = (height + kBandRows - 1) / kBandRows;
  bandStencil_.assign(bands, 0);
  standsAlone_.assign(bands, 0);
  changed_.assign(bands, 1);
  return true;
}

void Rasterizer::SetThreads(int threads) { threads_ = threads <= 0 ? MachineThreads() : std::min(threads, 64); }

void Rasterizer::Invalidate() {
  std::fill(standsAlone_.begin(), standsAlone_.end(), 0);
  std::fill(changed_.begin(), changed_.end(), 1);
}

void Rasterizer::TakeChangedRows(std::vector<RowRange>* rows) {
  rows->clear();
  const int bands = static_cast<int>(changed_.size());
  for (int b = 0; b < bands; ++b) {
    if (!changed_[b]) continue;
    const int first = b;
    while (b + 1 < bands && changed_[b + 1]) ++b;
    rows->push_back({static_cast<uint32_t>(first * kBandRows),
                     std::min<uint32_t>(static_cast<uint32_t>((b + 1) * kBandRows), height_)});
  }
  std::fill(changed_.begin(), changed_.end(), 0);
}

namespace {

// The inputs a fan is recorded from, as key words: what a command repeats.
// Six words of states and texture version, then five a vertex.
constexpr size_t kFanHead = 6, kFanVertex = 5;

void FanHead(const PixelState& s, uint64_t version, uint32_t* k) {
  k[0] = Command::kDraw;
  k[1] = uint32_t(s.alphaTest) | uint32_t(s.stencil) << 1 | uint32_t(s.blend) << 2 | uint32_t(s.linear) << 3 |
         uint32_t(s.modulateColor) << 4 | uint32_t(s.modulateAlpha) << 5 | static_cast<uint32_t>(s.alphaFunc) << 8 |
         uint32_t(s.alphaRef) << 16 | static_cast<uint32_t>(s.cull) << 24;
  k[2] = static_cast<uint32_t>(s.stencilFunc) | uint32_t(s.stencilRef) << 8 | uint32_t(s.stencilMask) << 16 |
         uint32_t(s.stencilWriteMask) << 24;
  k[3] = static_cast<uint32_t>(s.stencilFail) | static_cast<uint32_t>(s.stencilPass) << 8;
  k[4] = static_cast<uint32_t>(version);
  k[5] = static_cast<uint32_t>(version >> 32);
}

void FanKey(const Vertex* v, uint32_t n, const PixelState& s, uint64_t version, std::vector<uint32_t>* key) {
  key->resize(kFanHead + kFanVertex * static_cast<size_t>(n));
  uint32_t* k = key->data();
  FanHead(s, version, k);
  k += kFanHead;
  for (uint32_t i = 0; i < n; ++i, k += kFanVertex) {
    std::memcpy(k, &v[i].x, 8);  // x, y
    std::memcpy(k + 2, &v[i].u, 8);  // u, v
    k[4] = v[i].color;
  }
}

// Whether key words hold the key of these inputs, without making it.
bool FanKeyIs(const uint32_t* k, const Vertex* v, uint32_t n, const PixelState& s, uint64_t version) {
  uint32_t head[kFanHead];
  FanHead(s, version, head);
  uint32_t diff = 0;
  for (size_t i = 0; i < kFanHead; ++i) diff |= k[i] ^ head[i];
  k += kFanHead;
  for (uint32_t i = 0; i < n; ++i, k += kFanVertex) {
    uint64_t a, b, c, d;
    std::memcpy(&a, k, 8);
    std::memcpy(&b, &v[i].x, 8);
    std::memcpy(&c, k + 2, 8);
    std::memcpy(&d, &v[i].u, 8);
    diff |= static_cast<uint32_t>((a ^ b) | (a ^ b) >> 32 | (c ^ d) | (c ^ d) >> 32) | (k[4] ^ v[i].color);
  }
  return diff == 0;
}

}  // namespace

size_t Rasterizer::Recorded() const { return following_ ? repeated_ : recording_.commands.size(); }

bool Rasterizer::KeyMatches(size_t lastIndex) const {
  const Command& c = last_.commands[lastIndex];
  const size_t n = key_.size();
  if (c.keyLength != static_cast<int32_t>(n)) return false;
  // Fans that differ mostly differ in their first corner: look there first.
  const uint32_t* k = last_.keys.data() + c.firstKey;
  if (n >= kFanHead + 2 && (k[kFanHead] != key_[kFanHead] || k[kFanHead + 1] != key_[kFanHead + 1])) return false;
  return std::memcmp(k, key_.data(), n * sizeof(uint32_t)) == 0;
}

Rasterizer::Sizes Rasterizer::SizesAt(size_t count) const {
  if (count < last_.commands.size()) {
    const Command& c = last_.commands[count];
    return {c.firstPrim, c.firstEdge, c.firstKey, c.firstTexture};
  }
  return {static_cast<int32_t>(last_.prims.size()), static_cast<int32_t>(last_.edges.size()),
          static_cast<int32_t>(last_.keys.size()), static_cast<int32_t>(last_.textures.size())};
}

Rasterizer::Sizes Rasterizer::SizesSoFar() const {
  if (following_) return SizesAt(repeated_);
  return {static_cast<int32_t>(recording_.prims.size()), static_cast<int32_t>(recording_.edges.size()),
          static_cast<int32_t>(recording_.keys.size()), static_cast<int32_t>(recording_.textures.size())};
}

void Rasterizer::Diverge() {
  if (!following_) return;
  following_ = false;
  lookFrom_ = repeated_;
  // The commands repeated so far, as they were.
  const Sizes end = SizesAt(repeated_);
  recording_.commands.assign(last_.commands.begin(), last_.commands.begin() + repeated_);
  for (size_t i = 0; i < repeated_; ++i) recording_.commands[i].last = static_cast<int32_t>(i);
  recording_.prims.assign(last_.prims.begin(), last_.prims.begin() + end.prims);
  recording_.edges.assign(last_.edges.begin(), last_.edges.begin() + end.edges);
  recording_.keys.assign(last_.keys.begin(), last_.keys.begin() + end.keys);
  recording_.textures.assign(last_.textures.begin(), last_.textures.begin() + end.textures);
}

bool Rasterizer::Repeat() {
  // Where the next command of the last flush is expected: after the one
  // repeated last, and one further for each command recorded anew (taken
  // for one that changed). Commands inserted or removed put it a few off.
  constexpr size_t kLookBehind = 8, kLookAhead = 8;
  if (!reuse_) return false;
  const size_t count = last_.commands.size();
  if (following_ && repeated_ < count && KeyMatches(repeated_)) {
    ++repeated_;
    return true;
  }
  // The expected one first, then those after it, then those before.
  const size_t expected = following_ ? repeated_ + 1 : lookFrom_;
  const size_t end = std::min(count, expected + kLookAhead);
  const size_t from = expected > kLookBehind ? expected - kLookBehind : 0;
  for (size_t j = expected; j < end; ++j)
    if (KeyMatches(j)) return TakeOver(j);
  for (size_t j = std::min(expected, count); j-- > from;)
    if (KeyMatches(j)) return TakeOver(j);
  return false;
}

bool Rasterizer::TakeOver(size_t j) {
  Diverge();
  const Command& src = last_.commands[j];
  Command c = src;
  c.last = static_cast<int32_t>(j);
  c.firstPrim = static_cast<int32_t>(recording_.prims.size());
  c.firstEdge = static_cast<int32_t>(recording_.edges.size());
  c.firstTexture = static_cast<int32_t>(recording_.textures.size());
  for (int32_t pi = src.firstPrim; pi < src.firstPrim + src.primCount; ++pi) {
    Prim p = last_.prims[pi];
    const auto edges = last_.edges.begin() + p.firstEdge;
    p.firstEdge = static_cast<int32_t>(recording_.edges.size());
    recording_.edges.insert(recording_.edges.end(), edges, edges + p.edgeCount);
    recording_.prims.push_back(p);
  }
  if (src.texture) {
    // The command's pixels are the first of its textures, or the last
    // before them when it drew the same as the command before it.
    const size_t slot = static_cast<size_t>(src.firstTexture) < last_.textures.size() &&
                                last_.textures[src.firstTexture].get() == src.texture
                            ? src.firstTexture
                            : src.firstTexture - 1;
    if (recording_.textures.empty() || recording_.textures.back().get() != src.texture)
      recording_.textures.push_back(last_.textures[slot]);
  }
  StoreKey(&c);
  recording_.commands.push_back(c);
  lookFrom_ = j + 1;
  return true;
}

void Rasterizer::StoreKey(Command* c) {
  c->firstKey = static_cast<int32_t>(recording_.keys.size());
  c->keyLength = reuse_ ? static_cast<int32_t>(key_.size()) : 0;
  recording_.keys.insert(recording_.keys.end(), key_.begin(), key_.begin() + c->keyLength);
}

void Rasterizer::RecordClear(uint32_t flags, uint32_t color, uint8_t stencil) {
  key_.assign({Command::kClear, flags, color, stencil});
  if (Repeat()) return;
  Diverge();
  // Clears outside scenes must not pile up without bound.
  if ((flags & (kClearTarget | kClearStencil)) == (kClearTarget | kClearStencil)) {
    while (!recording_.commands.empty() && recording_.commands.back().kind == Command::kClear)
      recording_.commands.pop_back();
    sceneStart_ = std::min(sceneStart_, Recorded());
  }
  Command c;
  c.kind = Command::kClear;
  c.clearFlags = flags;
  c.clearColor = color;
  c.clearStencil = stencil;
  c.x0 = c.y0 = 0;
  c.x1 = static_cast<int32_t>(width_) - 1;
  c.y1 = static_cast<int32_t>(height_) - 1;
  c.firstPrim = static_cast<int32_t>(recording_.prims.size());
  c.firstEdge = static_cast<int32_t>(recording_.edges.size());
  c.firstTexture = static_cast<int32_t>(recording_.textures.size());
  StoreKey(&c);
  recording_.commands.push_back(c);
  ++lookFrom_;
}

void Rasterizer::EndRecording() {
  recording_.Clear();
  following_ = true;
  repeated_ = 0;
  lookFrom_ = 0;
  sceneStart_ = 0;
}

void Rasterizer::Discard() { EndRecording(); }

void Rasterizer::MarkScene() {
  sceneStart_ = Recorded();
  PrepareParallel(std::min(threads_, lastFlushThreads_));
}

void Rasterizer::DiscardScene() {
  // Only clears come before a scene: they are kept, the rest goes.
  struct Kept {
    uint32_t flags, color;
    uint8_t stencil;
  };
  std::vector<Kept> clears;
  for (size_t i = 0; i < sceneStart_ && i < Recorded(); ++i) {
    const Command& c = following_ ? last_.commands[i] : recording_.commands[i];
    if (c.kind != Command::kClear) {
      Discard();
      return;
    }
    clears.push_back({c.clearFlags, c.clearColor, c.clearStencil});
  }
  Discard();
  for (const Kept& k : clears) RecordClear(k.flags, k.color, k.stencil);
}

Result Rasterizer::RecordFan(const Vertex* v, uint32_t triangleCount, const PixelState& state,
                             const Texture* source) {
  if (!v || triangleCount == 0) return Result::InvalidCall;
  const uint32_t n = triangleCount + 2;
  // The same inputs as the next command of the last flush (coordinates it
  // found finite): that command again.
  const uint64_t version = source ? source->Version() : 0;
  if (following_ && reuse_ && repeated_ < last_.commands.size()) {
    const Command& next = last_.commands[repeated_];
    if (next.keyLength == static_cast<int32_t>(kFanHead + kFanVertex * n) &&
        FanKeyIs(last_.keys.data() + next.firstKey, v, n, state, version)) {
      ++repeated_;
      return Result::Ok;
    }
  }
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].u) || !std::isfinite(v[i].v))
      return Result::InvalidCall;
  if (width_ == 0 || height_ == 0) return Result::Ok;

  // The same inputs as another command of the last flush.
  if (reuse_) {
    FanKey(v, n, state, version, &key_);
    if (Repeat()) return Result::Ok;
  }
  std::shared_ptr<const TexturePixels> texture;
  if (source) {
    texture = source->Snapshot();
    // Replaced since its version was read (the movie's thread).
    if (reuse_ && texture->version != version) {
      FanKey(v, n, state, texture->version, &key_);
      if (Repeat()) return Result::Ok;
    }
  }

  const uint32_t tw = texture ? texture->width : 1, th = texture ? texture->height : 1;
  auto effective = [&](uint32_t c) {
    if (!state.modulateColor) c |= 0x00FFFFFFu;
    if (!state.modulateAlpha) c |= 0xFF000000u;
    return c;
  };
  // Whether every pixel of a flat colour fails the alpha test (or, without a
  // texture, the colour itself fails): such a draw writes nothing.
  auto rejected = [&](uint32_t c) {
    if (!state.alphaTest) return false;
    uint32_t a = c >> 24;
    if (!texture) return !CompareOk(state.alphaFunc, a, state.alphaRef);
    return a == 0 && !CompareOk(state.alphaFunc, 0, state.alphaRef);
  };

  Command cmd;
  cmd.kind = Command::kDraw;
  cmd.state = state;
  cmd.texture = texture.get();
  // Where its parts go once it has any (the recording diverges then).
  const Sizes before = SizesSoFar();
  cmd.firstPrim = before.prims;
  cmd.firstEdge = before.edges;
  cmd.firstTexture = before.textures;
  std::vector<Prim>& prims = recording_.prims;

  // Flat shading takes each fan triangle's colour from its second vertex.
  bool asPolygon = n <= 4;
  double plane[6];
  if (asPolygon) {
    for (uint32_t i = 2; i + 1 < n; ++i) asPolygon = asPolygon && v[i].color == v[1].color;
  }
  // The corners of an axis-aligned rectangle turn one way with no area lost:
  // the sign test passes, and the rows need no edges.
  const bool axisRect = asPolygon && n == 4 && g_rectPath.load(std::memory_order_relaxed) && AxisAligned(v);
  if (asPolygon) {
    double sign = 0;
    for (uint32_t i = 0; i < n && asPolygon && !axisRect; ++i) {
      const Vertex &a = v[i], &b = v[(i + 1) % n], &c = v[(i + 2) % n];
      double t = Area2(a, b, c);
      if (t == 0 || (sign != 0 && (t > 0) != (sign > 0))) asPolygon = false;
      sign = t;
    }
    asPolygon = asPolygon && PlaneOf(v[0], v[1], v[2], tw, th, plane);
    for (uint32_t i = 3; i < n && asPolygon; ++i) {
      double pu = plane[0] * v[i].x + plane[1] * v[i].y + plane[2] + 0.5;
      double pv = plane[3] * v[i].x + plane[4] * v[i].y + plane[5] + 0.5;
      double eu = std::fabs(pu - double(v[i].u) * tw), ev = std::fabs(pv - double(v[i].v) * th);
      if (eu > 1e-4 * (1 + std::fabs(pu)) || ev > 1e-4 * (1 + std::fabs(pv))) asPolygon = false;
    }
  }
  if (asPolygon) {
    if (Culled(state.cull, Area2(v[0], v[1], v[2]))) return Result::Ok;
    uint32_t color = effective(v[1].color);
    if (rejected(color)) return Result::Ok;
    double xs[4], ys[4];
    for (uint32_t i = 0; i < n; ++i) {
      xs[i] = v[i].x;
      ys[i] = v[i].y;
    }
    if (axisRect && std::fabs(xs[0]) <= kGuard && std::fabs(xs[2]) <= kGuard && std::fabs(ys[0]) <= kGuard &&
        std::fabs(ys[2]) <= kGuard)
      AddRect(xs[0], ys[0], xs[2], ys[2], color, plane);
    else
      AddPolygon(xs, ys, static_cast<int>(n), color, plane);
  } else {
    for (uint32_t t = 0; t < triangleCount; ++t) {
      const Vertex &a = v[0], &b = v[t + 1], &c = v[t + 2];
      if (Culled(state.cull, Area2(a, b, c))) continue;
      uint32_t color = effective(b.color);
      if (rejected(color)) continue;
      if (!PlaneOf(a, b, c, tw, th, plane)) continue;
      double xs[3] = {a.x, b.x, c.x}, ys[3] = {a.y, b.y, c.y};
      AddPolygon(xs, ys, 3, color, plane);
    }
  }
  // Nothing to draw leaves the recording as it was.
  if (following_) return Result::Ok;
  cmd.primCount = static_cast<int32_t>(prims.size()) - cmd.firstPrim;
  if (cmd.primCount == 0) return Result::Ok;
  if (texture) {
    const double half = state.linear ? 0.0 : 0.5;
    for (int32_t pi = cmd.firstPrim; pi < cmd.firstPrim + cmd.primCount; ++pi) {
      Prim& p = prims[pi];
      p.du = StepFixed(p.pu, tw);
      p.dv = StepFixed(p.pv, th);
      p.unitMap = p.pu == 1.0 && p.qu == 0.0 && p.pv == 0.0 && p.qv == 1.0 && ExactFixed(p.ru + half, &p.u00) &&
                  ExactFixed(p.rv + half, &p.v00);
    }
  }
  // Texels drawn one to a pixel: measure the rows once so that clear runs can
  // be skipped and opaque ones copied.
  if (texture && !texture->opaque && !state.stencil) {
    const Prim& p = prims[cmd.firstPrim];
    if (std::fabs(p.pu - 1) < 1e-9 && std::fabs(p.qv - 1) < 1e-9 && std::fabs(p.qu) < 1e-9 && std::fabs(p.pv) < 1e-9)
      MakeRuns(*texture);
  }
  cmd.x0 = prims[cmd.firstPrim].x0;
  cmd.x1 = prims[cmd.firstPrim].x1;
  cmd.y0 = prims[cmd.firstPrim].y0;
  cmd.y1 = prims[cmd.firstPrim].y1;
  for (int32_t pi = cmd.firstPrim; pi < cmd.firstPrim + cmd.primCount; ++pi) {
    const Prim& p = prims[pi];
    cmd.x0 = std::min(cmd.x0, p.x0);
    cmd.x1 = std::max(cmd.x1, p.x1);
    cmd.y0 = std::min(cmd.y0, p.y0);
    cmd.y1 = std::max(cmd.y1, p.y1);
    const bool opaque = !state.stencil && (p.color >> 24) == 255;
    cmd.mayReplace = cmd.mayReplace || opaque;
    cmd.mayCover = cmd.mayCover || (opaque && p.x0 == 0 && p.x1 == static_cast<int32_t>(width_) - 1);
  }
  // One reference per run of draws from the same pixels keeps them alive.
  if (texture && (recording_.textures.empty() || recording_.textures.back() != texture))
    recording_.textures.push_back(std::move(texture));
  StoreKey(&cmd);
  recording_.commands.push_back(cmd);
  ++lookFrom_;
  return Result::Ok;
}

void Rasterizer::AddRect(double xa, double ya, double xb, double yb, uint32_t color, const double plane[6]) {
  // What AddPolygon finds for the same corners, without its edges: a
  // rectangle covers the pixel centres from its left and top sides up to,
  // not including, its right and bottom ones.
  int64_t minX = RoundToInt(xa * 256.0), maxX = RoundToInt(xb * 256.0);
  int64_t minY = RoundToInt(ya * 256.0), maxY = RoundToInt(yb * 256.0);
  if (minX > maxX) std::swap(minX, maxX);
  if (minY > maxY) std::swap(minY, maxY);
  if (minX == maxX || minY == maxY) return;
  const int64_t y0 = std::max<int64_t>(0, CeilDiv256(minY)), y1 = std::min<int64_t>(height_ - 1, FloorDiv256(maxY));
  const int64_t x0 = std::max<int64_t>(0, CeilDiv256(minX)), x1 = std::min<int64_t>(width_ - 1, FloorDiv256(maxX));
  if (y0 > y1 || x0 > x1) return;
  const int64_t rowHi = std::min(y1, CeilDiv256(maxY) - 1), colHi = std::min(x1, CeilDiv256(maxX) - 1);
  if (y0 > rowHi || x0 > colHi) return;
  Diverge();
  Prim& p = recording_.prims.emplace_back();
  p.y0 = static_cast<int32_t>(y0);
  p.y1 = static_cast<int32_t>(y1);
  p.x0 = static_cast<int32_t>(x0);
  p.x1 = static_cast<int32_t>(x1);
  p.color = color;
  p.SetPlanes(plane);
  p.firstEdge = static_cast<int32_t>(recording_.edges.size());
  p.edgeCount = 0;
  p.rect = true;
  p.rowLo = p.y0;
  p.rowHi = static_cast<int32_t>(rowHi);
  p.colLo = p.x0;
  p.colHi = static_cast<int32_t>(colHi);
}

void Rasterizer::AddPolygon(const double* xs, const double* ys, int n, uint32_t color, const double plane[6]) {
  double bx[16], by[16], cx[16], cy[16];
  bool far = false;
  for (int i = 0; i < n; ++i) far = far || std::fabs(xs[i]) > kGuard || std::fabs(ys[i]) > kGuard;
  if (far) {
    std::copy(xs, xs + n, bx);
    std::copy(ys, ys + n, by);
    n = ClipSide(bx, by, n, cx, cy, 0, -kClipBox, false);
    n = ClipSide(cx, cy, n, bx, by, 0, kClipBox, true);
    n = ClipSide(bx, by, n, cx, cy, 1, -kClipBox, false);
    n = ClipSide(cx, cy, n, bx, by, 1, kClipBox, true);
    if (n < 3) return;
    xs = bx;
    ys = by;
  }
  int64_t X[16], Y[16];
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (int i = 0; i < n; ++i) {
    X[i] = RoundToInt(xs[i] * 256.0);
    Y[i] = RoundToInt(ys[i] * 256.0);
    minX = std::min(minX, X[i]);
    maxX = std::max(maxX, X[i]);
    minY = std::min(minY, Y[i]);
    maxY = std::max(maxY, Y[i]);
  }
  int64_t area = 0;
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    area += X[i] * Y[j] - X[j] * Y[i];
  }
  if (area == 0) return;
  int64_t sign = area > 0 ? 1 : -1;

  Prim p;
  p.y0 = static_cast<int32_t>(std::max<int64_t>(0, CeilDiv256(minY)));
  p.y1 = static_cast<int32_t>(std::min<int64_t>(height_ - 1, FloorDiv256(maxY)));
  p.x0 = static_cast<int32_t>(std::max<int64_t>(0, CeilDiv256(minX)));
  p.x1 = static_cast<int32_t>(std::min<int64_t>(width_ - 1, FloorDiv256(maxX)));
  if (p.y0 > p.y1 || p.x0 > p.x1) return;
  Diverge();
  std::vector<Edge>& edges = recording_.edges;
  p.color = color;
  p.SetPlanes(plane);
  p.firstEdge = static_cast<int32_t>(edges.size());
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    Edge e;
    e.a = (Y[i] - Y[j]) * sign;
    e.b = (X[j] - X[i]) * sign;
    e.c = (X[i] * Y[j] - X[j] * Y[i]) * sign;
    if (e.a == 0 && e.b == 0) continue;
    e.bias = (e.a > 0 || (e.a == 0 && e.b > 0)) ? 0 : 1;
    if (e.b == 0) e.column = e.a > 0 ? CeilDiv(e.bias - e.c, e.a * 256) : FloorDiv(e.c - e.bias, -e.a * 256);
    edges.push_back(e);
  }
  p.edgeCount = static_cast<int32_t>(edges.size()) - p.firstEdge;
  p.rect = true;
  int64_t rowLo = p.y0, rowHi = p.y1, colLo = p.x0, colHi = p.x1;
  for (int32_t i = p.firstEdge; i < p.firstEdge + p.edgeCount && p.rect; ++i) {
    const Edge& e = edges[i];
    if (e.b == 0) {
      if (e.a > 0) colLo = std::max(colLo, e.column);
      else colHi = std::min(colHi, e.column);
    } else if (e.a == 0) {
      // b x 256 y + c >= bias
      if (e.b > 0) rowLo = std::max(rowLo, CeilDiv(e.bias - e.c, e.b * 256));
      else rowHi = std::min(rowHi, FloorDiv(e.c - e.bias, -e.b * 256));
    } else {
      p.rect = false;
    }
  }
  if (p.rect) {
    if (rowLo > rowHi || colLo > colHi) return;
    p.rowLo = static_cast<int32_t>(rowLo);
    p.rowHi = static_cast<int32_t>(rowHi);
    p.colLo = static_cast<int32_t>(colLo);
    p.colHi = static_cast<int32_t>(colHi);
  }
  recording_.prims.push_back(p);
}

void Rasterizer::Bin() {
  const int bands = static_cast<int>((height_ + kBandRows - 1) / kBandRows);
  const std::vector<Command>& commands = last_.commands;
  // Each band gets the commands that touch it, in order.
  binStart_.assign(static_cast<size_t>(bands) + 1, 0);
  auto bandsOf = [&](const Command& c, int* first, int* last) {
    if (c.kind == Command::kClear) {
      *first = 0;
      *last = bands - 1;
    } else {
      *first = c.y0 / kBandRows;
      *last = c.y1 / kBandRows;
    }
  };
  for (const Command& c : commands) {
    int first, last;
    bandsOf(c, &first, &last);
    for (int b = first; b <= last; ++b) ++binStart_[b + 1];
  }
  for (int b = 0; b < bands; ++b) binStart_[b + 1] += binStart_[b];
  bins_.resize(binStart_[bands]);
  binFill_.assign(binStart_.begin(), binStart_.end() - 1);
  for (size_t ci = 0; ci < commands.size(); ++ci) {
    int first, last;
    bandsOf(commands[ci], &first, &last);
    for (int b = first; b <= last; ++b) bins_[binFill_[b]++] = static_cast<int32_t>(ci);
  }
}

bool Rasterizer::ChangedPart(int band, Clip* part) const {
  // The band's commands against those it drew last time: in order, each is
  // the same (its `last` is the old one), new, or an old one gone. The new
  // and the gone paint only inside their bounds, and the rest paint as they
  // did; moved ones change the whole band.
  Clip box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  auto add = [&box](const Command& c) {
    box = {std::min(box.x0, c.x0), std::max(box.x1, c.x1), std::min(box.y0, c.y0), std::max(box.y1, c.y1)};
  };
  if (lastBinStart_.size() == binStart_.size()) {
    const int32_t* now = bins_.data() + binStart_[band];
    const int32_t* before = lastBins_.data() + lastBinStart_[band];
    const int32_t nowCount = binStart_[band + 1] - binStart_[band];
    const int32_t beforeCount = lastBinStart_[band + 1] - lastBinStart_[band];
    int32_t i = 0, j = 0;
    while (i < nowCount || j < beforeCount) {
      const Command* c = i < nowCount ? &last_.commands[now[i]] : nullptr;
      if (c && j < beforeCount && c->last == before[j]) {
        ++i, ++j;
      } else if (c && c->last < 0) {
        add(*c);
        ++i;
      } else if (j < beforeCount && !repeatedLast_[before[j]]) {
        add(recording_.commands[before[j]]);
        ++j;
      } else {
        box = {0, INT32_MAX, 0, INT32_MAX};
        break;
      }
    }
  } else {
    box = {0, INT32_MAX, 0, INT32_MAX};
  }
  const int32_t rowBegin = band * kBandRows;
  const int32_t rowEnd = std::min<int32_t>(rowBegin + kBandRows, static_cast<int32_t>(height_)) - 1;
  *part = {std::max(box.x0, 0), std::min(box.x1, static_cast<int32_t>(width_) - 1), std::max(box.y0, rowBegin),
           std::min(box.y1, rowEnd)};
  return part->x0 <= part->x1 && part->y0 <= part->y1;
}

void Rasterizer::Flush() {
  if (Recorded() == 0) {
    EndRecording();
    return;
  }
  const bool same = following_ && repeated_ == last_.commands.size();
  if (!same) {
    // The recording becomes the last flush; the one before stays in the
    // recording until the bands are compared.
    Diverge();
    std::swap(last_, recording_);
    std::swap(binStart_, lastBinStart_);
    std::swap(bins_, lastBins_);
    Bin();
    repeatedLast_.assign(recording_.commands.size(), 0);
    for (const Command& c : last_.commands)
      if (c.last >= 0) repeatedLast_[c.last] = 1;
  }
  // A band whose commands are those it drew last time, and whose pixels do
  // not depend on what was there before them, already shows their pixels;
  // one where some changed draws them again inside their bounds.
  drawBands_.clear();
  const int bands = static_cast<int>(binStart_.size()) - 1;
  bandClip_.resize(bands);
  for (int b = 0; b < bands; ++b) {
    if (binStart_[b + 1] == binStart_[b]) {
      standsAlone_[b] = 0;
      continue;
    }
    const int32_t rowBegin = b * kBandRows;
    Clip clip{0, static_cast<int32_t>(width_) - 1, rowBegin,
              std::min<int32_t>(rowBegin + kBandRows, static_cast<int32_t>(height_)) - 1};
    if (reuse_ && standsAlone_[b] && (same || !ChangedPart(b, &clip))) continue;
    bandClip_[b] = clip;
    drawBands_.push_back(b);
  }
  EndRecording();
  for (int32_t b : drawBands_) {
    standsAlone_[b] = reuse_ && BandStandsAlone(b);
    changed_[b] = 1;
  }
  DrawBands();
}

void Rasterizer::DrawBands() {
  const int count = static_cast<int>(drawBands_.size());
  if (count == 0) return;
  // A band's estimated work: the pixels of primitive bounds in it, sampled
  // ones counted more, and a clear as a fraction of its area.
  bandWork_.resize(binStart_.size() - 1);
  int64_t work = 0;
  for (int32_t b : drawBands_) {
    const int rowBegin = b * kBandRows, rowEnd = std::min<int>(rowBegin + kBandRows, static_cast<int>(height_)) - 1;
    int64_t w = 0;
    for (int32_t i = binStart_[b]; i < binStart_[b + 1]; ++i) {
      const Command& c = last_.commands[bins_[i]];
      if (c.kind == Command::kClear) {
        w += static_cast<int64_t>(width_) * (rowEnd - rowBegin + 1) / 8;
        continue;
      }
      const bool sampled = c.texture && c.state.linear;
      for (int32_t pi = c.firstPrim; pi < c.firstPrim + c.primCount; ++pi) {
        const Prim& p = last_.prims[pi];
        const int rows = std::min(p.y1, rowEnd) - std::max(p.y0, rowBegin) + 1;
        if (rows <= 0) continue;
        const int64_t weight = sampled && !p.unitMap && (p.qu != 0 || p.pv != 0) ? 4 : 1;
        w += static_cast<int64_t>(p.x1 - p.x0 + 1) * rows * weight;
      }
    }
    // Only the changed part of the band is drawn.
    const Clip& clip = bandClip_[b];
    w = w * (clip.x1 - clip.x0 + 1) * (clip.y1 - clip.y0 + 1) / (static_cast<int64_t>(width_) * (rowEnd - rowBegin + 1));
    bandWork_[b] = w;
    work += w;
  }
  // Helpers join for work worth sharing (about kPixelsPerThread each), and,
  // with a budget, only when one thread would not fit it: then as many as
  // bring it within the budget.
  int threads = 1;
  if (threads_ > 1) {
    const int64_t shares = 1 + work / kPixelsPerThread;
    const double estimateNs = static_cast<double>(work) * nsPerWork_;
    if (budgetNs_ == 0)
      threads = static_cast<int>(std::min<int64_t>(threads_, shares));
    else if (estimateNs > static_cast<double>(budgetNs_))
      threads = static_cast<int>(std::min<int64_t>(
          {threads_, shares, static_cast<int64_t>(std::ceil(estimateNs / static_cast<double>(budgetNs_)))}));
  }
  lastFlushThreads_ = threads;
  if (threads <= 1) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t b : drawBands_) DrawBand(b);
    // The time one thread takes per unit of work, for the next estimates.
    if (work >= kMeasuredWork) {
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      nsPerWork_ += (ns / static_cast<double>(work) - nsPerWork_) / 4;
    }
    return;
  }
  // Each thread draws the same bands every flush (every parts-th band), so
  // that their pixels are still in its cache, and takes them heaviest first,
  // so that what is left for others to take is short and the threads finish
  // together.
  const int parts = ParallelParticipants(count, threads);
  bandOrder_.resize(static_cast<size_t>(count));
  auto heavier = [this](int32_t x, int32_t y) { return bandWork_[x] != bandWork_[y] ? bandWork_[x] > bandWork_[y] : x < y; };
  for (int p = 0; p < parts; ++p) {
    const auto first = bandOrder_.begin() + ShareStart(count, parts, p);
    const auto last = bandOrder_.begin() + ShareStart(count, parts, p + 1);
    int i = p;
    for (auto it = first; it != last; ++it, i += parts) *it = drawBands_[i];
    std::sort(first, last, heavier);
  }
  RunParallel(count, threads, [this](int i) { DrawBand(bandOrder_[i]); });
}

namespace {

struct RowContext {
  const Command* cmd;
  const Prim* prim;
  int64_t du, dv;  // texel steps per pixel, 32.32
  bool useRuns;      // texels one to a pixel may go by runs
  bool skipClear;    // clear texels change nothing
  enum { kOpaqueShade, kOpaqueCopy, kOpaqueBlend } opaqueMode;
  uint32_t opaqueAlpha;  // the alpha opaque texels blend with
  SpanFn span;
  Shade shade;
  bool textured;
  uint32_t color;   // the diffuse colour set up
  bool constFill;   // untextured, no stencil
  bool constBlend;  // ... with partial alpha
  // The texel planes are x + u00 and y + v00 (32.32, exact): rows start
  // without floating point.
  bool unitMap;
  int64_t u00, v00;
  uint32_t constBuf[kChunk];
};

// f reduced into [0, full).
inline int64_t ModFixed(int64_t f, int64_t full) {
  if (f >= 0 && f < full) return f;
  f %= full;
  return f < 0 ? f + full : f;
}


MORVELIN_AVX2 inline void Spread8(__m256i v, __m256i* lo, __m256i* hi) {
  // A weight per pixel in its four 16-bit lanes, in the order of unpacked texels.
  v = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
  *lo = _mm256_unpacklo_epi32(v, v);
  *hi = _mm256_unpackhi_epi32(v, v);
}
// (a x (256 - f) + b x f + 128) >> 8 in 16-bit lanes.
MORVELIN_AVX2 inline __m256i Mix256(__m256i a, __m256i b, __m256i f) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), f)),
                               _mm256_mullo_epi16(b, f));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), 8);
}

// A texel position as (index << 8 | weight), then one step on with the wrap.
inline int32_t TakeStep(int64_t& t, int64_t d, int64_t full) {
  const int32_t r = static_cast<int32_t>(((t >> 32) << 8) | ((t >> 24) & 255));
  t += d;
  if (t >= full) t -= full;
  else if (t < 0) t += full;
  return r;
}

// (pair x weights + 128) >> 8 in 32-bit lanes: a texel pair (a, b) per
// channel with weights (256 - f, f).
MORVELIN_AVX2 inline __m256i MixPairs(__m256i pair, __m256i w) {
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pair, w), _mm256_set1_epi32(128)), 8);
}
// Four texel pairs (64 bits each) at texel offsets a b | c d.
MORVELIN_AVX2 inline __m256i TexelPairs(const long long* base, int32_t a, int32_t b, int32_t c, int32_t d) {
  auto two = [](const long long* p, const long long* q) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                                         reinterpret_cast<const double*>(q)));
  };
  const char* bytes = reinterpret_cast<const char*>(base);
  auto at = [bytes](int32_t i) { return reinterpret_cast<const long long*>(bytes + static_cast<ptrdiff_t>(i) * 4); };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(two(at(a), at(b))), two(at(c), at(d)), 1);
}
// Two pixels (one per 128-bit lane) from their texel pairs in both rows:
// across each row, then between the rows. pick selects the pixels' weights.
MORVELIN_AVX2 inline __m256i PairPixels(__m256i top, __m256i bot, __m256i shuffle, __m256i wu, __m256i wv,
                                        __m256i pick) {
  const __m256i u = _mm256_permutevar8x32_epi32(wu, pick), v = _mm256_permutevar8x32_epi32(wv, pick);
  const __m256i h = _mm256_or_si256(MixPairs(_mm256_shuffle_epi8(top, shuffle), u),
                                    _mm256_slli_epi32(MixPairs(_mm256_shuffle_epi8(bot, shuffle), u), 16));
  return MixPairs(h, v);
}

// Bilinear texels of a run, eight at a time: the same steps and roundings as
// Bilinear. tu and tv end where the scalar loop would leave them.
MORVELIN_AVX2 void BilinearRunAvx2(const uint32_t* texels, uint32_t W, uint32_t H, int64_t& tuRef, int64_t& tvRef,
                                   int64_t du, int64_t dv, uint32_t* buf, int run) {
  const int64_t fullU = static_cast<int64_t>(W) << 32, fullV = static_cast<int64_t>(H) << 32;
  int64_t tu = tuRef, tv = tvRef;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), c255 = _mm256_set1_epi32(255);
  const __m256i width = _mm256_set1_epi32(static_cast<int>(W)), height = _mm256_set1_epi32(static_cast<int>(H));
  const int* base = reinterpret_cast<const int*>(texels);
  // Groups that stay clear of the last column and row and do not wrap: the
  // two texel pairs of a pixel are two 64-bit loads, and the texel positions are
  // tu + k du exactly.
  const int64_t lastU = static_cast<int64_t>(W - 1) << 32, lastV = static_cast<int64_t>(H - 1) << 32;
  const __m256i stepUa = _mm256_setr_epi64x(0, du, 4 * du, 5 * du), stepUb = _mm256_setr_epi64x(2 * du, 3 * du, 6 * du, 7 * du);
  const __m256i stepVa = _mm256_setr_epi64x(0, dv, 4 * dv, 5 * dv), stepVb = _mm256_setr_epi64x(2 * dv, 3 * dv, 6 * dv, 7 * dv);
  const long long* row0 = reinterpret_cast<const long long*>(texels);
  const long long* row1 = reinterpret_cast<const long long*>(texels + W);
  const __m256i c256 = _mm256_set1_epi32(256);
  // A texel pair (left, right) as 16-bit lanes, channel by channel.
  const __m256i pairLo = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1, -1, 5,
                                          -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i pairHi = _mm256_add_epi8(pairLo, _mm256_set1_epi16(8));
  const __m256i pick04 = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), pick15 = _mm256_add_epi32(pick04, one);
  const __m256i pick26 = _mm256_add_epi32(pick15, one), pick37 = _mm256_add_epi32(pick26, one);
  int i = 0;
  for (; i + 8 <= run; i += 8) {
    const int64_t tu7 = tu + 7 * du, tv7 = tv + 7 * dv;
    if (tu < lastU && tu7 >= 0 && tu7 < lastU && tv < lastV && tv7 >= 0 && tv7 < lastV) {
      const __m256i tuv = _mm256_set1_epi64x(tu), tvv = _mm256_set1_epi64x(tv);
      const __m256 ua = _mm256_castsi256_ps(_mm256_add_epi64(tuv, stepUa));
      const __m256 ub = _mm256_castsi256_ps(_mm256_add_epi64(tuv, stepUb));
      const __m256 va = _mm256_castsi256_ps(_mm256_add_epi64(tvv, stepVa));
      const __m256 vb = _mm256_castsi256_ps(_mm256_add_epi64(tvv, stepVb));
      // Pixels 0..7 in order: whole texels from the high halves, weights from the low ones.
      const __m256i iu = _mm256_castps_si256(_mm256_shuffle_ps(ua, ub, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m256i iv = _mm256_castps_si256(_mm256_shuffle_ps(va, vb, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m256i fu = _mm256_srli_epi32(_mm256_castps_si256(_mm256_shuffle_ps(ua, ub, _MM_SHUFFLE(2, 0, 2, 0))), 24);
      const __m256i fv = _mm256_srli_epi32(_mm256_castps_si256(_mm256_shuffle_ps(va, vb, _MM_SHUFFLE(2, 0, 2, 0))), 24);
      const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iv, width), iu);
      alignas(32) int32_t o[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(o), at);
      // Pairs of pixels 0 1 | 4 5 and 2 3 | 6 7, from both rows (plain loads
      // measure faster than gathers here).
      const __m256i top01 = TexelPairs(row0, o[0], o[1], o[4], o[5]), bot01 = TexelPairs(row1, o[0], o[1], o[4], o[5]);
      const __m256i top23 = TexelPairs(row0, o[2], o[3], o[6], o[7]), bot23 = TexelPairs(row1, o[2], o[3], o[6], o[7]);
      // Weights (256 - f, f) for the pairs' multiply-adds.
      const __m256i wu = _mm256_or_si256(_mm256_sub_epi32(c256, fu), _mm256_slli_epi32(fu, 16));
      const __m256i wv = _mm256_or_si256(_mm256_sub_epi32(c256, fv), _mm256_slli_epi32(fv, 16));
      const __m256i p04 = PairPixels(top01, bot01, pairLo, wu, wv, pick04);
      const __m256i p15 = PairPixels(top01, bot01, pairHi, wu, wv, pick15);
      const __m256i p26 = PairPixels(top23, bot23, pairLo, wu, wv, pick26);
      const __m256i p37 = PairPixels(top23, bot23, pairHi, wu, wv, pick37);
      const __m256i out = _mm256_packus_epi16(_mm256_packus_epi32(p04, p15), _mm256_packus_epi32(p26, p37));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i), out);
      tu = tu7;
      tv = tv7;
      TakeStep(tu, du, fullU);
      TakeStep(tv, dv, fullV);
      continue;
    }
    const int32_t u0 = TakeStep(tu, du, fullU), v0 = TakeStep(tv, dv, fullV);
    const int32_t u1 = TakeStep(tu, du, fullU), v1 = TakeStep(tv, dv, fullV);
    const int32_t u2 = TakeStep(tu, du, fullU), v2 = TakeStep(tv, dv, fullV);
    const int32_t u3 = TakeStep(tu, du, fullU), v3 = TakeStep(tv, dv, fullV);
    const int32_t u4 = TakeStep(tu, du, fullU), v4 = TakeStep(tv, dv, fullV);
    const int32_t u5 = TakeStep(tu, du, fullU), v5 = TakeStep(tv, dv, fullV);
    const int32_t u6 = TakeStep(tu, du, fullU), v6 = TakeStep(tv, dv, fullV);
    const int32_t u7 = TakeStep(tu, du, fullU), v7 = TakeStep(tv, dv, fullV);
    const __m256i pu = _mm256_setr_epi32(u0, u1, u2, u3, u4, u5, u6, u7);
    const __m256i pv = _mm256_setr_epi32(v0, v1, v2, v3, v4, v5, v6, v7);
    const __m256i x0 = _mm256_srli_epi32(pu, 8), y0 = _mm256_srli_epi32(pv, 8);
    __m256i x1 = _mm256_add_epi32(x0, one), y1 = _mm256_add_epi32(y0, one);
    x1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(x1, width), x1);
    y1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(y1, height), y1);
    const __m256i row0 = _mm256_mullo_epi32(y0, width), row1 = _mm256_mullo_epi32(y1, width);
    const __m256i t00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row0, x0), 4);
    const __m256i t01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row0, x1), 4);
    const __m256i t10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row1, x0), 4);
    const __m256i t11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row1, x1), 4);
    __m256i fuLo, fuHi, fvLo, fvHi;
    Spread8(_mm256_and_si256(pu, c255), &fuLo, &fuHi);
    Spread8(_mm256_and_si256(pv, c255), &fvLo, &fvHi);
    const __m256i topLo = Mix256(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero), fuLo);
    const __m256i topHi = Mix256(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero), fuHi);
    const __m256i botLo = Mix256(_mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), fuLo);
    const __m256i botHi = Mix256(_mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), fuHi);
    const __m256i out = _mm256_packus_epi16(Mix256(topLo, botLo, fvLo), Mix256(topHi, botHi, fvHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i), out);
  }
  for (; i < run; ++i) {
    const uint32_t u0 = static_cast<uint32_t>(tu >> 32), u1 = u0 + 1 == W ? 0 : u0 + 1;
    const uint32_t v0 = static_cast<uint32_t>(tv >> 32), v1 = v0 + 1 == H ? 0 : v0 + 1;
    buf[i] = Bilinear(texels + static_cast<size_t>(v0) * W, texels + static_cast<size_t>(v1) * W, u0, u1,
                      static_cast<uint32_t>(tu >> 24) & 255, static_cast<uint32_t>(tv >> 24) & 255);
    TakeStep(tu, du, fullU);
    TakeStep(tv, dv, fullV);
  }
  tuRef = tu;
  tvRef = tv;
}

// Pixels x + skip .. x + skip + count - 1 of row y, dst and st at the first.
// The texel coordinates are worked out at x and stepped from there, as a
// row drawn from x gives them.
void ShadeTexturedRow(RowContext& rc, uint32_t* dst, uint8_t* st, int x, int y, int count, int skip) {
  const Prim& p = *rc.prim;
  const TexturePixels& tex = *rc.cmd->texture;
  const uint32_t W = tex.width, H = tex.height;
  const bool linear = rc.cmd->state.linear;
  const double half = linear ? 0.0 : 0.5;
  const int64_t fullU = static_cast<int64_t>(W) << 32, fullV = static_cast<int64_t>(H) << 32;
  int64_t tu, tv;
  if (rc.unitMap) {
    tu = ModFixed(rc.u00 + (static_cast<int64_t>(x) << 32), fullU);
    tv = ModFixed(rc.v00 + (static_cast<int64_t>(y) << 32), fullV);
  } else {
    tu = WrapFixed(p.pu * x + p.qu * y + p.ru + half, W);
    tv = WrapFixed(p.pv * x + p.qv * y + p.rv + half, H);
  }
  const int64_t du = rc.du, dv = rc.dv;
  if (skip > 0) {
    tu = ModFixed(tu + du * skip, fullU);
    tv = ModFixed(tv + dv * skip, fullV);
  }
  const uint32_t* texels = tex.data.data();
  const int64_t one = int64_t(1) << 32;
  uint32_t buf[kChunk];

  // Unit steps along the texture's rows with no fraction: the texels themselves.
  bool copy = du == one && dv == 0 && (!linear || ((tu & 0xFFFFFFFF) == 0 && (tv & 0xFFFFFFFF) == 0));
  if (copy) {
    const uint32_t rowIndex = static_cast<uint32_t>(tv >> 32);
    const uint32_t* row = texels + static_cast<size_t>(rowIndex) * W;
    uint32_t iu = static_cast<uint32_t>(tu >> 32);
    if (rc.useRuns && (tex.opaque || tex.runsMade.load(std::memory_order_acquire))) {
      // Rows of one run of partial or clear texels (glyphs) need no walk.
      const uint32_t single = tex.opaque ? kRowMixed : RowKind(tex, rowIndex);
      if (single == kRunPartial && iu + count <= W) {
        rc.span(dst, st, row + iu, count, rc.shade);
        return;
      }
      if (single == kRunClear && rc.skipClear) return;
      // The row's runs, from the one that holds column iu.
      const uint32_t* first = tex.opaque ? nullptr : tex.runs.data() + tex.rowRuns[rowIndex];
      const uint32_t* last = tex.opaque ? nullptr : tex.runs.data() + tex.rowRuns[rowIndex + 1];
      const uint32_t* r = first;
      uint32_t runEnd = tex.opaque ? W : (*r & kRunLength);
      while (runEnd <= iu) runEnd += *++r & kRunLength;
      while (count > 0) {
        const uint32_t kind = tex.opaque ? kRunOpaque : *r >> 30;
        const int n = std::min<int>(count, runEnd - iu);
        if (kind == kRunClear) {
          if (!rc.skipClear) rc.span(dst, st, row + iu, n, rc.shade);
        } else if (kind == kRunOpaque && rc.opaqueMode == RowContext::kOpaqueCopy) {
          // Texels of an opaque run have alpha 255 already, unless the
          // picture has no alpha at all.
          if (tex.opaque) CopyOpaqueSpan(dst, row + iu, n);
          else std::memcpy(dst, row + iu, static_cast<size_t>(n) * 4);
        } else if (kind == kRunOpaque && rc.opaqueMode == RowContext::kOpaqueBlend) {
          BlendConstAlphaSpan(dst, row + iu, n, rc.opaqueAlpha);
        } else {
          rc.span(dst, st, row + iu, n, rc.shade);
        }
        dst += n;
        st += n;
        count -= n;
        iu += n;
        if (iu == runEnd) {
          if (iu == W) {
            iu = 0;
            r = first;
            runEnd = tex.opaque ? W : (*r & kRunLength);
          } else if (r + 1 < last) {
            runEnd += *++r & kRunLength;
          }
        }
      }
      return;
    }
    while (count > 0) {
      int run = std::min<int>(count, W - iu);
      rc.span(dst, st, row + iu, run, rc.shade);
      dst += run;
      st += run;
      count -= run;
      iu += run;
      if (iu == W) iu = 0;
    }
    return;
  }
  auto stepU = [&](int64_t& t) {
    t += du;
    if (t >= fullU) t -= fullU;
    else if (t < 0) t += fullU;
  };
  auto stepV = [&](int64_t& t) {
    t += dv;
    if (t >= fullV) t -= fullV;
    else if (t < 0) t += fullV;
  };
  const bool wide = linear && HaveAvx2();
  while (count > 0) {
    int run = std::min(count, kChunk);
    if (wide) {
      BilinearRunAvx2(texels, W, H, tu, tv, du, dv, buf, run);
    } else if (dv == 0) {
      uint32_t iv = static_cast<uint32_t>(tv >> 32);
      const uint32_t* r0 = texels + static_cast<size_t>(iv) * W;
      if (!linear) {
        for (int i = 0; i < run; ++i) {
          buf[i] = r0[tu >> 32];
          stepU(tu);
        }
      } else {
        uint32_t fv = static_cast<uint32_t>(tv >> 24) & 255;
        const uint32_t* r1 = texels + static_cast<size_t>(iv + 1 == H ? 0 : iv + 1) * W;
        for (int i = 0; i < run; ++i) {
          uint32_t u0 = static_cast<uint32_t>(tu >> 32), u1 = u0 + 1 == W ? 0 : u0 + 1;
          buf[i] = Bilinear(r0, r1, u0, u1, static_cast<uint32_t>(tu >> 24) & 255, fv);
          stepU(tu);
        }
      }
    } else if (!linear) {
      for (int i = 0; i < run; ++i) {
        buf[i] = texels[static_cast<size_t>(tv >> 32) * W + static_cast<size_t>(tu >> 32)];
        stepU(tu);
        stepV(tv);
      }
    } else {
      for (int i = 0; i < run; ++i) {
        uint32_t u0 = static_cast<uint32_t>(tu >> 32), u1 = u0 + 1 == W ? 0 : u0 + 1;
        uint32_t v0 = static_cast<uint32_t>(tv >> 32), v1 = v0 + 1 == H ? 0 : v0 + 1;
        uint32_t fu = static_cast<uint32_t>(tu >> 24) & 255, fv = static_cast<uint32_t>(tv >> 24) & 255;
        const uint32_t* r0 = texels + static_cast<size_t>(v0) * W;
        const uint32_t* r1 = texels + static_cast<size_t>(v1) * W;
        buf[i] = Bilinear(r0, r1, u0, u1, fu, fv);
        stepU(tu);
        stepV(tv);
      }
    }
    rc.span(dst, st, buf, run, rc.shade);
    dst += run;
    st += run;
    count -= run;
  }
}

}  // namespace

// The columns of row y inside a primitive; false when none.
__attribute__((always_inline)) inline bool RowSpan(const Prim& p, const Edge* edges, int y, int64_t* outLo, int64_t* outHi) {
  int64_t lo = p.x0, hi = p.x1;
  const int64_t Y = static_cast<int64_t>(y) * 256;
  for (int e = 0; e < p.edgeCount && lo <= hi; ++e) {
    const Edge& ed = edges[e];
    if (ed.b == 0) {
      if (ed.a > 0) lo = std::max(lo, ed.column);
      else hi = std::min(hi, ed.column);
      continue;
    }
    int64_t k = ed.b * Y + ed.c;
    if (ed.a > 0) lo = std::max(lo, CeilDiv(ed.bias - k, ed.a * 256));
    else if (ed.a < 0) hi = std::min(hi, FloorDiv(k - ed.bias, -ed.a * 256));
    else if (k < ed.bias) hi = lo - 1;
  }
  *outLo = lo;
  *outHi = hi;
  return lo <= hi;
}

template <typename F>
void Rasterizer::ForEachReplacedSpan(const Command& c, int rowBegin, int rowEnd, F f) const {
  if (c.kind == Command::kClear) {
    if (c.clearFlags & kClearTarget) f(int64_t{0}, static_cast<int64_t>(width_) - 1);
    return;
  }
  if (!c.mayReplace) return;
  const PixelState& s = c.state;
  if (s.stencil || (s.alphaTest && !CompareOk(s.alphaFunc, 255, s.alphaRef))) return;
  if (c.texture && !c.texture->opaque &&
      !(c.texture->runsMade.load(std::memory_order_acquire) && c.texture->allOpaque))
    return;
  for (int pi = c.firstPrim; pi < c.firstPrim + c.primCount; ++pi) {
    const Prim& p = last_.prims[pi];
    if ((p.color >> 24) != 255 || p.y0 > rowBegin || p.y1 < rowEnd) continue;
    if (p.rect) {
      if (p.rowLo <= rowBegin && p.rowHi >= rowEnd && f(int64_t{p.colLo}, int64_t{p.colHi})) return;
      continue;
    }
    // Convex: the columns inside on both the first and the last row are
    // inside on every row between.
    int64_t lo0, hi0, lo1, hi1;
    const Edge* edges = last_.edges.data() + p.firstEdge;
    if (RowSpan(p, edges, rowBegin, &lo0, &hi0) && RowSpan(p, edges, rowEnd, &lo1, &hi1) &&
        std::max(lo0, lo1) <= std::min(hi0, hi1) && f(std::max(lo0, lo1), std::min(hi0, hi1)))
      return;
  }
}

bool Rasterizer::CoversBand(const Command& c, int rowBegin, int rowEnd) const {
  if (c.kind == Command::kDraw && !c.mayCover) return false;
  const int64_t last = static_cast<int64_t>(width_) - 1;
  bool covers = false;
  ForEachReplacedSpan(c, rowBegin, rowEnd, [&](int64_t lo, int64_t hi) { return covers = lo == 0 && hi == last; });
  return covers;
}

bool Rasterizer::BandStandsAlone(int band) {
  const int rowBegin = band * kBandRows;
  const int rowEnd = std::min<int>(rowBegin + kBandRows, static_cast<int>(height_)) - 1;
  // The stencil: cleared before anything uses it, or never used. The
  // colour: every pixel painted opaquely by something.
  bool stencilSet = false;
  spans_.clear();
  for (int32_t i = binStart_[band]; i < binStart_[band + 1]; ++i) {
    const Command& c = last_.commands[bins_[i]];
    if (c.kind == Command::kClear && (c.clearFlags & kClearStencil)) stencilSet = true;
    if (c.kind == Command::kDraw && c.state.stencil && !stencilSet) return false;
    ForEachReplacedSpan(c, rowBegin, rowEnd, [&](int64_t lo, int64_t hi) {
      spans_.emplace_back(lo, hi);
      return false;
    });
  }
  std::sort(spans_.begin(), spans_.end());
  int64_t covered = 0;  // columns 0 .. covered - 1
  for (const auto& [lo, hi] : spans_) {
    if (lo > covered) return false;
    covered = std::max(covered, hi + 1);
  }
  return covered >= static_cast<int64_t>(width_);
}

void Rasterizer::ClearBandStencil(int band, const Clip& clip, uint8_t value) {
  // Bands whose stencil nothing has written since it was last cleared to
  // this value keep it.
  if (bandStencil_[band] == value) return;
  const int rows = std::min<int>(kBandRows, static_cast<int>(height_) - band * kBandRows);
  if (clip.x0 == 0 && clip.x1 == static_cast<int32_t>(width_) - 1 && clip.y1 - clip.y0 + 1 == rows) {
    std::memset(stencil_.data() + static_cast<size_t>(clip.y0) * width_, value, static_cast<size_t>(rows) * width_);
    bandStencil_[band] = value;
    return;
  }
  for (int y = clip.y0; y <= clip.y1; ++y)
    std::memset(stencil_.data() + static_cast<size_t>(y) * width_ + clip.x0, value, clip.x1 - clip.x0 + 1);
  bandStencil_[band] = -1;
}

void Rasterizer::DrawBand(int band) {
  // The part of the band to draw.
  const Clip& clip = bandClip_[band];
  const int rowBegin = clip.y0, rowEnd = clip.y1;
  const int64_t colBegin = clip.x0, colEnd = clip.x1;
  const int W = static_cast<int>(width_);
  RowContext rc;
  rc.textured = false;
  // The state and colour the pipeline is set up for.
  const PixelState* setUp = nullptr;
  bool setUpOpaque = false, setUpColor = false;
  AlphaTest alphaTest = kNoAlphaTest;
  // Colour drawn before the last draw that paints the whole band opaquely is
  // never seen: only the stencil work before it is done.
  const int32_t* bin = bins_.data() + binStart_[band];
  const size_t binCount = static_cast<size_t>(binStart_[band + 1] - binStart_[band]);
  const std::vector<Command>& commands = last_.commands;
  const std::vector<Prim>& prims = last_.prims;
  size_t cover = 0;
  for (size_t bi = binCount; bi-- > 0;) {
    if (CoversBand(commands[bin[bi]], rowBegin, rowEnd)) {
      cover = bi;
      break;
    }
  }
  for (size_t ci = 0; ci < binCount; ++ci) {
    const Command& cmd = commands[bin[ci]];
    if (cmd.kind == Command::kClear) {
      if (cmd.clearFlags & kClearStencil) ClearBandStencil(band, clip, cmd.clearStencil);
      if (ci < cover || !(cmd.clearFlags & kClearTarget)) continue;
      for (int y = rowBegin; y <= rowEnd; ++y) {
        uint32_t* row = color_.data() + static_cast<size_t>(y) * W;
        std::fill(row + colBegin, row + colEnd + 1, cmd.clearColor);
      }
      continue;
    }
    if (ci < cover && !cmd.state.stencil) continue;
    if (cmd.y0 > rowEnd || cmd.y1 < rowBegin || cmd.x0 > colEnd || cmd.x1 < colBegin) continue;
    const PixelState& s = cmd.state;
    // Whether the draw may change stencil values.
    const bool stencilWrites =
        s.stencilWriteMask != 0 && (s.stencilPass != StencilOp::Keep || s.stencilFail != StencilOp::Keep);
    if (s.stencil && stencilWrites) bandStencil_[band] = -1;
    rc.cmd = &cmd;
    Shade& sh = rc.shade;
    // Runs of draws in one state (glyphs, masks) set the pipeline up once.
    const bool textured = cmd.texture != nullptr, texOpaque = textured && cmd.texture->opaque;
    const bool sameState = setUp && textured == rc.textured && texOpaque == setUpOpaque && s == *setUp;
    setUp = &s;
    setUpOpaque = texOpaque;
    rc.textured = textured;
    if (!sameState) {
      setUpColor = false;
      alphaTest = !s.alphaTest                     ? kNoAlphaTest
                  : s.alphaFunc != Compare::Greater ? kAlphaAny
                  : s.alphaRef == 0                 ? kAlphaNonZero
                                                    : kAlphaGreater;
      sh.srcOr = _mm_set1_epi32(rc.textured && cmd.texture->opaque ? static_cast<int>(0xFF000000u) : 0);
      sh.alphaRef = _mm_set1_epi32(s.alphaRef);
      sh.alphaFunc = MasksOf(s.alphaFunc);
      sh.stencilFunc = MasksOf(s.stencilFunc);
      sh.stencilRefMasked = _mm_set1_epi32(s.stencilRef & s.stencilMask);
      sh.stencilMask = _mm_set1_epi32(s.stencilMask);
      // A partial write mask is merged after shading (below).
      sh.stencilWrite = _mm_set1_epi32(s.stencilWriteMask != 0 ? -1 : 0);
      auto keep = [](StencilOp op) { return _mm_set1_epi32(op == StencilOp::Keep ? -1 : 0); };
      auto ref = [&](StencilOp op) { return _mm_set1_epi32(op == StencilOp::Replace ? s.stencilRef : 0); };
      sh.passKeep = keep(s.stencilPass);
      sh.passRef = ref(s.stencilPass);
      sh.failKeep = keep(s.stencilFail);
      sh.failRef = ref(s.stencilFail);
    }
    for (int pi = cmd.firstPrim; pi < cmd.firstPrim + cmd.primCount; ++pi) {
      const Prim& p = prims[pi];
      int ya = std::max(p.y0, rowBegin), yb = std::min(p.y1, rowEnd);
      if (ya > yb) continue;
      rc.prim = &p;
      if (rc.textured) {
        rc.du = p.du;
        rc.dv = p.dv;
        rc.unitMap = p.unitMap;
        rc.u00 = p.u00;
        rc.v00 = p.v00;
      }
      if (p.rect) {
        ya = std::max(ya, p.rowLo);
        yb = std::min(yb, p.rowHi);
        if (ya > yb) continue;
      }
      const bool partialWrite = s.stencil && s.stencilWriteMask != 0xFF && s.stencilWriteMask != 0;
      const Edge* edges = last_.edges.data() + p.firstEdge;
      if (!setUpColor || p.color != rc.color) {
        setUpColor = true;
        rc.color = p.color;
        const Modulate mod = p.color == 0xFFFFFFFFu                 ? kModulateNone
                             : (p.color & 0x00FFFFFFu) == 0x00FFFFFFu ? kModulateAlpha
                                                                      : kModulateAll;
        sh.diffuse16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(p.color)), _mm_setzero_si128());
        sh.diffuseAlpha32 = _mm_set1_epi32(static_cast<int>(p.color >> 24));
        uint32_t alpha = p.color >> 24;
        rc.constFill = !rc.textured && !s.stencil && (!s.blend || alpha == 255);
        rc.constBlend = !rc.textured && !s.stencil && !rc.constFill;
        if (!rc.textured && !rc.constFill && !rc.constBlend) std::fill(rc.constBuf, rc.constBuf + kChunk, p.color);
        // Untextured draws shade their colour as the source: no modulation.
        rc.span = PickSpan(rc.textured ? mod : kModulateNone, alphaTest, s.stencil, s.blend, true, stencilWrites);
        rc.useRuns = rc.textured && !s.stencil;
        rc.skipClear = s.blend || (s.alphaTest && !CompareOk(s.alphaFunc, 0, s.alphaRef));
        rc.opaqueMode = RowContext::kOpaqueShade;
        rc.opaqueAlpha = alpha;
        if (!s.alphaTest || CompareOk(s.alphaFunc, alpha, s.alphaRef)) {
          if (mod == kModulateNone || (mod == kModulateAlpha && !s.blend)) rc.opaqueMode = RowContext::kOpaqueCopy;
          else if (mod == kModulateAlpha) rc.opaqueMode = RowContext::kOpaqueBlend;
        }
      }
      for (int y = ya; y <= yb; ++y) {
        int64_t lo = p.colLo, hi = p.colHi;
        if (!p.rect && !RowSpan(p, edges, y, &lo, &hi)) continue;
        // Texels are found from the row's first pixel (or its chunk's) on,
        // also where only part of it is drawn: the pixels are the same.
        const int64_t from = std::max(lo, colBegin), to = std::min(hi, colEnd);
        if (from > to) continue;
        const int x = static_cast<int>(from), count = static_cast<int>(to - from + 1);
        uint32_t* dst = color_.data() + static_cast<size_t>(y) * W + x;
        uint8_t* st = stencil_.data() + static_cast<size_t>(y) * W + x;
        uint8_t saved[kChunk];
        if (partialWrite) {
          // Bits outside the write mask keep their values: shade with a full
          // mask, then merge. Rows longer than a chunk go piece by piece.
          for (int64_t chunk = lo; chunk <= hi; chunk += kChunk) {
            const int64_t a = std::max(chunk, from), b = std::min({hi, chunk + kChunk - 1, to});
            if (a > b) continue;
            const int off = static_cast<int>(a - from), run = static_cast<int>(b - a + 1);
            std::memcpy(saved, st + off, run);
            if (rc.textured) {
              ShadeTexturedRow(rc, dst + off, st + off, static_cast<int>(chunk), y, run, static_cast<int>(a - chunk));
            } else {
              rc.span(dst + off, st + off, rc.constBuf, run, sh);
            }
            for (int i = 0; i < run; ++i)
              st[off + i] = static_cast<uint8_t>((saved[i] & ~s.stencilWriteMask) | (st[off + i] & s.stencilWriteMask));
          }
          continue;
        }
        if (rc.textured) {
          ShadeTexturedRow(rc, dst, st, static_cast<int>(lo), y, count, static_cast<int>(from - lo));
        } else if (rc.constFill) {
          FillSpan(dst, count, p.color);
        } else if (rc.constBlend) {
          BlendConstSpan(dst, count, p.color);
        } else {
          for (int off = 0; off < count; off += kChunk)
            rc.span(dst + off, st + off, rc.constBuf, std::min(kChunk, count - off), sh);
        }
      }
    }
  }
}

}  // namespace plat::gfx::detail
