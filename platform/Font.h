// A font at one cell size: text metrics and 65-level grey glyph bitmaps for
// Shift-JIS character codes. Fonts come from a FontLibrary, which owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

// Grey levels of a glyph bitmap run from 0 (no ink) to kGlyphMaxLevel (full ink).
constexpr int kGlyphMaxLevel = 64;

// Bytes between two rows of a glyph bitmap: the width rounded up to 4.
constexpr size_t GlyphPitch(int blackBoxWidth) {
  return blackBoxWidth > 0 ? (static_cast<size_t>(blackBoxWidth) + 3) & ~size_t{3} : 0;
}

// Metrics of the whole font, in pixels.
struct FontMetrics {
  int ascent = 0;            // baseline up to the top of the cell
  int descent = 0;           // baseline down to the bottom of the cell
  int height = 0;            // ascent + descent
  int averageCharWidth = 0;  // the face's average character width at this size
};

// Metrics of one glyph, in pixels.
struct GlyphMetrics {
  int blackBoxWidth = 0;   // columns of the bitmap
  int blackBoxHeight = 0;  // rows of the bitmap
  int originX = 0;         // pen position to the left edge of the bitmap
  int originY = 0;         // baseline up to the top edge of the bitmap
  int cellIncX = 0;        // pen advance
  int cellIncY = 0;        // always 0: text runs horizontally
};

class FontLibrary;

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontMetrics& metrics() const;
  // CP932 name of the family actually used (an alias or a missing face gives
  // the default Japanese family's name).
  const std::string& familyName() const;

  // The grey bitmap of one character. code: a double-byte character as
  // lead * 256 + trail, a single-byte one as the byte. Returns the bitmap's size
  // in bytes and fills *metrics (when given). With a null buffer nothing is
  // copied (the size query); otherwise the bitmap is copied into buffer, top row
  // first, rows GlyphPitch(blackBoxWidth) bytes apart, padding bytes 0, values
  // 0..kGlyphMaxLevel; -1 when bufferSize is too small (metrics untouched).
  // A blank glyph (a space) has size 0, a 0x0 box, origin (0, 0) and its
  // advance. A code the face has no glyph for gives the face's missing-glyph
  // symbol, so every code yields a glyph.
  long RenderGlyph(unsigned code, GlyphMetrics* metrics, uint8_t* buffer, size_t bufferSize) const;

 private:
  friend class FontLibrary;
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
