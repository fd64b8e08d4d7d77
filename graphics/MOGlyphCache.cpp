/*
 * Looks a glyph up by font address, then by character code, and renders it on a miss: one call for
 * the size, a second for the bits. The last font's map is remembered, which spares a run of text
 * the outer look-up.
 */
#include "graphics/MOGlyphCache.h"

MOGlyphCache::MOGlyphCache() = default;

MOGlyphCache::~MOGlyphCache() = default;

const MOGlyphCache::Glyph& MOGlyphCache::Get(const plat::Font& font, unsigned code) {
  if (&font != lastFont_) {
    lastFont_ = &font;
    lastGlyphs_ = &fonts_[&font];
  }
  auto found = lastGlyphs_->find(code);
  if (found != lastGlyphs_->end()) return found->second;

  Glyph glyph;
  const long size = font.RenderGlyph(code, &glyph.metrics, nullptr, 0);
  if (size > 0) {
    glyph.bits.resize(static_cast<size_t>(size));
    if (font.RenderGlyph(code, &glyph.metrics, glyph.bits.data(), glyph.bits.size()) != size) {
      // The font answered the size query but not the fetch: keep the advance only.
      glyph.bits.clear();
      glyph.metrics.blackBoxWidth = glyph.metrics.blackBoxHeight = 0;
      glyph.metrics.originX = glyph.metrics.originY = 0;
    }
  }
  // Checked before the glyph is stored. Clear nulls lastGlyphs_, so the font's map is made anew
  // before the insert.
  if (bytes_ + glyph.bits.size() > kMaxBytes) {
    Clear();
    lastFont_ = &font;
    lastGlyphs_ = &fonts_[&font];
  }
  bytes_ += glyph.bits.size();
  return lastGlyphs_->emplace(code, std::move(glyph)).first->second;
}

void MOGlyphCache::Clear() {
  fonts_.clear();
  lastFont_ = nullptr;
  lastGlyphs_ = nullptr;
  bytes_ = 0;
}
