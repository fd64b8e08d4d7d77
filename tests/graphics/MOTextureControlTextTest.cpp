// The glyph rasteriser: rows of the text texture, spaces, width factors and
// the no-line-start marks, the quote advance, the glyph pixels against the
// font's own bitmaps, and writes clipped to the line and the texture.
#include <gtest/gtest.h>

#include <cstring>

#include "TextTestSupport.h"
#include "platform/Font.h"
#include "platform/SjisText.h"

namespace {

using namespace texttest;

constexpr int kSize = MOTextureControl::kTextTextureSize;

const plat::Font& DefaultFont(int height, int width) {
  const plat::Font* font = plat::DefaultFontLibrary().OpenFont(plat::kDefaultFaceName, height, width);
  EXPECT_NE(font, nullptr);
  return *font;
}

class Rasteriser : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    texture = g_textureControl.CreateBlankTexture(nullptr, kSize, kSize);
    ASSERT_TRUE(texture);
  }

  std::vector<MOGlyphInfo> Render(const std::string& glyphs, int height = 32, int width = 16,
                                   const char* face = nullptr) {
    std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs + 1);
    EXPECT_TRUE(g_textureControl.RenderText(nullptr, glyphs.c_str(), texture, infos.data(), width, height, face));
    return infos;
  }
  std::vector<MOGlyphInfo> Measure(const std::string& glyphs, int height = 32, int width = 16) {
    std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs + 1);
    g_textureControl.MeasureText(nullptr, glyphs.c_str(), nullptr, infos.data(), width, height, nullptr);
    return infos;
  }
  const std::vector<uint32_t>& Texels() { return g_textureControl.GetTexture(texture)->Snapshot()->data; }
  uint32_t Texel(int x, int y) { return Texels()[size_t(y) * kSize + x]; }

  MOTextureHandle texture;
};

TEST_F(Rasteriser, GlyphsFillARowUntilTheNextWouldPassColumn512) {
  // "┼" has no bearing: each cell is its whole advance of 32, and 16 end
  // exactly at column 512.
  std::vector<MOGlyphInfo> infos = Render(Repeat(kCross, 17));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(infos[i].x, 32 * i);
    EXPECT_EQ(infos[i].y, 0);
    EXPECT_EQ(infos[i].width, 32);
    EXPECT_EQ(infos[i].height, 32);
  }
  EXPECT_EQ(infos[16].x, 0);
  EXPECT_EQ(infos[16].y, 32);

  // "あ" is stored without its left bearing of 3: cells of 29, so a 17th
  // still fits (464 + 32 <= 512) and the 18th goes down.
  const plat::GlyphMetrics a = [] {
    plat::GlyphMetrics m;
    DefaultFont(32, 16).RenderGlyph(0x82A0, &m, nullptr, 0);
    return m;
  }();
  ASSERT_GT(a.originX, 0);
  const int cell = a.cellIncX - a.originX;
  infos = Measure(Repeat(kA, 18));
  EXPECT_EQ(infos[0].originX, a.originX);
  EXPECT_EQ(infos[1].x, cell);
  const int perRow = (kSize - a.cellIncX) / cell + 1;
  EXPECT_EQ(infos[perRow - 1].y, 0);
  EXPECT_EQ(infos[perRow].x, 0);
  EXPECT_EQ(infos[perRow].y, 32);
}

TEST_F(Rasteriser, ASpaceTakesItsAdvanceAndNoPixels) {
  std::vector<MOGlyphInfo> infos = Render("a b" + kWideSpace + kKan);
  EXPECT_EQ(infos[1].width, 16);
  EXPECT_EQ(infos[1].originX, 0);
  EXPECT_EQ(infos[3].width, 32);
  EXPECT_EQ(infos[3].x, infos[2].x + infos[2].width);
  for (int g : {1, 3})
    for (int y = 0; y < 32; ++y)
      for (int x = infos[g].x; x < infos[g].x + infos[g].width; ++x) ASSERT_EQ(Texel(x, y), 0u) << g << " " << x;
}

TEST_F(Rasteriser, WidthFactorsAndNoLineStartMarks) {
  const std::string text =
      kPeriod + kComma + kBang + kCloseQuote + kSmallTsu + kQuestion + kLongVowel + kKan + kOpenQuote + "?.a";
  std::vector<MOGlyphInfo> infos = Measure(text);
  const std::vector<int> marks = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  const std::vector<float> factors = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f};
  ASSERT_EQ(MOTextureControl::CountGlyphs(text.c_str()), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(infos[i].noLineStart, marks[i]) << i;
    EXPECT_EQ(infos[i].widthFactor, factors[i]) << i;
  }
}

