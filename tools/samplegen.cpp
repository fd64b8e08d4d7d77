// samplegen: makes the sample game from the text lists in sample/: the pictures
// (PNG, or scrambled ".gax"), the sounds (WAV and ".eog", the voice pack), the
// movies (through the ffmpeg command line) and the CP932 CR LF scenario and
// definitions sources. The output is the same, byte for byte, on every run.
//
//   samplegen SAMPLE_DIR OUT_DIR [--ffmpeg PATH] [--jobs N]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/GFileMem.h"
#include "framework/GFilePack.h"
#include "framework/GSecretFile.h"
#include "platform/FileSystem.h"
#include "platform/Font.h"
#include "platform/FontLibrary.h"
#include "platform/PictureFile.h"
#include "platform/Random.h"
#include "platform/SjisText.h"
#include "tools/SampleList.h"
#include "tools/VorbisEncoder.h"

namespace samplegen {

// Turns each listed picture, sound and movie into an independent task, runs the tasks on a pool of
// threads, then writes the pack and the converted sources on the calling thread. Pictures are
// painted on a Canvas, encoded as PNG and scrambled if asked; sounds are computed sample by sample
// and wrapped as WAV or ".eog". Sounds bound for the pack wait in memory, one slot per list entry,
// so the pack can be written only after the pool has joined. The threads share the fonts, the
// random sequence and the error stream, each behind its own mutex. Seeds come from names, so
// thread timing does not change the results.
constexpr char kPackName[] = "morvelin_wave.pck";
constexpr double kPi = 3.14159265358979323846;

// ---- Drawing ----

struct Canvas {
  int w = 0, h = 0;
  // Row by row from the top, pixel (x, y) at y * w + x. All pixels start as 0, fully clear, and
  // the alpha is not premultiplied.
  std::vector<uint32_t> px;  // A8R8G8B8
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
  // Source-over blending on a canvas that may itself be clear. Pixels off the canvas are ignored,
  // so callers need not clip, and the top byte of rgb plays no part.
  void Blend(int x, int y, uint32_t rgb, int alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
    uint32_t& d = px[static_cast<size_t>(y) * w + x];
    const int da = static_cast<int>(d >> 24);
    const int a = std::min(alpha, 255);
    // The old pixel counts only by what the new one lets through. With alpha 128 over an opaque
    // pixel, oa is 128 + 255 * 127 / 255 = 255, and white over black gives 255 * 128 / 255 = 128
    // in each channel.
    const int oa = a + da * (255 - a) / 255;
    if (oa == 0) return;
    auto mix = [&](int shift) {
      const int s = static_cast<int>((rgb >> shift) & 0xFF), t = static_cast<int>((d >> shift) & 0xFF);
      return static_cast<uint32_t>((s * a + t * da * (255 - a) / 255) / oa) << shift;
    };
    d = (static_cast<uint32_t>(oa) << 24) | mix(16) | mix(8) | mix(0);
  }
  // Overwrites the alpha along with the colour, where Blend would mix them. Filling with 0
  // therefore cuts a clear hole. The rectangle is clipped to the canvas.
  void Fill(int x, int y, int fw, int fh, uint32_t argb) {
    for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
      for (int i = std::max(0, x); i < std::min(w, x + fw); ++i) px[static_cast<size_t>(j) * w + i] = argb;
  }
};

// Multiplies each channel by f and holds it within 0 to 255: 0x80 at 1.15 becomes 147. The result
// has a zero top byte, so a caller that stores it directly must add an alpha.
uint32_t Shade(uint32_t rgb, double f) {
  auto c = [&](int shift) {
    const double v = ((rgb >> shift) & 0xFF) * f;
    return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
  };
  return c(16) | c(8) | c(0);
}

// Adds the same amount to each channel and stops at 255, so 0xF0 plus 40 gives 255 without
// carrying into the next channel. The top byte comes back as zero.
uint32_t Lighten(uint32_t rgb, int add) {
  auto c = [&](int shift) {
    return static_cast<uint32_t>(std::min(255, static_cast<int>((rgb >> shift) & 0xFF) + add)) << shift;
  };
  return c(16) | c(8) | c(0);
}

// The fonts are shared by every drawing thread.
std::mutex g_fontMutex;

// A glyph's own copy of its metrics and coverage levels. The bits stay empty when rendering yields
// no bytes, and the advance still moves the pen.
struct Glyph {
  plat::GlyphMetrics m;
  std::vector<uint8_t> bits;
};

// Draws a UTF-8 text in a box, centred or from its left edge, shrinking it
// until it fits the width.
void DrawText(Canvas& cv, const std::string& utf8, int bx, int by, int bw, int bh, int size, uint32_t rgb,
              bool left = false) {
  // The width loop below needs 4 spare columns and the size cap 2 spare rows, so a box smaller
  // than this gets no text at all.
  if (utf8.empty() || bw < 4 || bh < 6) return;
  const std::string sjis = plat::Utf8ToCp932(utf8);
  std::vector<unsigned> codes;
  for (size_t i = 0; i < sjis.size();) {
    const size_t n = plat::SjisCharLen(sjis.data(), i, sjis.size());
    // A two-byte character becomes lead * 256 + trail, so the bytes 82 A0 become the code 0x82A0.
    // Single bytes stand for themselves.
    codes.push_back(n == 2 ? static_cast<unsigned char>(sjis[i]) * 256u + static_cast<unsigned char>(sjis[i + 1])
                           : static_cast<unsigned char>(sjis[i]));
    i += n;
  }
  size = std::min(size, bh - 2);
  std::vector<Glyph> glyphs;
  plat::FontMetrics fm;
  int width = 0;
  {
    // Held through opening, measuring and rendering. The block leaves with copies of the metrics
    // and bitmaps, so the pixel work after it needs no lock.
    std::lock_guard<std::mutex> lock(g_fontMutex);
    // Each round takes an eighth off and measures again: 32, 28, 24, 21, 18, and so on down to 6.
    // At 6 the loop ends even if the text is still too wide, and the box test further down cuts
    // off the rest.
    for (;; size = size * 7 / 8) {
      const plat::Font* font = plat::DefaultFontLibrary().OpenFont(plat::kDefaultFaceName, std::max(size, 6), 0);
      if (!font) return;
      fm = font->metrics();
      glyphs.clear();
      width = 0;
      for (unsigned code : codes) {
        Glyph g;
        // The first call, with no buffer, gives the metrics and the byte count; the second fills a
        // buffer of exactly that size.
        const long n = font->RenderGlyph(code, &g.m, nullptr, 0);
        if (n > 0) {
          g.bits.resize(static_cast<size_t>(n));
          font->RenderGlyph(code, &g.m, g.bits.data(), g.bits.size());
        }
        width += g.m.cellIncX;
        glyphs.push_back(std::move(g));
      }
      if (width <= bw - 4 || size <= 6) break;
    }
  }
  // Text still wider than the box makes the offset negative, so a centred text loses its two ends
  // alike.
  int penX = left ? bx + 2 : bx + (bw - width) / 2;
  // Centres the font's whole line height, not the ink, so labels in boxes of one height share a
  // baseline whatever letters they hold.
  const int base = by + (bh - fm.height) / 2 + fm.ascent;
  for (const Glyph& g : glyphs) {
    // Rows of the bitmap are spaced by the pitch, which need not equal the width of the black box.
    const size_t pitch = plat::GlyphPitch(g.m.blackBoxWidth);
    for (int j = 0; j < g.m.blackBoxHeight; ++j)
      for (int i = 0; i < g.m.blackBoxWidth; ++i) {
        const int level = g.bits[static_cast<size_t>(j) * pitch + i];
        const int x = penX + g.m.originX + i, y = base - g.m.originY + j;
        if (x >= bx && x < bx + bw && y >= by && y < by + bh) {
          // The shadow goes one pixel right and down, ahead of the scan, so glyph pixels drawn
          // later cover it. Only the glyph pixel is tested against the box; its shadow can fall
          // one pixel outside.
          cv.Blend(x + 1, y + 1, 0x000000, level * 160 / plat::kGlyphMaxLevel);
          cv.Blend(x, y, rgb, level * 255 / plat::kGlyphMaxLevel);
        }
      }
    penX += g.m.cellIncX;
  }
}

// The label of a look: centred in the look or from its left edge, or small
// in its top band.
void DrawLabel(Canvas& cv, const sample::Rect& r, const sample::Cell& c, int look) {
  const uint32_t rgb = look == 2 ? 0xFFF0A0 : 0xFFFFFF;
  // A 16 pixel band leaves DrawText its full size of 14. Otherwise the size is three quarters of
  // the height up to 32: a look 40 high starts at 30.
  if (c.top) DrawText(cv, c.label, r.x, r.y, r.w, std::min(r.h, 16), 14, rgb);
  else DrawText(cv, c.label, r.x, r.y, r.w, r.h, std::min(r.h * 3 / 4, 32), rgb, c.left);
}

// A small x in the middle of a look, white on a dark square of the look's
// colour: single pixels, crisp where a glyph would blur (a bar a few pixels
// tall). The list keeps such cells at least the square's size.
void DrawCross(Canvas& cv, const sample::Rect& r, uint32_t face) {
  const int side = sample::kCrossSide, x0 = r.x + (r.w - side) / 2, y0 = r.y + (r.h - side) / 2;
  // The square reaches one pixel past the cross on each side, and is set opaque whatever the
  // panel's alpha.
  cv.Fill(x0 - 1, y0 - 1, side + 2, side + 2, 0xFF000000u | Shade(face, 0.3));
  for (int k = 0; k < side; ++k) {
    cv.Fill(x0 + k, y0 + k, 1, 1, 0xFFFFFFFFu);
    cv.Fill(x0 + side - 1 - k, y0 + k, 1, 1, 0xFFFFFFFFu);
  }
}

// One look of a button: a panel with a frame and its label, the frame alone,
// a flat translucent fill, a highlight over a clear normal look, or the label
// alone.
void DrawLook(Canvas& cv, const sample::Rect& r, uint32_t colour, int look, const sample::Cell& cell) {
  using Style = sample::Cell::Style;
  // Nothing is painted behind the label, so the rest of the look keeps what the canvas already
  // holds.
  if (cell.style == Style::Text) return DrawLabel(cv, r, cell, look);
  if (cell.style == Style::Flat || cell.style == Style::Clear) {
    // Look 0 is the normal one, 1 the hover and 2 the selected one. Flat changes colour between
    // them at a steady alpha of 0xB0; Clear goes from alpha 0 to a faint white and then a faint
    // gold.
    uint32_t face = Shade(colour, 0.45);
    int alpha = 0xB0;
    if (cell.style == Style::Clear) face = 0xFFFFFF, alpha = look == 0 ? 0 : 0x38;
    else if (look == 1) face = Shade(colour, 0.8);
    if (look == 2) face = 0xFFD040, alpha = cell.style == Style::Clear ? 0x48 : 0xB0;
    // Set, not blended: where two cells share a place both show one fill.
    cv.Fill(r.x, r.y, r.w, r.h, static_cast<uint32_t>(alpha) << 24 | face);
    return DrawLabel(cv, r, cell, look);
  }
  // Draws a border four pixels wide and returns early, so such a cell gets neither fill, cross nor
  // label.
  if (cell.frame) {
    const uint32_t c = Lighten(colour, 120);
    for (int j = 0; j < r.h; ++j)
      for (int i = 0; i < r.w; ++i)
        if (i < 4 || j < 4 || i >= r.w - 4 || j >= r.h - 4) cv.Blend(r.x + i, r.y + j, c, 255);
    return;
  }
  uint32_t face = colour;
  if (look == 1) face = Lighten(colour, 70);
  // The OR raises red to at least 0xB0 and green to at least 0x80 while blue is merely halved:
  // 0x4060A0 becomes 0x203050 and then 0xB0B050.
  if (look == 2) face = Shade(colour, 0.5) | 0xB08000;  // selected: a gold cast
  // Opaque, so nothing under a panel shows through; the message window is
  // translucent.
  const int alpha = r.w >= 1024 ? 0xD0 : 0xFF;
  for (int j = 0; j < r.h; ++j) {
    // Brightness falls from 1.15 in the top row to nearly 0.85 in the last. The division by the
    // height spreads the same range over a look of any size.
    const uint32_t c = Shade(face, 1.15 - 0.3 * j / std::max(1, r.h));
    for (int i = 0; i < r.w; ++i) cv.Blend(r.x + i, r.y + j, c, alpha);
  }
  const uint32_t frame = Lighten(face, 90);
  // A look 8 pixels or less in either direction gets no frame, which would take up much of it.
  const int t = r.w > 8 && r.h > 8 ? 2 : 0;
  for (int k = 0; k < t; ++k) {
    for (int i = 0; i < r.w; ++i) cv.Blend(r.x + i, r.y + k, frame, 255), cv.Blend(r.x + i, r.y + r.h - 1 - k, frame, 255);
    for (int j = 0; j < r.h; ++j) cv.Blend(r.x + k, r.y + j, frame, 255), cv.Blend(r.x + r.w - 1 - k, r.y + j, frame, 255);
  }
  if (cell.cross) DrawCross(cv, r, face);
  DrawLabel(cv, r, cell, look);
}

Canvas DrawPicture(const sample::Picture& p, const sample::Lists& lists);

// A full-screen picture's canvas (its top left 1024x768) shrunk into a look,
// each pixel the mean of its box; the hover look a little brighter.
void DrawThumbnail(Canvas& cv, const sample::Rect& r, const Canvas& source, int look) {
  // Keeps the unused margin of a larger sheet out of the thumbnail.
  const int sw = std::min(source.w, 1024), sh = std::min(source.h, 768);
  for (int j = 0; j < r.h; ++j)
    for (int i = 0; i < r.w; ++i) {
      // The box for look column i. For a look 160 wide, column 4 averages source columns 25 to 31.
      // When the look is larger than the source the box could be empty; the max keeps it one pixel
      // wide, so n below is never zero.
      const int x0 = i * sw / r.w, x1 = std::max(x0 + 1, (i + 1) * sw / r.w);
      const int y0 = j * sh / r.h, y1 = std::max(y0 + 1, (j + 1) * sh / r.h);
      uint32_t sum[3] = {0, 0, 0}, n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
          const uint32_t v = source.px[static_cast<size_t>(y) * source.w + x];
          sum[0] += (v >> 16) & 0xFF, sum[1] += (v >> 8) & 0xFF, sum[2] += v & 0xFF;
        }
      const uint32_t rgb = (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
      cv.Blend(r.x + i, r.y + j, look == 1 ? Lighten(rgb, 40) : rgb, 255);
    }
}

// Paints the background its style calls for, then the cells over it. It changes nothing outside
// its own canvas, so tasks can run it side by side. It calls itself for cells that show another
// picture, which ends only if the chain of such references does.
Canvas DrawPicture(const sample::Picture& p, const sample::Lists& lists) {
  Canvas cv(p.width, p.height);
  if (p.FullScreen()) {
    // Full-screen pictures hold the 1024x768 canvas at the top left; the
    // 2048x2048 chart is content all over.
    const bool chart = p.width == 2048;
    const int cw = std::min(p.width, chart ? 2048 : 1024), ch = std::min(p.height, chart ? 2048 : 768);
    for (int y = 0; y < ch; ++y) {
      const uint32_t row = Shade(p.colour, 1.3 - 0.8 * y / ch);
      for (int x = 0; x < cw; ++x) {
        // Diagonal stripes 24 pixels wide, repeating every 192: x + y from 0 to 23 is striped,
        // then 192 to 215.
        const bool stripe = ((x + y) / 24) % 8 == 0;
        cv.px[static_cast<size_t>(y) * cv.w + x] = 0xFF000000u | (stripe ? Lighten(row, 18) : row);
      }
    }
    if (chart) {
      for (int k = 0; k < 2048; k += 128)
        for (int i = 0; i < 2048; ++i) cv.Blend(i, k, 0x8090B0, 120), cv.Blend(k, i, 0x8090B0, 120);
    }
    // A menu's caption in the middle; the story's in the top left corner,
    // clear of the characters, the choices and the message window.
    if (p.style == "scene") DrawText(cv, p.caption, 24, 16, 400, 40, 28, 0xFFFFFF, true);
    else DrawText(cv, p.caption, 0, ch / 2 - 60, cw, 120, 56, 0xFFFFFF);
  } else if (p.style == "dim") {
    // A translucent veil over the canvas.
    for (int y = 0; y < std::min(p.height, 768); ++y)
      for (int x = 0; x < std::min(p.width, 1024); ++x) cv.px[static_cast<size_t>(y) * cv.w + x] = 0x90000000u | p.colour;
  } else if (p.style == "figure") {
    const int cx = p.width / 2;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // The head is an ellipse centred at y 170 with radii 90 and 110, so it ends at y 280,
        // where the body starts.
        const double hx = (x - cx) / 90.0, hy = (y - 170) / 110.0;
        // Negative inside the body, whose half width grows with depth: 60 at y 280, 130 at y 480.
        // The shading below divides by the height less 280, and is reached only for rows beyond
        // 280, so the divisor is positive.
        const double body = std::abs(x - cx) - (60 + (y - 280) * 0.35);
        if (hx * hx + hy * hy <= 1.0) cv.Blend(x, y, Lighten(p.colour, 40), 255);
        else if (y > 280 && body < 0) cv.Blend(x, y, Shade(p.colour, 1.0 - 0.4 * (y - 280) / (p.height - 280)), 255);
      }
    // The name on the chest, clear of the message window over the legs.
    DrawText(cv, p.caption, 0, 360, p.width, 80, 48, 0xFFFFFF);
  } else if (p.style == "disc") {
    const double c = (p.width - 1) / 2.0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // Distance from the centre as a share of the radius. The alpha falls with its square, so
        // halfway out it is still 191 of 255. Both axes use the width, so the disc suits a square
        // picture.
        const double d = std::hypot(x - c, y - c) / c;
        if (d < 1.0) cv.Blend(x, y, p.colour, static_cast<int>(255 * (1.0 - d * d)));
      }
  } else if (p.style == "tile") {
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        cv.px[static_cast<size_t>(y) * cv.w + x] = 0xFF000000u | Shade(p.colour, 0.8 + 0.4 * (((x / 16) + (y / 16)) % 2));
  } else if (p.cells.empty()) {
    // An overlay sheet: a frame around the canvas, clear inside.
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        if (x < 8 || y < 8 || x >= 1016 || y >= 760) cv.Blend(x, y, 0x8098C0, 255);
  }
  for (const sample::Cell& c : p.cells) {
    const std::vector<sample::Rect> looks = c.Looks(p.height);
    // A name that matches no picture gives null, and the cell is then drawn as an ordinary look.
    const sample::Picture* from = c.from.empty() ? nullptr : lists.FindPicture(c.from);
    if (from) {
      // Drawn once per cell and shared by all its looks. The index of a look in the list is also
      // its state number.
      const Canvas source = DrawPicture(*from, lists);
      for (size_t i = 0; i < looks.size(); ++i) DrawThumbnail(cv, looks[i], source, static_cast<int>(i));
      continue;
    }
    for (size_t i = 0; i < looks.size(); ++i) {
      DrawLook(cv, looks[i], p.colour, static_cast<int>(i), c);
      // Holes are measured from the corner of each look and must be cut last, after the face and
      // the label, or those would paint them over.
      for (const sample::Rect& hole : c.holes) cv.Fill(looks[i].x + hole.x, looks[i].y + hole.y, hole.w, hole.h, 0);
    }
  }
  return cv;
}

