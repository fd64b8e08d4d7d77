// Rasterising 100 distinct Japanese glyphs at a 32-pixel cell the way the text
// rasteriser asks for them (a size query, then the fetch): with everything
// cold, with the library loaded but the face not yet opened, and with the face
// and size cached.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Cp932Map.h"
#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace {

// The first 100 kanji of CP932 (from 0x889F).
std::vector<unsigned> Kanji100() {
  std::vector<unsigned> codes;
  for (unsigned code = 0x889F; codes.size() < 100; ++code)
    if (plat::Cp932CodeToUnicode(code) != 0) codes.push_back(code);
  return codes;
}

std::string ConfigFile() { return testing_support::FixturePath("fonts/fonts.conf"); }

void RasteriseAll(benchmark::State& state, const plat::Font& font, const std::vector<unsigned>& codes,
                  std::vector<uint8_t>& buffer) {
  for (unsigned code : codes) {
    plat::GlyphMetrics m;
    long size = font.RenderGlyph(code, &m, nullptr, 0);
    if (size < 0) {
      state.SkipWithError("size query failed");
      return;
    }
    if (buffer.size() < static_cast<size_t>(size)) buffer.resize(static_cast<size_t>(size));
    benchmark::DoNotOptimize(font.RenderGlyph(code, &m, buffer.data(), buffer.size()));
  }
}

void BM_Glyphs100_Cold(benchmark::State& state) {
  const std::vector<unsigned> codes = Kanji100();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    plat::FontLibrary lib(ConfigFile());
    const plat::Font* font = lib.OpenFont("", 32, 16);
    if (!font) {
      state.SkipWithError("no font");
      break;
    }
    RasteriseAll(state, *font, codes, buffer);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_Glyphs100_Cold)->Unit(benchmark::kMillisecond);

void BM_Glyphs100_FaceNotOpen(benchmark::State& state) {
  const std::vector<unsigned> codes = Kanji100();
  std::vector<uint8_t> buffer;
  plat::FontLibrary keep(ConfigFile());  // keeps fontconfig's process caches alive
  keep.FamilyNames();
  for (auto _ : state) {
    state.PauseTiming();
    auto lib = std::make_unique<plat::FontLibrary>(ConfigFile());
    lib->FamilyNames();
    state.ResumeTiming();
    const plat::Font* font = lib->OpenFont("", 32, 16);
    if (!font) {
      state.SkipWithError("no font");
      break;
    }
    RasteriseAll(state, *font, codes, buffer);
    state.PauseTiming();
    lib.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_Glyphs100_FaceNotOpen)->Unit(benchmark::kMillisecond);

void BM_Glyphs100_Cached(benchmark::State& state) {
  const std::vector<unsigned> codes = Kanji100();
  std::vector<uint8_t> buffer;
  plat::FontLibrary lib(ConfigFile());
  const plat::Font* font = lib.OpenFont("", 32, 16);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  RasteriseAll(state, *font, codes, buffer);
  for (auto _ : state) {
    // What each text drawing does first: look the font up again.
    const plat::Font* again = lib.OpenFont("", 32, 16);
    RasteriseAll(state, *again, codes, buffer);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_Glyphs100_Cached)->Unit(benchmark::kMillisecond);

}  // namespace
