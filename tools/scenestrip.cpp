// Runs a transition of the scene composer on a driven clock and writes a
// strip of frames as one PNG, to look at how a transition or a shake goes:
//
//   scenestrip OUT.png [--type T] [--ms D] [--frames N] [--columns C]
//                      [--scale S] [--blur] [--weather 1|2]
//
// An old scene (dusk over hills, a figure at position 2) is replaced by a new
// one (a blue morning, a figure at position 1) with transition T (default 21,
// the spiral) over D ms (default 1000; for the shake, type 71, D is in 8 ms
// ticks and the shake runs on the shown scene). N frames (default 8), evenly
// spaced over the transition, are scaled down by S (default 4) and laid out
// C to a row (default 4), each with its time in ms as a bar of dots along its
// bottom edge. --blur gives the new background turning blur copies; --weather
// spawns rain (1) or snow (2) as the frame driver does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxPresent.h"
#include "platform/PictureFile.h"
#include "platform/Random.h"
#include "tools/ToolScene.h"
#include "tools/ToolUsage.h"

using namespace plat::gfx;
using tools::NewSky;
using tools::OldSky;
using tools::Rgb;

namespace {

uint32_t Figure(uint32_t x, uint32_t y, double hue) {
  const double dx = (x - 150.0) / 140.0, dy = (y - 330.0) / 300.0;
  if (dx * dx + dy * dy > 1) return 0;
  if (std::hypot(x - 150.0, y - 110.0) < 60) return 0xFFF0D0B0u;
  return Rgb(120 + 100 * hue, 60 + y / 6.0, 200 - 120 * hue);
}
uint32_t Disc(uint32_t x, uint32_t y) {
  const double r = std::hypot(x - 63.5, y - 63.5) / 64;
  return r >= 1 ? 0x00FFFFFFu : uint32_t(255 * (1 - r * r)) << 24 | 0xFFFFFFu;
}

bool WritePicture(const std::filesystem::path& cg, const char* name, uint32_t w, uint32_t h,
                  const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
  const std::vector<uint32_t> px = tools::Pixels(w, h, texel);
  std::vector<uint8_t> png;
  if (EncodePng(px.data(), w, h, int(w * 4), true, &png) != Result::Ok) return false;
  std::ofstream out(cg / (std::string(name) + ".png"), std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return bool(out);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "scenestrip: %s\n", message.c_str());
  return 1;
}

}  // namespace

const char kUsage[] =
    "usage: scenestrip OUT.png [--type T] [--ms D] [--frames N] [--columns C] [--scale S] [--blur] "
    "[--weather 1|2]\n";

