/*
 * Turns marked-up Shift-JIS text into glyph layers in two stages. The parser splits a string into
 * a stream of code words and a separate glyph string; Run then walks the codes with a pen, taking
 * the metrics of the next glyph at each glyph code. Drawing and measuring share that walk, but
 * only drawing makes a texture and layers. Ruby texts wait in one array and are matched to their
 * codes by a running index, so texts must be laid out in the order they were parsed, before a
 * release sets both counters back.
 */
#include "graphics/MOFontControl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/MOSystemData.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/SjisText.h"


namespace {

constexpr uint16_t kCodeTableSeed[] = {0x0209, 0x0309, 0x0A04, 0x0707, 0x0D09, 0x1109};

constexpr float kSpeakerLineGap = 8;

// Fading in: the glyphs of a fast text speed appear together.
constexpr uint32_t kFastTextSpeed = 5;
constexpr uint32_t kGlyphFadeMs = 200;
constexpr uint32_t kQuickFadeMs = 10;

// The click-wait cursor.
constexpr char kCursorAnime[] = "CursorAnime";
constexpr float kCursorX = 964, kCursorY = 710;
constexpr int32_t kCursorSize = 40;
constexpr int32_t kCursorSlot = 91;

// Ruby: 12-pixel glyphs in slot 1.
constexpr int32_t kRubySlot = 1;
constexpr int32_t kRubyCell = 12;
constexpr int32_t kRubyFontWidth = 6, kRubyFontHeight = 12;
constexpr int32_t kRubyAdvance = 8;
constexpr int32_t kRubyWrapWidth = 800;
constexpr float kRubyLineSpacing = 16;
constexpr float kRubyKeptValue1 = 500, kRubyKeptValue2 = 100;
constexpr uint32_t kRubyShadowColor = 0xFF000000;

// Slots handed out for slot -1: groups no other user has.
constexpr int32_t kFreeSlotFirst = 2, kFreeSlotLast = 51;

bool IsLead(unsigned char c) { return plat::IsSjisLead(c); }

// Bytes of the character at p: a lead byte with a trail byte makes two.
int CharBytes(const unsigned char* p) { return IsLead(p[0]) && p[1] != 0 ? 2 : 1; }

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Reads `digits` characters at s[i] as hex digits (other characters count as
// 0); false when the string ends first.
bool ReadHex(const unsigned char* s, size_t& i, int digits, uint32_t* value) {
  uint32_t v = 0;
  for (int k = 0; k < digits; ++k) {
    if (s[i] == 0) return false;
    // A double-byte character uses up one digit place, worth 0, and both its bytes are passed, so
    // the parse stays on a character boundary.
    const int len = CharBytes(s + i);
    v = v * 16 + static_cast<uint32_t>(len == 1 ? HexDigit(s[i]) : 0);
    i += static_cast<size_t>(len);
  }
  *value = v;
  return true;
}

uint32_t TextSpeed() {
  const MOSystemData* data = MOGraphicsHost::Get().GetSystemData();
  return data ? data->textSpeed : 0;
}

// The font face of the settings; empty for none.
std::string ConfiguredFace() {
  const MOSystemData* data = MOGraphicsHost::Get().GetSystemData();
  if (!data) return {};
  // The field bounds the length, so a name that fills it without a NUL is not read past its end.
  return std::string(data->fontFace, strnlen(data->fontFace, sizeof data->fontFace));
}

// Splits AARRGGBB into red, green, blue, alpha order as floats from 0 to 255: 0xFF000000 becomes
// 0, 0, 0, 255.
void SetColor(MOLayer& l, uint32_t argb) {
  l.color[0] = static_cast<float>(argb >> 16 & 255);
  l.color[1] = static_cast<float>(argb >> 8 & 255);
  l.color[2] = static_cast<float>(argb & 255);
  l.color[3] = static_cast<float>(argb >> 24);
}

// Takes 64 bits so that callers can multiply speed by glyph number without wrapping; a negative
// delay becomes 0 and a huge one the largest value.
uint32_t ClampMs(int64_t ms) {
  if (ms < 0) return 0;
  if (ms > static_cast<int64_t>(UINT32_MAX)) return UINT32_MAX;
  return static_cast<uint32_t>(ms);
}

// Cuts off the fraction (12.9 gives 12). The negated test also sends NaN to 0, and the upper limit
// keeps the cast in range, as converting a float too large for the type is undefined.
uint32_t PixelSize(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65536.0f) return 65536;
  return static_cast<uint32_t>(v);
}

// Submits a glyph layer at its id or the next free one above it, below
// MOFontControl::kGlyphLayerEnd; false, nothing submitted, when there is none.
bool SubmitGlyphLayer(MOLayer& l) {
  if (l.id < 0 || l.id >= MOFontControl::kGlyphLayerEnd) return false;
  const int id = g_layerControl.FindFreeLayer(l.id);
  // The wanted id is not negative here, so the first test also turns down a negative answer.
  if (id < l.id || id >= MOFontControl::kGlyphLayerEnd) return false;
  l.id = id;
  g_layerControl.SetLayer(&l);
  // The id is read back after the call, and a negative one counts as not submitted. On success the
  // caller finds the id really used in l.id.
  return l.id >= 0;
}

}  // namespace