// The 32-bit FNV-1a hash. A seed that depends on the name alone keeps a file's bytes the same
// whatever order the threads take the tasks in. The loop uses unsigned char so that bytes above
// 127 are not sign-extended.
uint32_t NameSeed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

bool WriteBytes(const std::string& path, const void* data, size_t n) {
  return plat::WriteFileAtomic(path.c_str(), data, n);
}

// The scrambler draws its key block from the process-wide sequence, which is
// shared: the callers hold this lock from the seed to the encoding.
std::mutex g_randomMutex;

// On failure it returns false and leaves out untouched. On success out holds its own copy, since
// the result buffer belongs to a local object.
bool Scramble(const std::vector<uint8_t>& plain, const std::string& name, std::vector<uint8_t>* out) {
  GFileMem source, result;
  if (source.Alloc(static_cast<uint32_t>(plain.size())) != 0) return false;
  std::memcpy(source.GetBuffer(), plain.data(), plain.size());
  GSecretFile secret;
  std::lock_guard<std::mutex> lock(g_randomMutex);
  // Reseeding for each file makes the draws depend on the name and not on the files scrambled
  // before it.
  plat::SeedRandom(NameSeed(name));
  if (secret.EncodeMem(&source, &result) != 0) return false;
  out->assign(result.GetBuffer(), result.GetBuffer() + result.GetSize());
  return true;
}

