// The style of one text drawing, filled by its caller (MOFontControl::MakeTextStyle)
// and read by the text renderer, which writes back the last layer it used.
#pragma once

#include <cstdint>

struct MOTextStyle {
  // Four channels of 0 to 1.
  struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    static Color FromArgb(uint32_t argb) {
      return Color{static_cast<float>(argb >> 16 & 255) / 255.0f, static_cast<float>(argb >> 8 & 255) / 255.0f,
                   static_cast<float>(argb & 255) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
    }
    // Each channel held to 0..1, times 255, rounded half up.
    uint32_t ToArgb() const { return Byte(a) << 24 | Byte(r) << 16 | Byte(g) << 8 | Byte(b); }

   private:
    static uint32_t Byte(float v) {
      if (!(v > 0.0f)) return 0;
      if (v >= 1.0f) return 255;
      return static_cast<uint32_t>(v * 255.0f + 0.5f);
    }
  };

  Color textColor;
  Color unusedColors[4];     // not read
  Color shadowColor;
  uint8_t shadow = 0;        // 1: every glyph gets a copy one pixel right and down in the shadow colour
  uint8_t reserved = 0;
  float x = 0;               // left of the text on the canvas
  float y = 0;               // bottom of the first line: a glyph's top is y + pen y - char height
  float keptValues[2] = {};  // the caller's, not read by the renderer
  float glyphSpacing = 0;    // added after each glyph
  float lineSpacing = 0;     // added to the char height at each line step
  float charWidth = 0;       // nominal glyph width for the wrap test
  float charHeight = 0;      // glyph height on screen and the line step
  int32_t drawMode = 0;      // kDrawFadeIn: glyphs fade in one after another; else they appear at once
  int32_t fadeBase = 0;      // ms added to every glyph's start delay when fading in
  int32_t lastLayer = 0;     // written by the renderer: id of the last glyph layer

  static constexpr int32_t kDrawFadeIn = 2;
};