// The state of one drawing or measuring pass.
struct MOFontControl::Layout {
  Pass pass = Pass::Draw;
  MOTextStyle* style = nullptr;
  const uint16_t* codes = nullptr;
  int32_t slot = 0;
  const MOGlyphInfo* infos = nullptr;
  int glyphCount = 0;
  int32_t wrapWidth = 0;
  int32_t firstLayer = 0;
  int32_t fontHeight = 0;
  int32_t stopLine = 0;
  int32_t clipTop = 0;
  int32_t startDelay = 0;
  bool nested = false;
  bool stopAtOverflow = false;
  bool measuring = false;  // the message window counts lines
  // False when rasterising failed or when only lines are being counted; the layout still runs to
  // its end.
  bool submit = false;     // layers go to the layer table
  MOTextureHandle texture;
  bool textureHeld = false;  // a submitted layer holds the texture
  uint32_t speed = 0;

  // Relative to the style's position. penY marks the bottom of the current line: a glyph's top is
  // at style->y + penY - charHeight, so the first line lies above style->y.
  float penX = 0, penY = 0;
  float charWidth = 0, charHeight = 0;
  uint32_t textArgb = 0, shadowArgb = 0;
  int32_t line = 0;
  int glyph = 0;
  int32_t count = 0;
  bool speakerDone = false;
  // Glyphs let past the wrap width; a wrap sets it back to 0.
  int32_t hung = 0;
  // Starts at 1 for the line the pen is already on.
  int32_t countedLines = 1;
  int next = 0;  // the next code word
  bool stopped = false;

  float LineStart() const { return speakerDone ? static_cast<float>(g_textureControl.GetQuoteWidth()) : 0.0f; }
  bool CountsLines() const { return measuring || pass == Pass::Measure; }
  bool Fits(const MOGlyphInfo& e) const {
    // A glyph that ends exactly on the wrap width still fits. With wrapWidth 800, charWidth 24 and
    // widthFactor 1, penX 776 fits and 777 does not.
    return !(static_cast<float>(wrapWidth) < charWidth * e.widthFactor + penX);
  }
  // A glyph that must not start a line may stand past the edge instead of wrapping, but only one:
  // with hung at 1 the next such glyph wraps.
  bool Hangs(const MOGlyphInfo& e) const { return e.noLineStart != 0 && hung <= 0; }
  // Compares the top edge of the glyph, so one that lies partly above clipTop is left out whole.
  bool Clipped() const { return clipTop > 0 && static_cast<float>(clipTop) > style->y + penY - charHeight; }
};

MOFontControl::MOFontControl() = default;

MOFontControl::~MOFontControl() = default;

void MOFontControl::ResetCodeTable() {
  std::memset(codeTable_, 0, sizeof codeTable_);
  std::memcpy(codeTable_, kCodeTableSeed, sizeof kCodeTableSeed);
}

void MOFontControl::ResetForTests() {
  // Zeroed without the seed, because that is how the member starts; ResetCodeTable is what puts
  // the seed in.
  std::memset(codeTable_, 0, sizeof codeTable_);
  std::memset(slotMarks_, 0, sizeof slotMarks_);
  std::memset(charTable_, 0, sizeof charTable_);
  for (MORubyEntry& e : rubyEntries_) e = MORubyEntry{};
  rubyCount_ = 0;
  rubyDrawIndex_ = 0;
}