// ---- Sounds ----

std::vector<int16_t> Synthesise(const sample::Sound& s) {
  // A fraction of a frame is dropped. The buffers below hold two channels, so s.channels must be 1
  // or 2; a mono sound takes the first.
  const size_t frames = static_cast<size_t>(s.seconds * s.rate);
  std::vector<int16_t> pcm(frames * s.channels);
  uint32_t noise = NameSeed(s.name);
  double lp[2] = {0, 0}, lp2[2] = {0, 0};
  const double dt = 1.0 / s.rate;
  for (size_t i = 0; i < frames; ++i) {
    const double t = i * dt;
    // Time to the end of the sound, used by the envelopes to fade out to silence.
    const double left = s.seconds - t;
    double v[2] = {0, 0};
    if (s.kind == "voice") {
      // Fades in over 30 ms and out over the last 100 ms, while the loudness swings between 0.2
      // and 1.0 five and a half times a second.
      const double env = std::min({1.0, t / 0.03, left / 0.1}) * (0.6 + 0.4 * std::sin(2 * kPi * 5.5 * t));
      const double f0 = s.pitch * (1.0 + 0.02 * std::sin(2 * kPi * 5 * t)) * (1.0 + 0.15 * std::sin(2 * kPi * 1.3 * t));
      double x = 0;
      for (int k = 1; k <= 8; ++k) {
        const double fk = f0 * k;
        // Boosts the harmonics that lie near 700 and 1200 Hz, which gives the tone a vowel-like
        // colour at any pitch.
        const double formant = std::exp(-std::pow((fk - 700) / 300, 2)) + 0.6 * std::exp(-std::pow((fk - 1200) / 400, 2));
        x += (0.25 / k + formant * 0.5) * std::sin(2 * kPi * fk * t);
      }
      v[0] = v[1] = 0.35 * env * x;
    } else if (s.kind == "chime") {
      const double env = std::exp(-t * 6) * std::min(1.0, t / 0.002) * std::min(1.0, left / 0.02);
      // The upper partials are not whole multiples of the pitch, which makes it ring like a bell
      // instead of a string.
      v[0] = v[1] = 0.5 * env * (std::sin(2 * kPi * s.pitch * t) + 0.5 * std::sin(2 * kPi * s.pitch * 2.76 * t) +
                                 0.25 * std::sin(2 * kPi * s.pitch * 5.4 * t));
    } else if (s.kind == "noise") {
      // The coefficient of a one-pole low-pass filter with its cutoff at s.pitch. Two of them run
      // in series below for a steeper fall.
      const double a = 1.0 - std::exp(-2 * kPi * s.pitch * dt);
      for (int c = 0; c < 2; ++c) {
        // One generator, wrapping at 32 bits, is stepped once for each channel, so the two sides
        // get different noise. It steps twice a frame for mono sounds too.
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits scaled to the range from -1 up to just below 1.
        const double w = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        lp[c] += a * (w - lp[c]);
        lp2[c] += a * (lp[c] - lp2[c]);
        // The swell makes one full turn on the left and two on the right over the whole sound, so
        // it ends at the level where it began.
        v[c] = 0.8 * lp2[c] * (0.8 + 0.2 * std::sin(2 * kPi * (c + 1) * t / s.seconds));
      }
    } else {
      // A major arpeggio in eighths over a held root, whole bars so it loops.
      static const double kSteps[8] = {0, 4, 7, 12, 7, 4, 0, 7};
      const int step = static_cast<int>(t / 0.25);
      // Every second bar of eight steps is raised by 5 semitones. At t = 2.3 the step is 9: entry
      // 1 gives 4 semitones and the odd bar 5 more, so 9 above the pitch.
      const double f = s.pitch * std::pow(2.0, kSteps[step % 8] / 12.0) * ((step / 8) % 2 ? std::pow(2.0, 5 / 12.0) : 1.0);
      const double tn = t - step * 0.25;
      // The note fades to zero in the last 5 ms of its step and rises over the first 5 ms of the
      // next, so the change of frequency makes no click.
      const double note = std::exp(-tn * 5) * std::min(1.0, tn / 0.005) * std::min(1.0, (0.25 - tn) / 0.005);
      const double bass = 0.3 * std::sin(2 * kPi * s.pitch / 2 * t);
      const double lead = note * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
      v[0] = 0.35 * (lead * 0.8 + bass);
      v[1] = 0.35 * (lead + bass * 0.8);
    }
    // The parts can add up to more than 1, so the value is clamped before scaling; the cast to 16
    // bits could otherwise wrap.
    for (int c = 0; c < s.channels; ++c)
      pcm[i * s.channels + c] = static_cast<int16_t>(std::lround(std::clamp(v[c], -1.0, 1.0) * 32767));
  }
  return pcm;
}

