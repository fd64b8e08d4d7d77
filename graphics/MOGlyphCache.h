// Rendered glyph bitmaps by font and character code, so that a glyph the
// text rasteriser has drawn once costs a look-up afterwards. The fonts are the
// process-wide library's, which outlive the cache. Held to kMaxBytes of
// bitmaps: past that everything is dropped and rendered afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Font.h"

class MOGlyphCache {
 public:
  static constexpr size_t kMaxBytes = size_t{16} << 20;

  struct Glyph {
    plat::GlyphMetrics metrics;
    std::vector<uint8_t> bits;  // plat::Font::RenderGlyph's bitmap; empty for a blank glyph
  };

  MOGlyphCache();
  ~MOGlyphCache();
  MOGlyphCache(const MOGlyphCache&) = delete;
  MOGlyphCache& operator=(const MOGlyphCache&) = delete;

  // The glyph of `code` in `font`, rendered on first use. The reference stays
  // valid until the next Get or Clear.
  const Glyph& Get(const plat::Font& font, unsigned code);
  void Clear();

 private:
  using Glyphs = std::unordered_map<unsigned, Glyph>;

  std::unordered_map<const plat::Font*, Glyphs> fonts_;
  const plat::Font* lastFont_ = nullptr;
  Glyphs* lastGlyphs_ = nullptr;
  size_t bytes_ = 0;
};