// ---- parsing --------------------------------------------------------------------

int32_t MOFontControl::ParseText(const char* text, uint16_t* codes, char* glyphs, int32_t rubyAdvance) {
  return ParseInto(text, codes, glyphs, rubyAdvance, true);
}

// Fills two outputs that must stay in step: each kTextGlyph word stands for one character of the
// glyph string, while markup adds words only. A ruby's code word goes in front of its base glyphs
// and its text goes to an entry instead of the stream. With rubyMarkup false no entry is added,
// which lets DrawRuby parse an entry's text without changing the table it reads from.
int32_t MOFontControl::ParseInto(const char* text, uint16_t* codes, char* glyphs, int32_t rubyAdvance,
                                 bool rubyMarkup) {
  if (!codes || !glyphs) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  int nc = 0, ng = 0;
  int32_t count = 0;
  // Room for the end code and the NUL is always kept.
  auto room = [&](int words, int bytes) { return nc + words < kMaxTextCodes && ng + bytes < kMaxGlyphBytes; };
  // Does no check of its own; room must have been asked for first.
  auto addGlyph = [&](const unsigned char* p, int len) {
    std::memcpy(glyphs + ng, p, static_cast<size_t>(len));
    ng += len;
    codes[nc++] = kTextGlyph;
  };

  size_t i = 0;
  bool done = false;
  while (!done && s[i] != 0) {
    if (s[i] != '@') {
      const int len = CharBytes(s + i);
      if ((len == 1 && IsLead(s[i])) || !room(1, len)) break;  // a lead byte at the end, or no room
      addGlyph(s + i, len);
      // Counts bytes, not characters: a double-byte character adds 2.
      count += len;
      i += static_cast<size_t>(len);
      continue;
    }
    const unsigned char mark = s[i + 1];
    if (mark == 0) break;
    if (IsLead(mark)) {
      // '@' and a double-byte character: both dropped.
      i += static_cast<size_t>(1 + CharBytes(s + i + 1));
      continue;
    }
    i += 2;
    switch (mark) {
      case '@':
        if (!room(1, 1)) {
          // The break below leaves only the switch, so the flag is what ends the outer loop.
          done = true;
          break;
        }
        // Stored as a glyph but left out of count: "a@@b" stores three glyphs and returns 2.
        addGlyph(reinterpret_cast<const unsigned char*>("@"), 1);
        // Entered once, in the first zero entry; when the table is full it is left out and the
        // text is not affected.
        if (std::find(std::begin(charTable_), std::end(charTable_), uint16_t{'@'}) == std::end(charTable_)) {
          uint16_t* freeEntry = std::find(std::begin(charTable_), std::end(charTable_), uint16_t{0});
          if (freeEntry != std::end(charTable_)) *freeEntry = '@';
        }
        break;
      case 'n':
      case 'm':
      case 'b':
      case 'r':
        if (!room(1, 0)) {
          done = true;
          break;
        }
        codes[nc++] = mark == 'n' ? kTextNewLine : mark == 'm' ? kTextSpeakerEnd : mark == 'b' ? kTextHalfLine
                                                                                              : kTextResetStyle;
        break;
      case 'c':
      case 's':
      case 'w':
      case 'h': {
        // Colours: 8 digits in two words, high first; sizes: 2 digits in one.
        const uint16_t code = mark == 'c'   ? kTextColor
                              : mark == 's' ? kTextShadowColor
                              : mark == 'w' ? kTextCharWidth
                                            : kTextCharHeight;
        // The layout steps over operands by the same function, so the number of words written here
        // has to agree with it.
        const int words = TextCodeOperands(code);
        uint32_t v = 0;
        // The code word is written only after this test, so markup that is cut short leaves no
        // code without its operands.
        if (!ReadHex(s, i, words == 2 ? 8 : 2, &v) || !room(1 + words, 0)) {
          done = true;
          break;
        }
        codes[nc++] = code;
        // "@cFF804020" gives the words 0xFF80 and 0x4020; a size has the low word alone, so "@w18"
        // gives 24.
        if (words == 2) codes[nc++] = static_cast<uint16_t>(v >> 16);
        codes[nc++] = static_cast<uint16_t>(v & 0xFFFF);
        break;
      }
      case '[': {
        if (!rubyMarkup) break;  // no ruby within a ruby text
        if (!room(1, 0)) {
          done = true;
          break;
        }
        codes[nc++] = kTextRuby;
        // With the table full the code word is still in the stream. Its index then reaches
        // rubyCount_ or more, and DrawRuby shows nothing for it.
        MORubyEntry* entry = rubyCount_ < kMaxRubyEntries ? &rubyEntries_[rubyCount_] : nullptr;
        // With rubyAdvance 24, a base of two double-byte characters and one half-width character
        // is 24 + 24 + 12 = 60 wide.
        int32_t baseWidth = 0;
        // The base, up to a ':' that starts a character.
        while (s[i] != 0 && s[i] != ':') {
          // Markup is not read inside the base: an '@' here becomes a glyph like any other
          // character.
          const int len = CharBytes(s + i);
          if ((len == 1 && IsLead(s[i])) || !room(1, len)) {
            done = true;
            break;
          }
          addGlyph(s + i, len);
          count += len;
          // A half-width character takes half a cell.
          baseWidth += len == 1 ? rubyAdvance / 2 : rubyAdvance;
          i += static_cast<size_t>(len);
        }
        // The ruby text, up to a ']' that starts a character; what does not
        // fit the entry is dropped.
        size_t t = 0;
        if (!done && s[i] == ':') {
          ++i;
          bool full = entry == nullptr;
          while (s[i] != 0 && s[i] != ']') {
            const size_t len = static_cast<size_t>(CharBytes(s + i));
            if (len == 1 && IsLead(s[i])) break;
            if (!full && t + len < MORubyEntry::kTextSize) {
              std::memcpy(entry->text + t, s + i, len);
              t += len;
            } else {
              // Once one character has not fitted, no later one is taken, so a shorter character
              // cannot slip in after a gap.
              full = true;
            }
            i += len;
          }
          // A missing ']' is accepted: the ruby text then runs to the end of the string.
          if (s[i] == ']') ++i;
        }
        // Counted even when the base was cut or no ruby text followed, since its code word is
        // already written and codes find their entries by order alone.
        if (entry) {
          entry->text[t] = '\0';
          entry->baseWidth = baseWidth;
          ++rubyCount_;
        }
        break;
      }
      default:
        break;  // no markup: both bytes dropped
    }
  }
  codes[nc] = kTextEnd;
  glyphs[ng] = '\0';
  return count;
}