TEST_F(Rasteriser, QuoteAdvanceIsMeasuredByRenderingAt32AndByEveryMeasure) {
  Measure(kKan, 24, 12);
  EXPECT_EQ(g_textureControl.GetQuoteWidth(), 24);
  Render(kKan, 32, 16);
  EXPECT_EQ(g_textureControl.GetQuoteWidth(), 32);
  Render(kKan, 24, 12);
  EXPECT_EQ(g_textureControl.GetQuoteWidth(), 32);
  Measure(kKan, 24, 12);
  EXPECT_EQ(g_textureControl.GetQuoteWidth(), 24);
}

// The texture a layout should give: each glyph's box from the font's bitmap,
// white with alpha 4g - 1 (g = 0: transparent white), at the cell's column and
// at the line top + ascent - the box's origin.
std::vector<uint32_t> Expected(const std::string& text, const std::vector<MOGlyphInfo>& infos,
                               const plat::Font& font) {
  std::vector<uint32_t> out(size_t(kSize) * kSize, 0);
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  for (int n = 0; *p; ++n) {
    const bool wide = plat::IsSjisLead(p[0]) && p[1];
    const unsigned code = wide ? p[0] * 256u + p[1] : p[0];
    p += wide ? 2 : 1;
    plat::GlyphMetrics m;
    const long size = font.RenderGlyph(code, &m, nullptr, 0);
    if (size <= 0) continue;
    std::vector<uint8_t> bits(static_cast<size_t>(size));
    font.RenderGlyph(code, &m, bits.data(), bits.size());
    const int top = infos[n].y + font.metrics().ascent - m.originY;
    for (int r = 0; r < m.blackBoxHeight; ++r)
      for (int c = 0; c < m.blackBoxWidth; ++c) {
        const uint32_t g = bits[size_t(r) * plat::GlyphPitch(m.blackBoxWidth) + c];
        out[size_t(top + r) * kSize + infos[n].x + c] = g ? (4 * g - 1) << 24 | 0xFFFFFFu : 0x00FFFFFFu;
      }
  }
  return out;
}

TEST_F(Rasteriser, PixelsAreWhiteWithTheCoverageAsAlpha) {
  const std::string text = kKan + kJi + "Ag" + kWideSpace + kOpenQuote + kA + kPeriod + "@1" + kCloseQuote;
  std::vector<MOGlyphInfo> infos = Render(text);
  const std::vector<uint32_t> want = Expected(text, infos, DefaultFont(32, 16));
  ASSERT_EQ(Texels(), want);
  int inked = 0;
  for (uint32_t t : Texels()) {
    ASSERT_TRUE(t == 0 || (t & 0xFFFFFFu) == 0xFFFFFFu);
    const uint32_t a = t >> 24;
    ASSERT_TRUE(a == 0 || (a + 1) % 4 == 0) << std::hex << t;
    inked += a == 255;
  }
  EXPECT_GT(inked, 200);

  // Again from the glyphs kept since, and again after dropping them.
  g_textureControl.Release(texture);
  texture = g_textureControl.CreateBlankTexture(nullptr, kSize, kSize);
  Render(text);
  EXPECT_EQ(Texels(), want);
  g_textureControl.ClearGlyphCache();
  g_textureControl.Release(texture);
  texture = g_textureControl.CreateBlankTexture(nullptr, kSize, kSize);
  Render(text);
  EXPECT_EQ(Texels(), want);
}

