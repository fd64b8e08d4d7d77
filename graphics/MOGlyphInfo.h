// Where one glyph of a laid-out glyph string lies in the text texture, and how
// it takes part in line breaking. Callers of the text renderer own arrays of
// MOGlyphInfo::kMaxGlyphs.
#pragma once

#include <cstdint>

struct MOGlyphInfo {
  static constexpr int kMaxGlyphs = 1000;

  int32_t x = 0;            // left column of the glyph's cell in the texture
  int32_t y = 0;            // top row of the glyph's line in the texture
  int32_t width = 0;        // columns of the cell: the pen advance actually taken
  int32_t height = 0;       // line height: the font height of the layout
  int32_t originX = 0;      // left bearing; the pixels are stored without it
  float widthFactor = 0;    // 0.5 for a single-byte character, 1.0 for a double-byte one
  uint8_t noLineStart = 0;  // 1: the character must not begin a line
};