// ---- styles -----------------------------------------------------------------------

MOTextStyle* MOFontControl::MakeTextStyle(MOTextStyle* style, uint32_t textColor, uint32_t shadowColor,
                                          uint8_t shadow, float x, float y, float keptValue1, float keptValue2,
                                          float glyphSpacing, float lineSpacing, float charWidth, float charHeight,
                                          int32_t drawMode) {
  if (!style) return nullptr;
  *style = MOTextStyle{};
  // Fields without a parameter, such as fadeBase, keep their MOTextStyle defaults; a caller that
  // needs other values sets them afterwards.
  style->textColor = MOTextStyle::Color::FromArgb(textColor);
  style->shadowColor = MOTextStyle::Color::FromArgb(shadowColor);
  style->shadow = shadow;
  style->x = x;
  style->y = y;
  style->keptValues[0] = keptValue1;
  style->keptValues[1] = keptValue2;
  style->glyphSpacing = glyphSpacing;
  style->lineSpacing = lineSpacing;
  style->charWidth = charWidth;
  style->charHeight = charHeight;
  style->drawMode = drawMode;
  return style;
}

// ---- drawing ----------------------------------------------------------------------

int32_t MOFontControl::DrawText(MOTextStyle* style, const uint16_t* codes, int32_t slot, const char* glyphs,
                                MOGlyphInfo* glyphInfos, int32_t wrapWidth, int32_t firstLayer, int32_t fontWidth,
                                int32_t fontHeight, const char* faceName, uint8_t cursor, int32_t stopLine,
                                int32_t clipTop, int32_t startDelay, uint8_t nested, uint8_t stopAtOverflow) {
  return Run(Pass::Draw, style, codes, slot, glyphs, glyphInfos, wrapWidth, firstLayer, fontWidth, fontHeight,
             faceName, cursor, stopLine, clipTop, startDelay, nested, stopAtOverflow);
}

