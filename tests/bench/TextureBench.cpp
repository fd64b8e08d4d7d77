// The texture cache's picture check against a full load: a 512x512 PNG of
// noise (so it compresses like a real picture) under "cg".
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/PictureFile.h"
#include "support/TempDir.h"

namespace {

struct PictureFolder {
  PictureFolder() {
    std::vector<uint32_t> px(512 * 512);
    uint32_t seed = 1;
    // The generator's top 24 bits become the colour and the alpha byte stays 0xFF, so each pixel
    // is opaque noise. The fixed seed makes the picture the same on every run.
    for (uint32_t& v : px) v = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    std::vector<uint8_t> png;
    plat::gfx::EncodePng(px.data(), 512, 512, 512 * 4, false, &png);
    dir.Write("cg/pic.png", std::string(png.begin(), png.end()));
    // dir is already constructed here, although it is declared below, because members are
    // initialised before the constructor body runs.
    MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
  }
  testing_support::TempDir dir;
};

void BM_ImageExists512(benchmark::State& state) {
  PictureFolder folder;
  for (auto _ : state) benchmark::DoNotOptimize(g_textureControl.ImageExists("pic"));
}
BENCHMARK(BM_ImageExists512)->Unit(benchmark::kMicrosecond);

void BM_LoadPicture512(benchmark::State& state) {
  PictureFolder folder;
  for (auto _ : state) {
    // The name carries neither folder nor extension, yet stands for cg/pic.png.
    MOTextureHandle h = g_textureControl.Load(nullptr, "pic", 0, 0);
    benchmark::DoNotOptimize(h);
    // Releasing in each pass stops handles from piling up over the iterations.
    g_textureControl.Release(h);
  }
}
BENCHMARK(BM_LoadPicture512)->Unit(benchmark::kMicrosecond);

}  // namespace
