// The text of one message of 100 different Japanese characters at the
// message window's font (16x32): laid out and rasterised into the text
// texture with the rasteriser's glyph cache emptied first (every glyph drawn
// by FreeType) and with the glyphs cached, measured only, and the whole
// drawing as the message window makes it (parse, texture, 200 glyph layers
// with shadows, release).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOTextureControl.h"
#include "platform/Cp932Map.h"
#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace {

// 100 kanji of CP932 from 0x889F, as one glyph string.
std::string Message100() {
  std::string s;
  int n = 0;
  for (unsigned code = 0x889F; n < 100; ++code)
    if (plat::Cp932CodeToUnicode(code) != 0) {
      s += static_cast<char>(code >> 8);
      s += static_cast<char>(code & 0xFF);
      ++n;
    }
  return s;
}

bool UseTestFonts(benchmark::State& state) {
  plat::SetDefaultFontConfig(testing_support::FixturePath("fonts/fonts.conf"));
  if (!plat::DefaultFontLibrary().OpenFont(plat::kDefaultFaceName, 32, 16)) {
    state.SkipWithError("no font");
    return false;
  }
  return true;
}

void Rasterise(benchmark::State& state, bool cold) {
  if (!UseTestFonts(state)) return;
  const std::string text = Message100();
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  for (auto _ : state) {
    if (cold) g_textureControl.ClearGlyphCache();
    MOTextureHandle t = g_textureControl.CreateBlankTexture(nullptr, 512, 512);
    g_textureControl.RenderText(nullptr, text.c_str(), t, infos.data(), 16, 32, nullptr);
    benchmark::DoNotOptimize(infos.data());
    g_textureControl.Release(t);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_Text100_RasteriseCold(benchmark::State& state) { Rasterise(state, true); }
BENCHMARK(BM_Text100_RasteriseCold)->Unit(benchmark::kMicrosecond);

void BM_Text100_RasteriseCached(benchmark::State& state) { Rasterise(state, false); }
BENCHMARK(BM_Text100_RasteriseCached)->Unit(benchmark::kMicrosecond);

void BM_Text100_MeasureCached(benchmark::State& state) {
  if (!UseTestFonts(state)) return;
  const std::string text = Message100();
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  for (auto _ : state) {
    g_textureControl.MeasureText(nullptr, text.c_str(), nullptr, infos.data(), 16, 32, nullptr);
    benchmark::DoNotOptimize(infos.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Text100_MeasureCached)->Unit(benchmark::kMicrosecond);

void BM_Text100_DrawMessageCached(benchmark::State& state) {
  if (!UseTestFonts(state)) return;
  // 　 + speaker + @m + the text, in the message window's style.
  const std::string display = "\x81\x40\x8F\x74\x8D\x81@m" + Message100();
  std::vector<uint16_t> codes(kMaxTextCodes);
  std::vector<char> glyphs(MOFontControl::kMaxGlyphBytes);
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  g_layerControl.ResetForTests();
  g_fontControl.ResetForTests();
  for (auto _ : state) {
    MOTextStyle style;
    g_fontControl.MakeTextStyle(&style, 0xFFFFFFFF, 0xFF000000, 1, 80, 590, 500, 100, 0, 16, 32, 32, 2);
    g_fontControl.ParseText(display.c_str(), codes.data(), glyphs.data(), 32);
    g_fontControl.DrawText(&style, codes.data(), 0, glyphs.data(), infos.data(), 800, 3500, 16, 32, nullptr, 0, 0,
                           0, 0, 0, 0);
    g_fontControl.ReleaseTextSlot(0);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Text100_DrawMessageCached)->Unit(benchmark::kMicrosecond);

}  // namespace
