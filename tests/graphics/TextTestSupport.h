// Helpers of the text tests: the test fonts, a host that plays the message
// window (measuring, line reports, the deferred cursor), Shift-JIS texts and
// drawings the way the message window makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGlyphInfo.h"
#include "graphics/MOTextCode.h"
#include "graphics/MOTextStyle.h"
#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace texttest {

using namespace gfxtest;

// Shift-JIS characters of the tests.
inline const std::string kKan = "\x8A\xBF";         // 漢
inline const std::string kJi = "\x8E\x9A";          // 字
inline const std::string kA = "\x82\xA0";           // あ
inline const std::string kKa = "\x82\xA9";          // か
inline const std::string kN = "\x82\xF1";           // ん
inline const std::string kOpenQuote = "\x81\x75";   // 「
inline const std::string kCloseQuote = "\x81\x76";  // 」
inline const std::string kPeriod = "\x81\x42";      // 。
inline const std::string kComma = "\x81\x41";       // 、
inline const std::string kBang = "\x81\x49";        // ！
inline const std::string kQuestion = "\x81\x48";    // ？
inline const std::string kSmallTsu = "\x82\xC1";    // っ
inline const std::string kLongVowel = "\x81\x5B";   // ー
inline const std::string kWideSpace = "\x81\x40";   // the ideographic space: its trail byte is '@'
inline const std::string kZo = "\x83\x5D";          // ゾ: its trail byte is ']'
inline const std::string kCross = "\x84\xA9";       // ┼: a full cell with no bearing

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The message window, as the text renderer sees it.
class TextHost : public MODefaultGraphicsHost {
 public:
  struct Request {
    std::string name;
    float x, y;
    int32_t width, height, slot;
    uint8_t lowBand;
  };
  bool IsMeasuringText() override { return measuring; }
  void AddMeasuredLines(int32_t lines) override { measuredLines += lines; }
  void SetLastTextLines(int32_t lines) override { lastTextLines = lines; }
  void RequestDeferredAnimation(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot,
                                uint8_t lowBand) override {
    requests.push_back({name ? name : "", x, y, width, height, slot, lowBand});
  }

  bool measuring = false;
  int32_t measuredLines = 0;
  int32_t lastTextLines = 0;
  std::vector<Request> requests;
};

inline void UseTestFonts() {
  ASSERT_TRUE(plat::SetDefaultFontConfig(testing_support::FixturePath("fonts/fonts.conf")));
}

// The graphics fixture with the text renderer reset and the host above registered.
class TextTest : public GraphicsTest {
 protected:
  static void SetUpTestSuite() { UseTestFonts(); }

  void SetUp() override {
    GraphicsTest::SetUp();
    g_fontControl.ResetForTests();
    MOGraphicsHost::Register(&host);
  }
  void TearDown() override {
    g_fontControl.ResetForTests();
    GraphicsTest::TearDown();
  }

  MOSystemData& System() { return *host.GetSystemData(); }

  TextHost host;
};

// A parsed display string in buffers of exactly the renderer's limits.
struct Parsed {
  std::vector<uint16_t> codes = std::vector<uint16_t>(kMaxTextCodes, 0xCCCC);
  std::vector<char> glyphs = std::vector<char>(MOFontControl::kMaxGlyphBytes, '\x7F');
  int32_t count = 0;

  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> out;
    for (uint16_t c : codes) {
      out.push_back(c);
      if (c == kTextEnd) break;
    }
    return out;
  }
  std::string Glyphs() const { return std::string(glyphs.data()); }
};

inline Parsed Parse(const std::string& text, int32_t rubyAdvance = 32) {
  Parsed p;
  p.count = g_fontControl.ParseText(text.c_str(), p.codes.data(), p.glyphs.data(), rubyAdvance);
  return p;
}

// The arguments of a drawing, as the message window passes them.
struct DrawArgs {
  int32_t slot = 0;
  int32_t wrapWidth = 800;
  int32_t firstLayer = 3500;
  int32_t fontWidth = 16, fontHeight = 32;
  const char* face = nullptr;
  uint8_t cursor = 0;
  int32_t stopLine = 0;
  int32_t clipTop = 0;
  int32_t startDelay = 0;
  uint8_t nested = 0;
  uint8_t stopAtOverflow = 0;
  int32_t rubyAdvance = 32;
};

// The message window's style: white text with a black shadow at (80, 590),
// 32x32 glyphs, 16 pixels between lines.
inline MOTextStyle MessageStyle(int32_t drawMode = 0, float x = 80, uint8_t shadow = 1) {
  MOTextStyle s;
  g_fontControl.MakeTextStyle(&s, 0xFFFFFFFF, 0xFF000000, shadow, x, 590, 500, 100, 0, 16, 32, 32, drawMode);
  return s;
}

struct Drawing {
  int32_t result = 0;
  Parsed parsed;
  std::vector<MOGlyphInfo> infos = std::vector<MOGlyphInfo>(MOGlyphInfo::kMaxGlyphs);
};

inline Drawing Draw(const std::string& text, MOTextStyle& style, const DrawArgs& a = {}) {
  Drawing d;
  d.parsed = Parse(text, a.rubyAdvance);
  d.result = g_fontControl.DrawText(&style, d.parsed.codes.data(), a.slot, d.parsed.glyphs.data(), d.infos.data(),
                                    a.wrapWidth, a.firstLayer, a.fontWidth, a.fontHeight, a.face, a.cursor,
                                    a.stopLine, a.clipTop, a.startDelay, a.nested, a.stopAtOverflow);
  return d;
}

// In-use layers of a group, by id.
inline std::vector<const MOLayer*> GroupLayers(int32_t group) {
  std::vector<const MOLayer*> out;
  for (int id = 0; id < kLayerCount; ++id) {
    const MOLayer* l = g_layerControl.GetLayer(id);
    if (l->inUse && l->group == group) out.push_back(l);
  }
  return out;
}

// Textures alive in the cache among the last `window` creations.
inline int LiveTextures(int window = 64) {
  MOTextureHandle probe = g_textureControl.CreateBlankTexture(nullptr, 1, 1);
  g_textureControl.Release(probe);
  int live = 0;
  const uint64_t last = probe.Serial();
  for (uint64_t serial = last > uint64_t(window) ? last - window : 1; serial < last; ++serial)
    for (int slot = 0; slot < MOTextureControl::kSlotCount; ++slot)
      if (g_textureControl.GetTexture(MOTextureHandle::Make(serial, slot))) ++live;
  return live;
}

}  // namespace texttest