std::vector<uint8_t> WavImage(const sample::Sound& s, const std::vector<int16_t>& pcm) {
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> out(44 + static_cast<size_t>(bytes));
  size_t at = 0;
  // Writes the low byte first by shifting, so the file is little-endian on any host.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at++] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(t[i]);
  };
  const uint32_t channels = static_cast<uint32_t>(s.channels), rate = static_cast<uint32_t>(s.rate);
  // The RIFF size leaves out its own 8-byte header, hence 36 and not 44. The comma operator runs
  // left to right, which matters because each call moves the write position.
  tag("RIFF"), put(36 + bytes, 4), tag("WAVE"), tag("fmt "), put(16, 4);
  // Format 1 is plain PCM, followed by channels, rate, bytes per second, bytes per frame and bits.
  // Stereo at 44100 Hz gives 176400 bytes per second and 4 per frame.
  put(1, 2), put(channels, 2), put(rate, 4), put(rate * channels * 2, 4), put(channels * 2, 2), put(16, 2);
  tag("data"), put(bytes, 4);
  for (int16_t v : pcm) put(static_cast<uint16_t>(v), 2);
  return out;
}

// The ".eog" file: "KVB", a spare byte, the decoded PCM's byte count, then Ogg Vorbis.
bool EogImage(const sample::Sound& s, const std::vector<int16_t>& pcm, std::vector<uint8_t>* out) {
  const unsigned channels = static_cast<unsigned>(s.channels);
  const std::string ogg = oggvorbis::EncodeVorbis(
      channels, static_cast<unsigned>(s.rate), pcm.size() / channels, 0.3f,
      static_cast<int>(NameSeed(s.name) & 0x7FFFFFFF), [&](float** buf, size_t first, size_t n) {
        // The encoder asks for n frames from frame first on, with a separate buffer for each
        // channel, while pcm is interleaved.
        for (size_t i = 0; i < n; ++i)
          for (unsigned c = 0; c < channels; ++c) buf[c][i] = pcm[(first + i) * channels + c] / 32768.0f;
      });
  if (ogg.empty()) return false;
  // Counts the samples before encoding, low byte first. One second of mono at 44100 Hz is 88200
  // bytes, stored as 88 58 01 00.
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  out->assign({'K', 'V', 'B', 0, static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8),
               static_cast<uint8_t>(bytes >> 16), static_cast<uint8_t>(bytes >> 24)});
  out->insert(out->end(), ogg.begin(), ogg.end());
  return true;
}

