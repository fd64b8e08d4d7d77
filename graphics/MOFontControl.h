// The text renderer: every text on screen is a Shift-JIS display string with
// '@' markup, parsed into a code stream and a glyph string (ParseText), laid
// out and rasterised into one new 512x512 texture, and shown as one layer per
// glyph (two with a shadow) in the layer group of its text slot (DrawText),
// until the slot is released (ReleaseTextSlot).
//
// Markup: "@@" a literal '@'; "@n" new line; "@m" end of the speaker's name
// line (the text goes on 8 pixels lower, and later lines of the drawing start
// at the width of "「"); "@b" half new line; "@c" and "@s" with 8 hex digits
// AARRGGBB the text and shadow colour; "@w" and "@h" with 2 hex digits the
// char width and height; "@r" back to the style; "@[" base ":" ruby "]" the
// ruby text centred over the base. '@' with any other character drops both.
//
// Ruby entries made by ParseText are used in order by the drawings that
// follow, until the next ReleaseTextSlot resets both counters.
//
// One global instance; user-interface thread only.
#pragma once

#include <cstdint>

#include "graphics/MOGlyphInfo.h"
#include "graphics/MORubyEntry.h"
#include "graphics/MOTextCode.h"
#include "graphics/MOTextStyle.h"

class MOFontControl {
 public:
  static constexpr int kSlotCount = 200;
  static constexpr int kCodeTableSize = 50;
  static constexpr int kCharTableSize = 1000;
  static constexpr int kMaxRubyEntries = 100;
  // Bytes of a glyph string buffer, the NUL included.
  static constexpr int kMaxGlyphBytes = 1000;
  // The texture of one drawing.
  static constexpr int kTextureSize = 512;
  // Glyph layers stay below this id (the side panels, the high movie layer and the screen curtain).
  static constexpr int kGlyphLayerEnd = 5200;

  MOFontControl();
  virtual void ResetCodeTable();
  virtual ~MOFontControl();
  MOFontControl(const MOFontControl&) = delete;
  MOFontControl& operator=(const MOFontControl&) = delete;

  // Parses a display string into codes (room for kMaxTextCodes words, ended
  // by kTextEnd) and the glyph string (room for kMaxGlyphBytes bytes, ended by
  // NUL), and stores one ruby entry per "@[" with the base width rubyAdvance
  // pixels per base character. Text that does not fit is cut at a character;
  // markup cut short by the end of the string is dropped; past
  // kMaxRubyEntries the ruby text is dropped but the code stays. Returns the
  // glyph-string bytes of plain characters and ruby bases.
  int32_t ParseText(const char* text, uint16_t* codes, char* glyphs, int32_t rubyAdvance);

  // Zeroes the style and stores the values (colours as ARGB); returns style.
  MOTextStyle* MakeTextStyle(MOTextStyle* style, uint32_t textColor, uint32_t shadowColor, uint8_t shadow, float x,
                             float y, float keptValue1, float keptValue2, float glyphSpacing, float lineSpacing,
                             float charWidth, float charHeight, int32_t drawMode);

  // Draws a parsed text into a text slot (-1: a free slot of 2 to 51, marked
  // until released). wrapWidth: pixels from the style's x; firstLayer: id of
  // the first glyph layer (-1: the first free id from 100); fontWidth and
  // fontHeight: the rasteriser's font (faceName null: "ＭＳ ゴシック"); cursor 1:
  // the click-wait cursor once the text has appeared; stopLine: 0, or the
  // line at whose first glyph the drawing stops; clipTop: 0, or a canvas y
  // above which no glyph is drawn; startDelay: 0, or the delay in ms of every
  // glyph when fading in; nested: 1 for the renderer's own ruby drawings;
  // stopAtOverflow 1: the drawing ends at the first glyph that would wrap.
  // glyphInfos needs room for MOGlyphInfo::kMaxGlyphs. Returns the slot, or
  // -1 when codes, style or glyphInfos is null or the slot is not 0 to 199
  // (or none is free).
  int32_t DrawText(MOTextStyle* style, const uint16_t* codes, int32_t slot, const char* glyphs,
                   MOGlyphInfo* glyphInfos, int32_t wrapWidth, int32_t firstLayer, int32_t fontWidth,
                   int32_t fontHeight, const char* faceName, uint8_t cursor, int32_t stopLine, int32_t clipTop,
                   int32_t startDelay, uint8_t nested, uint8_t stopAtOverflow);

  // DrawText's layout without texture or layers, for counting lines: the
  // lines taken plus one go to the message window; a ruby code only uses up
  // its entry. The byte and the rectangle are not used. Returns the slot, or
  // -1 when codes, style or glyphInfos is null or the slot is not 0 to 199.
  int32_t MeasureText(MOTextStyle* style, const uint16_t* codes, int32_t slot, const char* glyphs,
                      MOGlyphInfo* glyphInfos, int32_t wrapWidth, int32_t firstLayer, int32_t fontWidth,
                      int32_t fontHeight, const char* faceName, uint8_t unused, int32_t stopLine, int32_t clipTop,
                      void* rectangle);

  // Frees the slot's layers and their texture, clears its mark (slots below
  // 100) and resets the ruby entries. Slots outside 0 to 199 are ignored.
  void ReleaseTextSlot(int32_t slot);

  // Ruby entries parsed and drawn since the last release.
  int32_t GetRubyCount() const { return rubyCount_; }
  int32_t GetRubyDrawIndex() const { return rubyDrawIndex_; }
  const MORubyEntry& GetRubyEntry(int index) const { return rubyEntries_[index]; }
  bool IsSlotMarked(int32_t slot) const { return slot >= 0 && slot < kSlotCount && slotMarks_[slot] != 0; }

  // Tests: back to the constructed state.
  void ResetForTests();

 private:
  enum class Pass { Draw, Measure };
  struct Layout;

  int32_t ParseInto(const char* text, uint16_t* codes, char* glyphs, int32_t rubyAdvance, bool rubyMarkup);
  int32_t Run(Pass pass, MOTextStyle* style, const uint16_t* codes, int32_t slot, const char* glyphs,
              MOGlyphInfo* infos, int32_t wrapWidth, int32_t firstLayer, int32_t fontWidth, int32_t fontHeight,
              const char* faceName, uint8_t cursor, int32_t stopLine, int32_t clipTop, int32_t startDelay,
              uint8_t nested, uint8_t stopAtOverflow);
  void DrawRuby(Layout& layout);
  // Ends a drawing before its end code: the ruby codes left are used up.
  void SkipRubyCodes(const uint16_t* codes, int from);

  uint16_t codeTable_[kCodeTableSize] = {};
  uint8_t slotMarks_[kSlotCount] = {};
  uint16_t charTable_[kCharTableSize] = {};
  MORubyEntry rubyEntries_[kMaxRubyEntries];
  int32_t rubyCount_ = 0;
  int32_t rubyDrawIndex_ = 0;
};

extern MOFontControl g_fontControl;