int main(int argc, char** argv) {
  if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return tools::UsageError("scenestrip", "no output file", kUsage);
  if (argv[1][0] == '-') return tools::UsageError("scenestrip", std::string("unknown option ") + argv[1], kUsage);
  int type = 21, frames = 8, columns = 4, scale = 4, weather = 0;
  int32_t ms = 1000;
  bool blur = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--type") type = number();
    else if (a == "--ms") ms = number();
    else if (a == "--frames") frames = number();
    else if (a == "--columns") columns = number();
    else if (a == "--scale") scale = number();
    else if (a == "--weather") weather = number();
    else if (a == "--blur") blur = true;
    else return tools::UsageError("scenestrip", "unknown argument " + a, kUsage);
  }
  if (frames < 1 || columns < 1 || scale < 1) return Fail("frames, columns and scale must be 1 or more");

  // The pictures, in a program directory of their own.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec) / ("scenestrip-" + std::to_string(::getpid()));
  const std::filesystem::path cg = base / "cg";
  std::filesystem::create_directories(cg, ec);
  auto figure = [](double hue) { return [hue](uint32_t x, uint32_t y) { return Figure(x, y, hue); }; };
  if (!WritePicture(cg, "old", 1024, 768, OldSky) || !WritePicture(cg, "new", 1024, 768, NewSky) ||
      !WritePicture(cg, "figA", 300, 640, figure(0)) || !WritePicture(cg, "figB", 300, 640, figure(1)) ||
      !WritePicture(cg, "pMaru", 128, 128, Disc))
    return Fail("cannot write the pictures under " + cg.string());
  MODefaultGraphicsHost::Instance().SetBasePath((base.string() + "/").c_str());

  HeadlessTarget screen;
  g_graSystem.Create(&screen, 0, 1024, 768);
  plat::DriveClock(1000);
  plat::SeedRandom(1);
  auto frame = [&] {
    if (weather == 1 && plat::Random() % 8 == 1) g_otherEffect.SpawnRain();
    if (weather == 2 && plat::Random() % 16 == 1) g_otherEffect.SpawnSnow();
    g_graSystem.BeginFrame();
    g_sysAnime.Update();
    g_layerControl.UpdateAndDraw();
    g_graSystem.EndFrame();
  };
  tools::Submit(tools::BlackBase(1024, 768));
  frame();

  // The old scene, shown; then the new one prepared.
  g_sysDrawEffect.SetBackground("old", false, nullptr);
  g_sysDrawEffect.SetCharacter("figA", 2, false);
  MOTransition cut;
  g_sysDrawEffect.RunTransition(&cut);
  for (int i = 0; i < 20; ++i) plat::AdvanceClock(16), frame();
  MOBlurParams turning;
  for (int k = 0; k < 3; ++k) turning.offsets[k].dx = 12.0 * (k + 1), turning.durations[k] = 300 + 100 * k;
  turning.rotate = 1;
  turning.degrees = 0.4f;
  MOTransition t;
  t.type = type;
  t.duration = ms;
  if (type == 71) {
    t.shakeX = 24, t.shakeY = 16, t.shakeInterval = 2;
  } else {
    g_sysDrawEffect.SetBackground("new", false, blur ? &turning : nullptr);
    g_sysDrawEffect.SetCharacter("figB", 1, false);
    t.red = 255, t.green = 255, t.blue = 255, t.alphaStart = 0, t.alphaEnd = 255;
    t.angle = 2;
  }
  g_sysDrawEffect.RunTransition(&t);

  // Evenly over the transition (a shake's ticks are 8 ms), the last frame just after it.
  const uint32_t span = uint32_t(type == 71 ? ms * 8 : ms) + 16;
  const uint32_t w = 1024 / scale, h = 768 / scale, rows = (frames + columns - 1) / columns;
  std::vector<uint32_t> strip(size_t(w) * columns * h * rows, 0xFF202020u);
  uint32_t elapsed = 0;
  for (int f = 0; f < frames; ++f) {
    const uint32_t at = frames == 1 ? span : uint32_t(uint64_t(span) * f / (frames - 1));
    while (elapsed + 16 <= at) plat::AdvanceClock(16), elapsed += 16, frame();
    if (elapsed < at) plat::AdvanceClock(at - elapsed), elapsed = at, frame();
    if (f == 0) frame();
    const uint32_t ox = (f % columns) * w, oy = (f / columns) * h;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x + 1 < w; ++x) {
        uint32_t r = 0, g = 0, b = 0;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            const uint32_t p = screen.Pixel(x * scale + sx, y * scale + sy);
            r += p >> 16 & 255, g += p >> 8 & 255, b += p & 255;
          }
        const uint32_t n = uint32_t(scale * scale);
        strip[size_t(oy + y) * w * columns + ox + x] = 0xFF000000u | (r / n) << 16 | (g / n) << 8 | (b / n);
      }
    // The time: one dot per 100 ms (per 10 ticks of a shake) along the bottom.
    const uint32_t dots = type == 71 ? at / 80 : at / 100;
    for (uint32_t d = 0; d < dots && 4 + d * 6 < w; ++d)
      for (uint32_t y = h - 6; y < h - 3; ++y)
        for (uint32_t x = 3 + d * 6; x < 6 + d * 6; ++x) strip[size_t(oy + y) * w * columns + ox + x] = 0xFFFFFF00u;
    std::printf("frame %d: %u ms\n", f, at);
  }
  const Result r = WritePngFile(argv[1], strip.data(), w * columns, h * rows, int(w * columns * 4), false);
  g_sysDrawEffect.Clear();
  g_layerControl.FreeAllLayers();
  g_textureControl.ReleaseAll();
  g_graSystem.Release();
  std::filesystem::remove_all(base, ec);
  if (r != Result::Ok) return Fail(std::string(argv[1]) + ": " + ResultName(r));
  return 0;
}