TEST_F(Rasteriser, AGlyphAboveItsAscentIsClippedToItsLine) {
  // In the proportional face at 7x14 "げ" rises one row above the ascent (its
  // Latin descenders keep the baseline where it rounds). After spaces up to
  // the texture's edge it starts row 1: its top row would fall into row 0.
  const char* face = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
  const std::string ge = "\x82\xb0";
  constexpr int kHeight = 14, kWidth = 7;
  const plat::Font* font = plat::DefaultFontLibrary().OpenFont(face, kHeight, kWidth);
  ASSERT_NE(font, nullptr);
  plat::GlyphMetrics glyph, space;
  font->RenderGlyph(0x82B0, &glyph, nullptr, 0);
  font->RenderGlyph(' ', &space, nullptr, 0);
  ASSERT_EQ(glyph.originY, font->metrics().ascent + 1);
  ASSERT_GT(space.cellIncX, 0);
  const int spaces = kSize / space.cellIncX;
  std::vector<MOGlyphInfo> infos = Render(std::string(spaces, ' ') + ge, kHeight, kWidth, face);
  ASSERT_EQ(infos[spaces].y, kHeight);
  for (int x = 0; x < kSize; ++x) ASSERT_EQ(Texel(x, kHeight - 1), 0u) << x;
  bool inked = false;
  for (int y = kHeight; y < 2 * kHeight; ++y)
    for (int x = 0; x < glyph.blackBoxWidth; ++x) inked |= Texel(x, y) >> 24 != 0;
  EXPECT_TRUE(inked);

  // On row 0 the same top row would be row -1; the rest is drawn.
  g_textureControl.Release(texture);
  texture = g_textureControl.CreateBlankTexture(nullptr, kSize, kSize);
  Render(ge, kHeight, kWidth, face);
  bool top = false;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < glyph.blackBoxWidth; ++x) top |= Texel(x, y) >> 24 != 0;
  EXPECT_TRUE(top);
}

TEST_F(Rasteriser, RowsPastTheTextureAreDroppedButEveryGlyphIsLaidOut) {
  // 1,200 glyphs: 1,000 are laid out, 16 a row; 16 rows of 32 fit the texture.
  std::vector<MOGlyphInfo> infos = Render(Repeat(kCross, 1200));
  EXPECT_EQ(MOTextureControl::CountGlyphs(Repeat(kCross, 1200).c_str()), MOGlyphInfo::kMaxGlyphs);
  EXPECT_EQ(infos[999].y, 999 / 16 * 32);
  EXPECT_EQ(infos[999].x, 999 % 16 * 32);
  EXPECT_EQ(infos[1000].width, 0);  // not written
  int lastRow = 0;
  for (int y = 480; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) lastRow += Texel(x, y) >> 24 == 255;
  EXPECT_GE(lastRow, kSize);  // at least the horizontal bars across the row

  // A texture narrower and lower than the layout gets the part that fits.
  MOTextureHandle small = g_textureControl.CreateBlankTexture(nullptr, 40, 40);
  std::vector<MOGlyphInfo> more(MOGlyphInfo::kMaxGlyphs);
  EXPECT_TRUE(g_textureControl.RenderText(nullptr, Repeat(kKan, 40).c_str(), small, more.data(), 16, 32, nullptr));
  EXPECT_EQ(more[39].y, 64);
  const std::vector<uint32_t>& px = g_textureControl.GetTexture(small)->Snapshot()->data;
  int inked = 0;
  for (uint32_t t : px) inked += t >> 24 != 0;
  EXPECT_GT(inked, 0);
}

TEST_F(Rasteriser, ATextureThatCannotBeLockedKeepsItsPixelsButTheLayoutIsMade) {
  const std::vector<MOGlyphInfo> want = Measure(kKan + "a" + kJi);
  Texture* t = g_textureControl.GetTexture(texture);
  LockedRect held;
  ASSERT_EQ(t->Lock(&held), Result::Ok);
  std::vector<MOGlyphInfo> infos(3);
  EXPECT_FALSE(g_textureControl.RenderText(nullptr, (kKan + "a" + kJi).c_str(), texture, infos.data(), 16, 32,
                                           nullptr));
  t->Unlock();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(infos[i].x, want[i].x);
    EXPECT_EQ(infos[i].width, want[i].width);
  }
  for (uint32_t px : Texels()) ASSERT_EQ(px, 0u);
  EXPECT_FALSE(g_textureControl.RenderText(nullptr, kKan.c_str(), MOTextureHandle{}, infos.data(), 16, 32,
                                           nullptr));
  EXPECT_EQ(infos[0].width, want[0].width);
}

TEST_F(Rasteriser, ALongOrUnknownFaceNameFallsBackToTheDefaultFace) {
  const std::string text = kKan + kA;
  const std::vector<MOGlyphInfo> infos = Render(text);
  const std::vector<uint32_t> want = Texels();
  // 31 bytes of the field end inside the last "ゴ": it is left out whole.
  const std::string longName = std::string(30, 'x') + "\x83\x53\x83\x56\x83\x62\x83\x4e";
  for (const std::string& face : {longName, std::string("no such face"), std::string()}) {
    g_textureControl.Release(texture);
    texture = g_textureControl.CreateBlankTexture(nullptr, kSize, kSize);
    Render(text, 32, 16, face.c_str());
    EXPECT_EQ(Texels(), want);
  }
}

}  // namespace