int32_t MOFontControl::MeasureText(MOTextStyle* style, const uint16_t* codes, int32_t slot, const char* glyphs,
                                   MOGlyphInfo* glyphInfos, int32_t wrapWidth, int32_t firstLayer, int32_t fontWidth,
                                   int32_t fontHeight, const char* faceName, uint8_t, int32_t stopLine,
                                   int32_t clipTop, void*) {
  // The zeros switch off cursor, start delay, nesting and stopping at overflow, so a glyph that
  // does not fit wraps or hangs.
  return Run(Pass::Measure, style, codes, slot, glyphs, glyphInfos, wrapWidth, firstLayer, fontWidth, fontHeight,
             faceName, 0, stopLine, clipTop, 0, 0, 0);
}

// Gets the metrics of the whole glyph string first, then walks the codes and takes one entry of
// infos for each glyph code. Codes and glyphs must therefore come from the same parse. Line breaks
// depend on metrics and style, not on layers, which is why they can be measured without drawing.
// DrawRuby calls back into this method, so the state of a walk lives in a local Layout and not in
// members.
int32_t MOFontControl::Run(Pass pass, MOTextStyle* style, const uint16_t* codes, int32_t slot, const char* glyphs,
                           MOGlyphInfo* infos, int32_t wrapWidth, int32_t firstLayer, int32_t fontWidth,
                           int32_t fontHeight, const char* faceName, uint8_t cursor, int32_t stopLine,
                           int32_t clipTop, int32_t startDelay, uint8_t nested, uint8_t stopAtOverflow) {
  if (!codes || !style || !infos) return -1;
  // Only a drawing may pick a slot; measuring with -1 fails the range check below. The mark stays
  // until ReleaseTextSlot, so the caller has to keep the returned slot and release it.
  if (slot == -1 && pass == Pass::Draw) {
    for (int32_t s = kFreeSlotFirst; s <= kFreeSlotLast && slot == -1; ++s)
      if (!slotMarks_[s]) slot = s;
    if (slot == -1) return -1;
    slotMarks_[slot] = 1;
  }
  if (slot < 0 || slot >= kSlotCount) return -1;

  MOGraphicsHost& host = MOGraphicsHost::Get();
  plat::gfx::Device* device = g_graSystem.GetDevice();
  Layout L;
  L.pass = pass;
  L.style = style;
  L.codes = codes;
  L.slot = slot;
  L.infos = infos;
  L.glyphCount = MOTextureControl::CountGlyphs(glyphs);
  L.wrapWidth = wrapWidth;
  L.fontHeight = fontHeight;
  L.stopLine = stopLine;
  L.clipTop = clipTop;
  L.startDelay = startDelay;
  L.nested = nested == 1;
  L.stopAtOverflow = stopAtOverflow == 1;
  // While the host is counting lines, a drawing also goes through the whole layout but submits no
  // layers.
  L.measuring = host.IsMeasuringText();
  L.speed = TextSpeed();
  L.charWidth = style->charWidth;
  L.charHeight = style->charHeight;
  L.textArgb = style->textColor.ToArgb();
  L.shadowArgb = style->shadowColor.ToArgb();

  if (pass == Pass::Draw) {
    L.firstLayer = firstLayer == -1 ? g_layerControl.FindFreeLayer(kLayerFirstDrawn) : firstLayer;
    L.texture = g_textureControl.CreateBlankTexture(device, kTextureSize, kTextureSize);
    const bool drawn =
        g_textureControl.RenderText(device, glyphs, L.texture, infos, fontWidth, fontHeight, faceName);
    L.submit = drawn && !L.measuring;
  } else {
    g_textureControl.MeasureText(device, glyphs, nullptr, infos, fontWidth, fontHeight, faceName);
  }

  // Taken once, so the delays of all glyphs count from the same moment.
  const uint32_t now = plat::TimeMs();
  while (!L.stopped && L.next < kMaxTextCodes) {
    const uint16_t code = codes[L.next++];
    if (code == kTextEnd) break;
    const int operands = TextCodeOperands(code);
    // Ends a stream whose last code would have operands beyond the buffer.
    if (L.next + operands > kMaxTextCodes) break;
    const uint16_t* op = codes + L.next;
    L.next += operands;
    switch (code) {
      case kTextNewLine:
        L.penX = L.LineStart();
        ++L.line;
        // Explicit breaks step by the style's char height, so an earlier "@h" does not alter them;
        // wrapping further down uses the current height. With height 24 and spacing 6 this moves
        // the pen by 30.
        L.penY += style->charHeight + style->lineSpacing;
        if (L.CountsLines()) ++L.countedLines;
        break;
      case kTextSpeakerEnd:
        L.penX = 0;
        L.penY += style->charHeight + style->lineSpacing + kSpeakerLineGap;
        ++L.line;
        // The pen itself is back at 0, so the first line after the name starts at the left edge;
        // later new lines and wraps start at the quote width.
        L.speakerDone = true;
        if (L.CountsLines()) ++L.countedLines;
        break;
      case kTextHalfLine:
        // Neither line nor countedLines changes, so a half line counts for nothing against
        // stopLine or in the reported total.
        L.penX = 0;
        L.penY += style->charHeight / 2 + style->lineSpacing;
        break;
      case kTextColor:
        L.textArgb = static_cast<uint32_t>(op[0]) << 16 | op[1];
        break;
      case kTextShadowColor:
        L.shadowArgb = static_cast<uint32_t>(op[0]) << 16 | op[1];
        break;
      case kTextCharWidth:
        L.charWidth = op[0];
        break;
      case kTextCharHeight:
        L.charHeight = op[0];
        break;
      case kTextResetStyle:
        L.textArgb = style->textColor.ToArgb();
        L.shadowArgb = style->shadowColor.ToArgb();
        L.charWidth = style->charWidth;
        L.charHeight = style->charHeight;
        break;
      case kTextRuby:
        // Measuring shows no ruby but has to pass its entry, or the next text would begin with an
        // entry that is not its own.
        if (pass == Pass::Measure) ++rubyDrawIndex_;
        else DrawRuby(L);
        break;
      default: {
        // A glyph. Codes past the glyphs of the string have nothing to show.
        if (L.glyph >= L.glyphCount) break;
        const MOGlyphInfo& e = infos[L.glyph];
        if (!L.Fits(e)) {
          // Tested before hanging, so here even a glyph that could hang ends the drawing.
          if (pass == Pass::Draw && L.stopAtOverflow) {
            L.stopped = true;
            break;
          }
          if (L.Hangs(e)) {
            ++L.hung;
          } else {
            L.penY += L.charHeight + style->lineSpacing;
            ++L.line;
            L.penX = L.LineStart();
            if (L.measuring) ++L.countedLines;
            L.hung = 0;
          }
        }
        // Tested after wrapping, so it sees the line the glyph really lands on. Lines count from
        // 0: stopLine 2 ends at the first glyph of the third line.
        if (L.stopLine != 0 && L.line == L.stopLine) {
          L.stopped = true;
          break;
        }
        if (pass == Pass::Measure || L.Clipped()) {
          // The same advance as for a drawn glyph, so leaving out clipped glyphs does not move the
          // ones after them.
          L.penX += static_cast<float>(e.width + e.originX) + style->glyphSpacing;
        } else {
          MOLayer l;
          l.alpha = 1;
          l.visible = 1;
          l.autoAllocate = 1;
          // The layer starts invisible with alpha 0 and fades to targetAlpha once its delay is
          // over.
          if (style->drawMode == MOTextStyle::kDrawFadeIn) {
            l.flags = kLayerFading | kLayerDelayedStart | kLayerFadeIn;
            l.targetAlpha = 1;
            l.startTime = now;
            int64_t delay;
            // One fixed delay makes the whole text appear together; DrawRuby uses this for its
            // ruby.
            if (L.startDelay != 0) {
              delay = L.startDelay;
              l.duration = kGlyphFadeMs;
            } else if (L.speed > kFastTextSpeed) {
              // Glyphs appear one after another: at speed 25 with fadeBase 0, glyph 10 waits (25 -
              // 5) * 10 = 200 ms. The cast comes before the product to keep it in 64 bits.
              delay = static_cast<int64_t>(L.speed - kFastTextSpeed) * L.glyph + style->fadeBase;
              l.duration = kGlyphFadeMs;
            } else {
              delay = style->fadeBase;
              l.duration = kQuickFadeMs;
            }
            l.delay = ClampMs(delay);
            l.alpha = 0;
            l.visible = 0;
          }
          L.penX += static_cast<float>(e.originX);
          l.x = style->x + L.penX;
          l.y = style->y + L.penY - L.charHeight;
          // Only the height follows the char height; the width is the glyph's own. The char width
          // acts in Fits alone.
          l.height = PixelSize(L.charHeight);
          l.width = static_cast<uint32_t>(e.width);
          l.sourceX = static_cast<uint32_t>(e.x);
          l.sourceY = static_cast<uint32_t>(e.y);
          l.sourceWidth = static_cast<uint32_t>(e.width);
          l.sourceHeight = static_cast<uint32_t>(e.height);
          L.penX += static_cast<float>(e.width) + style->glyphSpacing;
          l.group = slot;
          if (!L.measuring) l.texture = L.texture;
          // A glyph whose line found no room in the texture is not shown.
          const bool inTexture = e.y >= 0 && e.height >= 0 && e.y + e.height <= kTextureSize;
          const bool submit = L.submit && inTexture;
          if (style->shadow == 1) {
            // Ids go in pairs, shadow first: with firstLayer 100 the third glyph (count 2) asks
            // for 104 and 105. SubmitGlyphLayer may move either one up.
            l.id = L.firstLayer + 2 * L.count;
            l.x += 1;
            l.y += 1;
            SetColor(l, L.shadowArgb);
            if (submit && SubmitGlyphLayer(l)) L.textureHeld = true;
            // The same layer object is used again for the text, so the shadow's shift has to be
            // undone.
            l.x -= 1;
            l.y -= 1;
            l.id = L.firstLayer + 2 * L.count + 1;
          } else {
            l.id = L.firstLayer + L.count;
          }
          SetColor(l, L.textArgb);
          if (submit && SubmitGlyphLayer(l)) L.textureHeld = true;
          // The id after any move upwards; when nothing was submitted it is the id that was asked
          // for.
          style->lastLayer = l.id;
        }
        // Clipped glyphs count too, so the ids of the visible ones can have gaps.
        ++L.count;
        ++L.glyph;
        break;
      }
    }
  }

  if (L.stopped) {
    // The codes not reached still own entries. Passing them keeps the index right for the next
    // text; a stopped drawing also shows no cursor and reports no lines.
    SkipRubyCodes(codes, L.next);
  } else if (pass == Pass::Draw) {
    if (cursor == 1)
      host.RequestDeferredAnimation(kCursorAnime, kCursorX, kCursorY, kCursorSize, kCursorSize, kCursorSlot, 0);
    if (L.measuring && !L.nested) {
      // A text with one new line has countedLines 2 and reports 3. Nested ruby drawings report
      // nothing, or they would add to the lines of their base text.
      host.AddMeasuredLines(L.countedLines + 1);
      host.SetLastTextLines(L.countedLines + 1);
    }
  } else {
    host.AddMeasuredLines(L.countedLines + 1);
    host.SetLastTextLines(L.countedLines + 1);
  }
  // The layers hold the texture until the slot is released; a drawing that
  // made none gives it back now.
  if (pass == Pass::Draw && !L.textureHeld) g_textureControl.Release(L.texture);
  return slot;
}

