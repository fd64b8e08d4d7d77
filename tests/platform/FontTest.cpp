/*
 * Renders glyphs at many cell sizes and checks their metrics, their grey bitmaps, the reuse of
 * opened fonts and the errors for bad sizes and configurations. The glyph tests get a font through
 * Open, which asks the one process-wide test library, and measure it with Render or with direct
 * RenderGlyph calls. Expected line metrics come from the IPAGothic values 1802 and 401, whose sum
 * of 2203 font units maps onto the requested cell height. The shared library keeps its first
 * configuration, so the test of broken configurations builds libraries of its own.
 */
#include "platform/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "FontTestSupport.h"
#include "platform/FontLibrary.h"

namespace {

using font_test::TestLibrary;

// Codes are CP932 with the lead byte in bits 8 to 15, so 漢 is lead 0x8A and trail 0xBF; a
// single-byte character is just its byte.
constexpr unsigned kKan = 0x8ABF;        // 漢
constexpr unsigned kSquare = 0x81A1;     // ■
constexpr unsigned kWideSpace = 0x8140;  // the ideographic space
constexpr unsigned kHalfKanaA = 0xB1;    // ｱ

struct Glyph {
  // RenderGlyph's result: a byte count, 0 for a blank glyph, or -1 when the buffer is refused.
  long size = 0;
  plat::GlyphMetrics metrics;
  // Stays empty unless size is positive.
  std::vector<uint8_t> bits;
};

// Calls RenderGlyph twice, first without a buffer to learn the size and then with one of exactly
// that size, and expects both calls to agree.
Glyph Render(const plat::Font& font, unsigned code) {
  Glyph g;
  g.size = font.RenderGlyph(code, &g.metrics, nullptr, 0);
  if (g.size > 0) {
    // The 0xEE fill makes a byte that RenderGlyph leaves unwritten visible: in the row padding,
    // for instance, it would fail the check for zero.
    g.bits.assign(static_cast<size_t>(g.size), 0xEE);
    plat::GlyphMetrics again;
    EXPECT_EQ(font.RenderGlyph(code, &again, g.bits.data(), g.bits.size()), g.size);
    EXPECT_EQ(again.blackBoxWidth, g.metrics.blackBoxWidth);
    EXPECT_EQ(again.originY, g.metrics.originY);
  }
  return g;
}

const plat::Font& Open(const std::string& face, int height, int width) {
  std::string error;
  const plat::Font* font = TestLibrary().OpenFont(face, height, width, &error);
  EXPECT_NE(font, nullptr) << error;
  // ASSERT_NE cannot be used in a function that returns a value, so the exception ends the calling
  // test before a null font is dereferenced.
  if (!font) throw std::runtime_error(error);
  return *font;
}

// The requested height covers ascent plus descent, not the em, and the requested width is the
// advance of a half-width character; a full-width one advances twice that.
TEST(FontScale, CellHeightSetsMetricsAndHalfWidthSetsAdvance) {
  const int cell = font_test::kIpaWinAscent + font_test::kIpaWinDescent;
  for (int height : {32, 30, 28, 24, 12, 7}) {
    SCOPED_TRACE(height);
    const int width = height / 2;
    const plat::Font& font = Open("IPAGothic", height, width);
    const plat::FontMetrics& m = font.metrics();
    // Rounded, or rounded up with the rest of the cell below when the face's
    // descenders still fit there.
    const int ascent = (2 * font_test::kIpaWinAscent * height + cell) / (2 * cell);
    // Adding half the divisor rounds to nearest in integers: at height 32 this is (25664 + 2203) /
    // 4406 = 6, and the ascent above comes to 117531 / 4406 = 26.
    const int descent = (2 * font_test::kIpaWinDescent * height + cell) / (2 * cell);
    // Adding divisor - 1 rounds up: at height 32, (57664 + 2202) / 2203 = 27.
    const int raised = (font_test::kIpaWinAscent * height + cell - 1) / cell;
    if (m.ascent == ascent) {
      EXPECT_EQ(m.descent, descent);
    } else {
      // Height 32 ends here, with ascent 27 and descent 5 instead of 26 and 6. Either way the two
      // add up to the requested height.
      EXPECT_EQ(m.ascent, raised);
      EXPECT_GT(raised, ascent);
      EXPECT_EQ(m.descent, height - raised);
    }
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_EQ(m.averageCharWidth, width);

    Glyph kan = Render(font, kKan);
    EXPECT_EQ(kan.metrics.cellIncX, 2 * width);
    EXPECT_EQ(Render(font, 'A').metrics.cellIncX, width);
    EXPECT_EQ(Render(font, kHalfKanaA).metrics.cellIncX, width);
    // The ink of 漢 nearly fills its full-width cell and stays inside the line.
    EXPECT_LE(kan.metrics.blackBoxWidth, 2 * width);
    // Integer arithmetic keeps these bounds loose at small sizes: for height 7 the width is 3, so
    // the ink needs 6 * 3 / 4 = 4 columns and 21 / 4 - 1 = 4 rows.
    EXPECT_GE(kan.metrics.blackBoxWidth, 2 * width * 3 / 4);
    EXPECT_GE(kan.metrics.blackBoxHeight, height * 3 / 4 - 1);
    EXPECT_LE(kan.metrics.originY, m.ascent);
    // originY is the top of the ink above the baseline, so subtracting the box height gives its
    // lower edge, which is negative below the baseline.
    EXPECT_GE(kan.metrics.originY - kan.metrics.blackBoxHeight, -m.descent);
  }
  EXPECT_EQ(Open("IPAGothic", 32, 16).metrics().ascent, 27);  // 1802 * 32 / 2203 = 26.2, rounded up
}

TEST(FontScale, EveryGlyphFitsItsCellAtEverySize) {
  // Symbols, kana, Greek, Cyrillic, box drawing, the first kanji rows and
  // ASCII: the ink of each stays within the cell's rows (ascent above the
  // baseline, the rest below), so nothing is cut where the text is drawn.
  std::vector<unsigned> codes;
  for (unsigned lead = 0x81; lead <= 0x89; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back(lead << 8 | trail);
  for (unsigned c = 0x21; c < 0x7F; ++c) codes.push_back(c);
  {
    for (int height = 12; height <= 48; ++height) {
      const plat::Font& font = Open("", height, height / 2);
      int cut = 0;
      unsigned first = 0;
      for (unsigned code : codes) {
        plat::GlyphMetrics g;
        // Blank glyphs return 0 and have no ink to cut.
        if (font.RenderGlyph(code, &g, nullptr, 0) <= 0) continue;
        // Converts from baseline-up to rows down from the cell's top: with ascent 27 and originY
        // 25 the ink starts at row 2.
        const int top = font.metrics().ascent - g.originY;
        if (top < 0 || top + g.blackBoxHeight > height) {
          // Counts every cut glyph but keeps only the first code, so one failure line per height
          // is enough to find it.
          if (cut++ == 0) first = code;
        }
      }
      EXPECT_EQ(cut, 0) << "cell " << height << ", first cut glyph " << std::hex << first;
    }
  }
}

TEST(FontScale, ZeroWidthKeepsTheFaceProportions) {
  // The em is 32 * 2048 / 2203 = 29.7 pixels; a full-width glyph is one em wide.
  EXPECT_NEAR(Render(Open("IPAGothic", 32, 0), kKan).metrics.cellIncX, 29.7, 0.5);
  // A wider average width stretches only horizontally.
  const plat::Font& wide = Open("IPAGothic", 32, 32);
  // Width 32 is the half-width advance, so the full-width glyph advances 64, while the ascent
  // below stays what it is at width 16.
  EXPECT_EQ(Render(wide, kKan).metrics.cellIncX, 64);
  EXPECT_EQ(wide.metrics().ascent, 27);
}

TEST(GlyphBitmap, SixtyFiveGreyLevelsInDwordRows) {
  const plat::Font& font = Open("", 32, 16);
  for (unsigned code : {kKan, kSquare, unsigned{'g'}, unsigned{'A'}, kHalfKanaA, 0x82A0u /* あ */}) {
    SCOPED_TRACE(code);
    Glyph g = Render(font, code);
    const int w = g.metrics.blackBoxWidth;
    const int h = g.metrics.blackBoxHeight;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const size_t pitch = plat::GlyphPitch(w);
    EXPECT_EQ(pitch % 4, 0u);
    // With the check above, this pins the pitch to the smallest multiple of four that holds the
    // row: 29 pixels take 32 bytes. The subtraction is unsigned, so a pitch below w wraps to a
    // huge value and fails too.
    EXPECT_LT(pitch - w, 4u);
    // Fatal, because the loops below index the bitmap up to pitch * h.
    ASSERT_EQ(static_cast<size_t>(g.size), pitch * h);
    std::set<int> levels;
    for (int y = 0; y < h; ++y) {
      for (size_t x = 0; x < pitch; ++x) {
        int v = g.bits[y * pitch + x];
        if (x >= static_cast<size_t>(w)) {
          EXPECT_EQ(v, 0) << "padding at " << x << "," << y;
        } else {
          EXPECT_LE(v, plat::kGlyphMaxLevel);
          levels.insert(v);
        }
      }
    }
    // The set is sorted, so its last element is the darkest level found; the assertions on w and h
    // ensure that it is not empty.
    EXPECT_EQ(*levels.rbegin(), plat::kGlyphMaxLevel);
    // The black box is tight: its first and last rows and columns hold ink.
    auto ink = [&](int x, int y) { return g.bits[y * pitch + x] > 0; };
    bool top = false, bottom = false, left = false, right = false;
    for (int x = 0; x < w; ++x) top |= ink(x, 0), bottom |= ink(x, h - 1);
    for (int y = 0; y < h; ++y) left |= ink(0, y), right |= ink(w - 1, y);
    EXPECT_TRUE(top && bottom && left && right);
    if (code == kKan) {
      EXPECT_GT(levels.size(), 16u) << "anti-aliased edges";
    }
  }
  // The solid square is full ink inside.
  Glyph square = Render(font, kSquare);
  const size_t pitch = plat::GlyphPitch(square.metrics.blackBoxWidth);
  // Samples the pixel at the middle of the box, away from any softened edge.
  EXPECT_EQ(square.bits[(square.metrics.blackBoxHeight / 2) * pitch + square.metrics.blackBoxWidth / 2],
            plat::kGlyphMaxLevel);
}

TEST(GlyphBitmap, SizeQueryAndBufferChecks) {
  const plat::Font& font = Open("", 32, 16);
  plat::GlyphMetrics kan;
  const long size = font.RenderGlyph(kKan, &kan, nullptr, 0);
  ASSERT_GT(size, 0);
  // Another glyph between the query and the fetch does not leak into the fetch.
  plat::GlyphMetrics a;
  const long aSize = font.RenderGlyph('A', &a, nullptr, 0);
  ASSERT_GT(aSize, 0);
  // The two sizes must differ, or a fetch that returned the wrong glyph could pass the size check
  // below.
  ASSERT_NE(aSize, size);
  // The eight spare bytes keep an overrun inside the vector, where the first of them reveals it.
  // RenderGlyph is told only about the first size bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(size) + 8, 0xEE);
  plat::GlyphMetrics fetched;
  EXPECT_EQ(font.RenderGlyph(kKan, &fetched, buffer.data(), static_cast<size_t>(size)), size);
  EXPECT_EQ(fetched.blackBoxWidth, kan.blackBoxWidth);
  EXPECT_EQ(fetched.blackBoxHeight, kan.blackBoxHeight);
  EXPECT_EQ(fetched.originX, kan.originX);
  EXPECT_EQ(fetched.originY, kan.originY);
  EXPECT_EQ(fetched.cellIncX, kan.cellIncX);
  EXPECT_EQ(fetched.cellIncY, 0);
  EXPECT_EQ(buffer[static_cast<size_t>(size)], 0xEE) << "wrote past the bitmap";

  // A buffer one byte short is refused and leaves the metrics alone.
  plat::GlyphMetrics untouched;
  untouched.cellIncX = -7;
  // The -1 sets a refusal apart from the 0 of a blank glyph.
  EXPECT_EQ(font.RenderGlyph(kKan, &untouched, buffer.data(), static_cast<size_t>(size) - 1), -1);
  EXPECT_EQ(untouched.cellIncX, -7);
  // Metrics are optional.
  EXPECT_EQ(font.RenderGlyph(kKan, nullptr, nullptr, 0), size);
}

TEST(GlyphBitmap, BlankGlyphsHaveAnAdvanceAndNoPixels) {
  const plat::Font& font = Open("", 32, 16);
  struct Case {
    unsigned code;
    int advance;
  } cases[] = {{' ', 16}, {kWideSpace, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    plat::GlyphMetrics m;
    // Starting from 99 proves that the zeros expected below were written by RenderGlyph and not
    // left over from initialisation.
    m.originX = m.originY = m.blackBoxWidth = m.blackBoxHeight = 99;
    uint8_t sentinel[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(font.RenderGlyph(c.code, &m, nullptr, 0), 0);
    // A blank glyph succeeds with a real buffer as well, and leaves that buffer alone.
    EXPECT_EQ(font.RenderGlyph(c.code, &m, sentinel, sizeof sentinel), 0);
    EXPECT_EQ(sentinel[0], 0xEE);
    EXPECT_EQ(m.blackBoxWidth, 0);
    EXPECT_EQ(m.blackBoxHeight, 0);
    EXPECT_EQ(m.originX, 0);
    EXPECT_EQ(m.originY, 0);
    EXPECT_EQ(m.cellIncX, c.advance);
  }
}

TEST(GlyphBitmap, EveryCodeYieldsAGlyph) {
  const plat::Font& font = Open("", 32, 16);
  // Codes without a character all give the face's missing-glyph symbol.
  const Glyph missing = Render(font, 0x8540);  // an unassigned double-byte code
  EXPECT_GT(missing.size, 0);
  EXPECT_GT(missing.metrics.cellIncX, 0);
  // 0x18ABF is 漢 with an extra high bit, so cutting the code to 16 bits would draw the kanji.
  // 0x4142 is two ASCII bytes, and 0x41 is no lead byte.
  for (unsigned code : {0x81u /* a lead byte alone */, 0x8120u /* bad trail byte */, 0xA0u, 0x4142u, 0x18ABFu}) {
    SCOPED_TRACE(code);
    Glyph g = Render(font, code);
    EXPECT_EQ(g.size, missing.size);
    EXPECT_EQ(g.metrics.cellIncX, missing.metrics.cellIncX);
    // Size and advance could match by chance for another full-width glyph; equal pixels show that
    // it is the same symbol.
    EXPECT_EQ(g.bits, missing.bits);
  }
  // Single-byte codes are characters of their own: ASCII and half-width katakana.
  for (unsigned code : {unsigned{'A'}, kHalfKanaA, 0xDFu /* ﾟ */}) {
    SCOPED_TRACE(code);
    Glyph g = Render(font, code);
    EXPECT_GT(g.size, 0);
    EXPECT_EQ(g.metrics.cellIncX, 16);
    EXPECT_NE(g.bits, missing.bits);
  }
}

// Compares pointers: the face name is matched without regard to case and through its MS Gothic
// alias, while height and width both tell fonts apart.
TEST(FontCache, SameFaceAndSizeGiveTheSameFont) {
  plat::FontLibrary& lib = TestLibrary();
  const plat::Font* a = lib.OpenFont("IPAGothic", 32, 16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(lib.OpenFont("IPAGothic", 32, 16), a);
  EXPECT_EQ(lib.OpenFont("ipagothic", 32, 16), a);
  EXPECT_EQ(lib.OpenFont(font_test::kMsGothic, 32, 16), a);
  const plat::Font* small = lib.OpenFont("IPAGothic", 24, 12);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(small, a);
  EXPECT_NE(lib.OpenFont("IPAGothic", 32, 15), a);
  // Sizes of one face take turns without disturbing each other.
  for (int round = 0; round < 2; ++round) {
    // The second round draws this size right after the smaller one, so a scale left behind by that
    // one would give 24 here.
    EXPECT_EQ(Render(*a, kKan).metrics.cellIncX, 32);
    EXPECT_EQ(Render(*small, kKan).metrics.cellIncX, 24);
  }
}

TEST(FontLibrary, RefusesBadSizes) {
  plat::FontLibrary& lib = TestLibrary();
  struct Case {
    int height, width;
  } cases[] = {{0, 0}, {-32, 16}, {32, -1}, {plat::kMaxFontSize + 1, 16}, {32, plat::kMaxFontSize + 1}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(lib.OpenFont("", c.height, c.width, &error), nullptr) << c.width << "x" << c.height;
    EXPECT_NE(error.find("size"), std::string::npos) << error;
  }
  // The smallest size still rasterises.
  const plat::Font* tiny = lib.OpenFont("", 1, 0);
  ASSERT_NE(tiny, nullptr);
  // Zero is allowed, since a glyph one pixel high may have no ink; only a failure is ruled out.
  EXPECT_GE(tiny->RenderGlyph(kKan, nullptr, nullptr, 0), 0);
}

TEST(FontLibrary, ReportsConfigurationsWithoutFonts) {
  testing_support::TempDir dir;
  // The directory "none" is never created, so this file parses but supplies no fonts, whereas
  // missing.conf is never written at all.
  dir.Write("empty.conf",
            "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (dir / "none") + "</dir><cachedir>" + (dir / "cache") +
                "</cachedir></fontconfig>\n");
  struct Case {
    std::string file;
    std::string reason;
  } cases[] = {{dir / "missing.conf", "not found"}, {dir / "empty.conf", "no scalable font"}};
  for (const Case& c : cases) {
    plat::FontLibrary lib(c.file);
    EXPECT_NE(lib.LoadError().find(c.reason), std::string::npos) << lib.LoadError();
    std::string error;
    EXPECT_EQ(lib.OpenFont("", 32, 16, &error), nullptr);
    // OpenFont hands on the load error, so a caller learns the cause without asking LoadError.
    EXPECT_EQ(error, lib.LoadError());
    EXPECT_TRUE(lib.FamilyNames().empty());
  }
}

TEST(FontLibrary, DefaultConfigurationIsFixedAtFirstUse) {
  plat::FontLibrary& lib = TestLibrary();
  EXPECT_EQ(lib.configFile(), font_test::TestConfigFile());
  // Naming the configuration already in use still succeeds after first use; only a different one
  // is refused, and the library stays the same object.
  EXPECT_TRUE(plat::SetDefaultFontConfig(font_test::TestConfigFile()));
  EXPECT_FALSE(plat::SetDefaultFontConfig("/elsewhere/fonts.conf"));
  EXPECT_EQ(&plat::DefaultFontLibrary(), &lib);
  EXPECT_EQ(lib.LoadError(), "");
}

}  // namespace
