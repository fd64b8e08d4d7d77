/*
 * Draws into a plain pixel array that reaches the screen only when ShowIn copies it to a window.
 * Fill and Blend do the writing and the clipping; frames, text and buttons are built on them. Text
 * goes from Shift-JIS bytes to font codes, then to glyphs cached for the process, whose coverage
 * levels are blended in the text colour.
 */
#include "platform/DialogCanvas.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/SjisText.h"

namespace plat {
namespace {

struct Glyph {
  GlyphMetrics m;
  std::vector<uint8_t> bits;
};

// Glyphs of every font the platform windows use, rendered once.
const Glyph& GlyphOf(const Font* font, unsigned code) {
  // Keyed by the font's address, so a font must live as long as the cache. Map entries don't move
  // when others are added, which keeps the returned references good.
  static std::map<std::pair<const Font*, unsigned>, Glyph> cache;
  auto found = cache.find({font, code});
  if (found != cache.end()) return found->second;
  Glyph g;
  // Called without a buffer it tells the size needed; the second call fills the buffer.
  const long n = font->RenderGlyph(code, &g.m, nullptr, 0);
  if (n > 0) {
    g.bits.resize(static_cast<size_t>(n));
    font->RenderGlyph(code, &g.m, g.bits.data(), g.bits.size());
  }
  return cache.emplace(std::make_pair(font, code), std::move(g)).first->second;
}

// The character at *i as the font's code (lead * 256 + trail for a double-byte one); moves *i past it.
unsigned NextCode(const std::string& s, size_t* i) {
  // The bytes 0x82 0xA0 give 130 * 256 + 160 = 33440. The casts matter because a plain char may be
  // negative. The length must be at least 1, or the callers' loops would not end.
  const size_t n = SjisCharLen(s.data(), *i, s.size());
  const unsigned code = n == 2 ? static_cast<unsigned char>(s[*i]) * 256u + static_cast<unsigned char>(s[*i + 1])
                               : static_cast<unsigned char>(s[*i]);
  *i += n;
  return code;
}

}  // namespace

// Negative sizes count as 0. The pixels are initialised before the width and height, as the class
// declares them, so their count must come from the arguments and not from the members.
DialogCanvas::DialogCanvas(int width, int height, uint32_t background)
    : px_(static_cast<size_t>(std::max(0, width)) * std::max(0, height), background),
      w_(std::max(0, width)),
      h_(std::max(0, height)) {}

uint32_t DialogCanvas::Pixel(int x, int y) const {
  return x < 0 || y < 0 || x >= w_ || y >= h_ ? 0 : px_[static_cast<size_t>(y) * w_ + x];
}

void DialogCanvas::Fill(int x, int y, int cw, int ch, uint32_t c) {
  // Clips to the picture: x -2 with width 5 fills columns 0 to 2, and an empty range draws
  // nothing.
  const int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(w_, x + cw), y1 = std::min(h_, y + ch);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) px_[static_cast<size_t>(j) * w_ + i] = c;
}

// The bottom and right edges are drawn last, so the top right and bottom left corners take their
// colour.
void DialogCanvas::Frame(int x, int y, int cw, int ch, uint32_t topLeft, uint32_t bottomRight) {
  Fill(x, y, cw, 1, topLeft);
  Fill(x, y, 1, ch, topLeft);
  Fill(x, y + ch - 1, cw, 1, bottomRight);
  Fill(x + cw - 1, y, 1, ch, bottomRight);
}

void DialogCanvas::Blend(int x, int y, uint32_t c, int level) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || level <= 0) return;
  uint32_t& d = px_[static_cast<size_t>(y) * w_ + x];
  auto mix = [&](int shift) {
    const int a = (c >> shift) & 0xFF, b = (d >> shift) & 0xFF;
    // Signed arithmetic, as the difference may be negative: black over white at half level gives
    // 255 - 127 = 128. The full level gives the colour exactly.
    return static_cast<uint32_t>(b + (a - b) * level / kGlyphMaxLevel) << shift;
  };
  d = 0xFF000000 | mix(16) | mix(8) | mix(0);
}

void DialogCanvas::Text(const Font* font, const std::string& s, int x, int y, int clipRight, uint32_t color) {
  if (!font) return;
  // Glyphs hang from a common baseline: y 20 with ascent 10 puts it at 30, and a glyph with
  // originY 9 starts at row 21.
  const int baseline = y + font->metrics().ascent;
  for (size_t i = 0; i < s.size();) {
    const Glyph& g = GlyphOf(font, NextCode(s, &i));
    if (x + g.m.cellIncX > clipRight) break;
    // Rows lie a pitch apart in the bitmap, not a box width.
    const size_t pitch = GlyphPitch(g.m.blackBoxWidth);
    for (int row = 0; row < g.m.blackBoxHeight; ++row)
      for (int col = 0; col < g.m.blackBoxWidth; ++col)
        Blend(x + g.m.originX + col, baseline - g.m.originY + row, color, g.bits[row * pitch + col]);
    x += g.m.cellIncX;
  }
}

// Adds up the same advances Text moves by, so carets and centred labels line up with the drawn
// text.
int DialogCanvas::TextWidth(const Font* font, const std::string& s) {
  if (!font) return 0;
  int w = 0;
  for (size_t i = 0; i < s.size();) w += GlyphOf(font, NextCode(s, &i)).m.cellIncX;
  return w;
}

void DialogCanvas::Button(const Font* font, int x, int y, int bw, int bh, const std::string& label, bool pressed,
                          bool focused) {
  const int inset = focused ? 1 : 0;
  if (focused) Frame(x, y, bw, bh, kDialogInk, kDialogInk);
  // Swapping the light and dark edges is what makes the button look sunk.
  if (pressed) Frame(x + inset, y + inset, bw - 2 * inset, bh - 2 * inset, kDialogShadow, kDialogWhite);
  else Frame(x + inset, y + inset, bw - 2 * inset, bh - 2 * inset, kDialogWhite, kDialogShadow);
  if (focused) {  // the focus rectangle: dotted, inside the edges
    for (int i = x + 4; i < x + bw - 4; i += 2) {
      Fill(i, y + 4, 1, 1, kDialogInk);
      Fill(i, y + bh - 5, 1, 1, kDialogInk);
    }
    for (int j = y + 4; j < y + bh - 4; j += 2) {
      Fill(x + 4, j, 1, 1, kDialogInk);
      Fill(x + bw - 5, j, 1, 1, kDialogInk);
    }
  }
  const int lineHeight = font ? font->metrics().height : 0;
  const int shift = pressed ? 1 : 0;
  // Centres the label but keeps 2 pixels from the left edge: a label 30 wide on a button of 80
  // starts 25 in, or 26 when pressed.
  const int tx = x + std::max(2, (bw - TextWidth(font, label)) / 2) + shift;
  Text(font, label, tx, y + std::max(0, (bh - lineHeight) / 2) + shift, x + bw - 2, kDialogInk);
}

void DialogCanvas::ShowIn(SDL_Window* window) const {
  // Fetched anew for each showing, because SDL invalidates a window's surface when the window is
  // resized.
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target || w_ == 0 || h_ == 0) return;
  // Wraps the pixels without copying them, so freeing the surface leaves them alone. The const is
  // cast away only for SDL's signature; the blit just reads them.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(px_.data()), w_, h_, 32, w_ * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (src) {
    SDL_BlitSurface(src, nullptr, target, nullptr);
    SDL_FreeSurface(src);
  }
  SDL_UpdateWindowSurface(window);
}

}  // namespace plat