// Runs before the base glyphs are laid out, so it has to foresee where the first of them will
// land, using the same Fits and Hangs tests as Run. Pen and line in L stay unchanged, because Run
// makes that decision again when it reaches the glyph. Every path moves the draw index on by
// exactly one.
void MOFontControl::DrawRuby(Layout& L) {
  const MOTextStyle& style = *L.style;
  if (L.Clipped()) {
    ++rubyDrawIndex_;
    return;
  }
  const int32_t index = rubyDrawIndex_++;

  // Over the first base glyph, on the next line when that glyph wraps. A
  // base whose first glyph ends the drawing ends it here; an empty base (the
  // ruby's code not followed by a glyph's) ends nothing.
  float rubyX = L.penX, rubyY = L.penY;
  int32_t baseLine = L.line;
  const bool hasBase = L.next < kMaxTextCodes && IsGlyphCode(L.codes[L.next]);
  if (L.glyph < L.glyphCount) {
    const MOGlyphInfo& e = L.infos[L.glyph];
    if (hasBase && !L.Fits(e) && L.stopAtOverflow) {
      // Run then skips from L.next, which is already past this ruby's code, so its entry is not
      // used up twice.
      L.stopped = true;
      return;
    }
    if (!L.Fits(e) && !L.Hangs(e)) {
      rubyX = L.LineStart();
      rubyY = L.penY + L.charHeight + style.lineSpacing;
      ++baseLine;
    }
  }
  if (hasBase && L.stopLine != 0 && baseLine == L.stopLine) {
    L.stopped = true;
    return;
  }
  if (L.nested || index < 0 || index >= rubyCount_) return;

  const MORubyEntry& entry = rubyEntries_[index];
  // The ruby's width in half cells: a byte each, half-width characters
  // counting half.
  const int32_t halves = static_cast<int32_t>(std::strlen(entry.text));
  // q * 6 + r / 2 is half the base width, and 3 pixels for each byte is half the ruby's. Base 60
  // with 4 bytes: 30 - 12 = 18, so the ruby spans 18 to 42. A ruby wider than its base gets a
  // negative offset and sticks out on both sides.
  const int32_t q = entry.baseWidth / kRubyCell, r = entry.baseWidth % kRubyCell;
  MOTextStyle ruby;
  MakeTextStyle(&ruby, 0, kRubyShadowColor, 1,
                style.x + rubyX + static_cast<float>(r / 2 + q * (kRubyCell / 2) - halves * (kRubyCell / 4)),
                style.y + rubyY - static_cast<float>(L.fontHeight), kRubyKeptValue1, kRubyKeptValue2, 0,
                kRubyLineSpacing, static_cast<float>(kRubyCell), static_cast<float>(kRubyCell), style.drawMode);
  // Taken from the style and not from L.textArgb, so "@c" in the text does not colour the ruby.
  ruby.textColor = style.textColor;
  // The formula Run uses for the glyph at this position, so the ruby appears together with the
  // start of its base. A result of 0 leaves the nested run to its own timing.
  const int32_t delay = L.speed > kFastTextSpeed
                            ? static_cast<int32_t>(ClampMs(static_cast<int64_t>(L.speed - kFastTextSpeed) * L.glyph +
                                                           style.fadeBase))
                            : 0;

  // Buffers of its own, because the outer Run is still reading the codes and metrics of the base
  // text.
  std::vector<uint16_t> codes(kMaxTextCodes);
  std::vector<char> glyphs(kMaxGlyphBytes);
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  ParseInto(entry.text, codes.data(), glyphs.data(), kRubyAdvance, false);
  const std::string face = ConfiguredFace();
  // The layers join the group of slot 1, not that of the base text, so releasing slot 1 is what
  // frees them.
  Run(Pass::Draw, &ruby, codes.data(), kRubySlot, glyphs.data(), infos.data(), kRubyWrapWidth, kLayerRubyFirst,
      kRubyFontWidth, kRubyFontHeight, face.empty() ? nullptr : face.c_str(), 0, 0, 0, delay, 1, 0);
}

void MOFontControl::SkipRubyCodes(const uint16_t* codes, int from) {
  for (int k = from; k < kMaxTextCodes;) {
    const uint16_t code = codes[k++];
    if (code == kTextEnd) break;
    if (code == kTextRuby) ++rubyDrawIndex_;
    // Operands have to be stepped over, as a colour or size word could equal the ruby code or the
    // end code.
    k += TextCodeOperands(code);
  }
}

// ---- release ----------------------------------------------------------------------

void MOFontControl::ReleaseTextSlot(int32_t slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  g_layerControl.FreeGroup(slot);
  if (slot < 100) slotMarks_[slot] = 0;
  // All slots share these counters, so releasing any valid slot drops the rubies of texts parsed
  // but not yet drawn. Release first, then parse the next text.
  rubyCount_ = 0;
  rubyDrawIndex_ = 0;
}