// ---- Sources ----

// UTF-8 with LF line ends to CP932 with CR LF.
bool ConvertSource(const std::string& from, const std::string& to, std::ostream& err) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    err << "samplegen: cannot read " << from << "\n";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text;
  for (char c : ss.str()) {
    // Existing carriage returns are dropped first, so a source that already has CR LF does not end
    // up with two.
    if (c == '\r') continue;
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  bool ok = true;
  const std::string sjis = plat::Utf8ToCp932(text, &ok);
  if (!ok) {
    err << "samplegen: " << from << " holds characters that CP932 cannot write\n";
    return false;
  }
  return WriteBytes(to, sjis.data(), sjis.size());
}

// ---- The run ----

class Generator {
 public:
  Generator(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Run(int argc, char** argv) {
    std::vector<std::string> pos;
    std::string ffmpeg = "ffmpeg";
    // The hardware count may be reported as 0, hence the floor of 1. The ceiling of 8 applies to
    // this default only; --jobs can go beyond it.
    unsigned jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // An option without its value, or an unknown one, falls through to the positional arguments
      // and normally ends in the usage message, as the count is then not two.
      if (a == "--ffmpeg" && i + 1 < argc) ffmpeg = argv[++i];
      else if (a == "--jobs" && i + 1 < argc) jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
      else pos.push_back(a);
    }
    if (pos.size() != 2) {
      err_ << "usage: samplegen SAMPLE_DIR OUT_DIR [--ffmpeg PATH] [--jobs N]\n";
      return 2;
    }
    src_ = pos[0];
    dst_ = pos[1];
    const sample::Lists lists = sample::ReadLists(src_);
    if (!lists.error.empty()) {
      err_ << "samplegen: " << lists.error << "\n";
      return 1;
    }
    for (const char* dir : {"/cg", "/voice", "/bgm", "/movie"}) {
      std::error_code ec;
      std::filesystem::create_directories(dst_ + dir, ec);
      if (ec) {
        err_ << "samplegen: cannot make " << dst_ << dir << ": " << ec.message() << "\n";
        return 1;
      }
    }
    // The tasks hold references into lists, which is neither changed nor destroyed before RunAll
    // returns.
    std::vector<std::function<void()>> work;
    for (const sample::Picture& p : lists.pictures) work.push_back([this, &p, &lists] { MakePicture(p, lists); });
    // Sized before any task starts, so each sound task can fill its own slot without a lock and no
    // slot moves.
    packEntries_.resize(lists.sounds.size());
    for (size_t i = 0; i < lists.sounds.size(); ++i)
      work.push_back([this, &lists, i] { MakeSound(lists.sounds[i], &packEntries_[i]); });
    for (const sample::Movie& m : lists.movies) work.push_back([this, &m, ffmpeg] { MakeMovie(m, ffmpeg); });
    RunAll(work, jobs);
    // The remaining tasks still run after a failure, so one run reports every failed file. The
    // pack and the sources are then not written.
    if (failed_) return 1;
    if (!WritePack(lists)) return 1;
    if (!ConvertSource(src_ + "/morvelin_sce.txt", dst_ + "/morvelin_sce.txt", err_) ||
        !ConvertSource(src_ + "/morvelin_define.txt", dst_ + "/morvelin_define.txt", err_))
      return 1;
    out_ << "samplegen: " << lists.pictures.size() << " pictures, " << lists.sounds.size() << " sounds, "
         << lists.movies.size() << " movies in " << dst_ << "\n";
    return 0;
  }

