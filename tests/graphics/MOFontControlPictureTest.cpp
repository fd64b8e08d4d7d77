// A message with a speaker, ruby and a colour drawn through the device the
// way the message window shows it, checked pixel by pixel where the glyphs,
// their shadows and the colour must be, and written to text_message.png in
// the working directory for a look.
#include <gtest/gtest.h>

#include <cstdio>

#include "TextTestSupport.h"

namespace {

using namespace texttest;

class TextPicture : public TextTest {};

// A canvas point of a glyph layer whose texel is inked at least minAlpha and
// whose lower-right neighbour is clear: the shadow shows there.
bool FindInkedEdge(const MOLayer& l, uint32_t minAlpha, int* x, int* y) {
  const auto pixels = g_textureControl.GetTexture(l.texture)->Snapshot();
  auto texel = [&](uint32_t u, uint32_t v) { return pixels->data[size_t(v) * pixels->width + u] >> 24; };
  for (uint32_t r = 0; r + 1 < l.sourceHeight; ++r)
    for (uint32_t c = 0; c + 1 < l.sourceWidth; ++c)
      if (texel(l.sourceX + c, l.sourceY + r) >= minAlpha && texel(l.sourceX + c + 1, l.sourceY + r + 1) == 0) {
        *x = int(l.x) + int(c);
        *y = int(l.y) + int(r);
        return true;
      }
  return false;
}

TEST_F(TextPicture, AMessageWithSpeakerRubyAndColour) {
  MakeDevice();
  Submit([] {
    MOLayer base = MakeLayer(kLayerBlackBase, 0, 0, 1024, 768, {}, kGroupBase);
    base.color[0] = 40, base.color[1] = 60, base.color[2] = 110;
    return base;
  }());
  MOLayer window = MakeLayer(kLayerMessageWindow, 0, 547, 1024, 211, {}, kGroupMessageWindow);
  window.color[0] = window.color[1] = 10, window.color[2] = 30, window.color[3] = 200;
  Submit(window);

  // 　春香「今日は@[雨:あめ]が降る@cFFFF8080かもしれない@r。」
  const std::string name = "\x8F\x74\x8D\x81";
  const std::string text = kOpenQuote + "\x8D\xA1\x93\xFA\x82\xCD" + "@[\x89\x4A:\x82\xA0\x82\xDF]" +
                           "\x82\xAA\x8D\x7E\x82\xE9" + "@cFFFF8080" +
                           "\x82\xA9\x82\xE0\x82\xB5\x82\xEA\x82\xC8\x82\xA2" + "@r" + kPeriod + kCloseQuote;
  MOTextStyle style = MessageStyle(0, 80);
  DrawArgs a;
  a.rubyAdvance = 32;
  Drawing d = Draw(kWideSpace + name + "@m" + text, style, a);
  ASSERT_EQ(d.result, 0);
  Frame();

  // Glyphs with their black shadows: "春" of the speaker, "今" of the text,
  // "か" in pink.
  struct Probe {
    const char* label;
    int id;
    uint32_t color;
  };
  const std::vector<Probe> probes = {
      {"speaker", 3503, 0xFFFFFFFF}, {"plain text", 3501 + 2 * 4, 0xFFFFFFFF}, {"coloured", 3501 + 2 * 11, 0xFFFF8080}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.label);
    int x = 0, y = 0;
    ASSERT_TRUE(FindInkedEdge(Live(p.id), 255, &x, &y));
    EXPECT_EQ(Pixel(x, y), p.color);
    EXPECT_EQ(Pixel(x + 1, y + 1), 0xFF000000u);
  }
  // The 12-pixel ruby "あ" over "雨" has few fully inked texels: bright over
  // a dark shadow.
  int x = 0, y = 0;
  ASSERT_TRUE(FindInkedEdge(Live(4401), 192, &x, &y));
  EXPECT_EQ(Live(4401).y + 12, Live(3501 + 2 * 7).y);
  for (int shift : {0, 8, 16}) {
    EXPECT_GE(Pixel(x, y) >> shift & 255, 192u);
    EXPECT_LE(Pixel(x + 1, y + 1) >> shift & 255, 0x30u);
  }
  // The speaker's line sits 56 pixels above the text's.
  EXPECT_EQ(Live(3503).y + 56, Live(3501 + 2 * 3).y);

  EXPECT_EQ(screen.SavePng("text_message.png"), Result::Ok);
  std::printf("wrote text_message.png\n");
}

}  // namespace