 private:
  // Called from the worker threads. The lock keeps each message whole.
  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(messageMutex_);
    err_ << "samplegen: " << what << "\n";
    failed_ = true;
  }

  static void RunAll(std::vector<std::function<void()>>& work, unsigned jobs) {
    // Hands out each index once, so a free thread takes the next task and long ones do not hold up
    // the rest. The threads use these locals by reference, so the joins must come before the
    // return.
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < jobs; ++t)
      pool.emplace_back([&] {
        for (size_t i; (i = next++) < work.size();) work[i]();
      });
    for (std::thread& t : pool) t.join();
  }

  void MakePicture(const sample::Picture& p, const sample::Lists& lists) {
    const Canvas cv = DrawPicture(p, lists);
    std::vector<uint8_t> png;
    if (plat::gfx::EncodePng(cv.px.data(), static_cast<uint32_t>(cv.w), static_cast<uint32_t>(cv.h), cv.w * 4,
                             true, &png) != plat::gfx::Result::Ok) {
      Fail("cannot encode " + p.name);
      return;
    }
    std::string path = dst_ + "/cg/" + p.name + (p.gax ? ".gax" : ".png");
    // A picture that changed its form leaves no file of the old one behind.
    std::error_code ec;
    // The error code is ignored, as usually there is no such file to remove.
    std::filesystem::remove(dst_ + "/cg/" + p.name + (p.gax ? ".png" : ".gax"), ec);
    if (p.gax) {
      std::vector<uint8_t> box;
      if (!Scramble(png, p.name, &box)) return Fail("cannot scramble " + p.name);
      png.swap(box);
    }
    if (!WriteBytes(path, png.data(), png.size())) Fail("cannot write " + path);
  }

  // Fills packed only for a sound placed in the pack; for the others the slot stays empty and the
  // file is written here.
  void MakeSound(const sample::Sound& s, std::vector<uint8_t>* packed) {
    const std::vector<int16_t> pcm = Synthesise(s);
    std::vector<uint8_t> file;
    if (s.eog) {
      if (!EogImage(s, pcm, &file)) return Fail("cannot encode " + s.name);
    } else {
      file = WavImage(s, pcm);
    }
    if (s.place == "pack") {
      packed->swap(file);
      return;
    }
    const std::string path = dst_ + (s.place == "bgm" ? "/bgm/" : "/voice/") + s.FileName();
    if (!WriteBytes(path, file.data(), file.size())) Fail("cannot write " + path);
  }

  void MakeMovie(const sample::Movie& m, const std::string& ffmpeg) {
    char colour[16];
    // The mask limits the number to six digits, so the text always fits the buffer.
    std::snprintf(colour, sizeof colour, "0x%06X", static_cast<unsigned>(m.colour & 0xFFFFFF));
    const std::string secs = std::to_string(m.seconds);
    const std::string path = dst_ + "/movie/" + m.name;
    // Two generated inputs of equal length: a test picture whose bottom 40 rows are covered by a
    // bar in the movie's colour, and a sine tone. The single thread and the bitexact flags keep
    // varying data out of the file.
    const std::string cmd = "'" + ffmpeg + "' -hide_banner -loglevel error -nostdin -y -f lavfi -i 'testsrc=size=320x240:rate=25:duration=" +
                            secs + ",drawbox=x=0:y=200:w=320:h=40:color=" + colour +
                            ":t=fill' -f lavfi -i 'sine=frequency=" + std::to_string(m.tone) +
                            ":sample_rate=44100:duration=" + secs +
                            "' -c:v mpeg1video -q:v 4 -g 12 -pix_fmt yuv420p -c:a mp2 -b:a 128k -ac 2 -threads 1"
                            " -fflags +bitexact -flags:v +bitexact -flags:a +bitexact '" + path + "'";
    if (std::system(cmd.c_str()) != 0) Fail("ffmpeg failed for " + m.name);
  }

  bool WritePack(const sample::Lists& lists) {
    GFilePack pack;
    // The count of all sounds is an upper bound, since those stored elsewhere are skipped below.
    pack.BeginBuild(static_cast<int32_t>(lists.sounds.size()));
    // Sized once and kept until after WriteAll, so the addresses given to the pack stay valid
    // throughout.
    std::vector<GFileMem> images(lists.sounds.size());
    uint32_t id = 0;
    for (size_t i = 0; i < lists.sounds.size(); ++i) {
      if (lists.sounds[i].place != "pack") continue;
      const std::vector<uint8_t>& bytes = packEntries_[i];
      if (images[i].Alloc(static_cast<uint32_t>(bytes.size())) != 0) return false;
      std::memcpy(images[i].GetBuffer(), bytes.data(), bytes.size());
      // Ids run from 1 in list order and count packed sounds only, so adding or moving one in the
      // list renumbers those after it.
      if (pack.AddMemory(lists.sounds[i].FileName().c_str(), &images[i], ++id) != 0) {
        err_ << "samplegen: cannot add " << lists.sounds[i].name << " to the pack\n";
        return false;
      }
    }
    const std::string path = dst_ + "/voice/" + kPackName;
    if (pack.WriteAll(path.c_str()) != 0) {
      err_ << "samplegen: cannot write " << path << "\n";
      return false;
    }
    return true;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::string src_, dst_;
  // Parallel to lists.sounds: written by the tasks, read by WritePack after the join.
  std::vector<std::vector<uint8_t>> packEntries_;
  std::mutex messageMutex_;
  // Atomic because any worker may set it; it is never cleared.
  std::atomic<bool> failed_{false};
};

// Takes its streams as arguments, so a caller that leaves out main can collect the messages
// itself.
int Main(int argc, char** argv, std::ostream& out, std::ostream& err) { return Generator(out, err).Run(argc, argv); }

}  // namespace samplegen

#ifndef SAMPLEGEN_NO_MAIN
int main(int argc, char** argv) { return samplegen::Main(argc, argv, std::cout, std::cerr); }
#endif
