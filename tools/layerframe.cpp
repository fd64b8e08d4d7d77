// Composes a scene of the game through the layer table and the graphics
// device, in the middle of a wipe transition, and writes the frame as a PNG:
//
//   layerframe OUT.png [--at MS] [--wide] [--show SECONDS]
//
// The old background is wiped away by 32 mask strips over 1000 ms, showing
// the new one with two characters, the message window at partial alpha and
// its text; --at picks the moment (default 500 ms), --wide draws the 1280 x
// 768 full-screen mode with its side panels. --show also plays the transition
// over and over in a window for that many seconds (when there is a display).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/MOSystemData.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxPresent.h"
#include "platform/Headless.h"
#include "tools/ToolScene.h"
#include "tools/ToolUsage.h"

using namespace plat::gfx;
using tools::Layer;
using tools::Rgb;
using tools::Submit;
using tools::NewSky;
using tools::OldSky;

namespace {

constexpr uint32_t kTransitionMs = 1000;

MOTextureHandle Picture(uint32_t w, uint32_t h, uint32_t (*texel)(uint32_t x, uint32_t y)) {
  return tools::MakeTexture(w, h, tools::Pixels(w, h, texel));
}

// A figure: opaque inside an ellipse with a soft edge, clear outside.
uint32_t Figure(uint32_t x, uint32_t y) {
  const double dx = (x - 200.0) / 170.0, dy = (y - 380.0) / 320.0, r = std::sqrt(dx * dx + dy * dy);
  const double edge = (1.0 - r) * 170.0 / 8.0;
  const uint32_t a = edge >= 1 ? 255 : edge <= 0 ? 0 : uint32_t(edge * 255);
  const uint32_t head = (y < 200 && std::hypot(x - 200.0, y - 130.0) < 70) ? 1 : 0;
  return a << 24 | (head ? 0xF0D0B0u : Rgb(180 - y / 5.0, 60 + x / 4.0, 120) & 0xFFFFFFu);
}
uint32_t Window(uint32_t x, uint32_t y) {
  const bool frame = y < 4 || y > 195 || x < 4 || x > 1019;
  return frame ? 0xFFE0E0FFu : 200u << 24 | 0x10 << 16 | 0x18 << 8 | (0x40 + y / 4);
}
// 21 x 21 cells of 24 x 24 blocky "glyphs", white.
uint32_t Glyph(uint32_t x, uint32_t y) {
  const uint32_t cx = x / 24, cy = y / 24, gx = x % 24, gy = y % 24;
  if (gx < 3 || gx > 20 || gy < 3 || gy > 20) return 0x00FFFFFFu;
  const uint32_t bits = (cx * 2654435761u) ^ (cy * 40503u);
  const bool on = (bits >> ((gx / 6) + 3 * (gy / 6))) & 1;
  return on ? 0xFFFFFFFFu : 0x00FFFFFFu;
}
uint32_t Wall(uint32_t x, uint32_t y) { return ((x / 16 + y / 16) % 2) ? Rgb(90, 60, 40) : Rgb(120, 85, 55); }

struct Pictures {
  MOTextureHandle oldSky, newSky, figure, window, glyphs, wall;
};

// The scene as it stands before the transition, and the start of the wipe.
void StartScene(const Pictures& p) {
  g_layerControl.FreeAllLayers();
  Submit(tools::BlackBase(1024, 768));
  for (int id : {kLayerSidePanelLeft, kLayerSidePanelRight}) {
    MOLayer panel = Layer(id, kGroupBase, id == kLayerSidePanelLeft ? -128.0f : 1024.0f, 0, 128, 768, p.wall);
    panel.sourceWidth = panel.sourceHeight = 128;
    panel.repeatV = 6;
    Submit(panel);
  }
  // The new scene, submitted invisible.
  MOLayer bg = Layer(kLayerBackground, kGroupScene, 0, 0, 1024, 768, p.newSky);
  bg.alpha = 0;
  bg.color[3] = 0;
  Submit(bg);
  for (int m : {0, 3}) {
    MOLayer c = Layer(kLayerCharacterFirst + 4 * m, kGroupScene, m == 0 ? 120.0f : 560.0f, 68, 400, 700, p.figure);
    c.alpha = 0;
    c.color[3] = 0;
    Submit(c);
  }
  // The old scene in the outgoing band.
  Submit(Layer(kLayerOldBackground, kGroupOutgoing, 0, 0, 1024, 768, p.oldSky));
  // The wipe: 32 strips turning visible one after another.
  g_sysDrawEffect.TransWipeLeftToRight(kTransitionMs);
  // The message window and its text, fading in.
  MOLayer window = Layer(kLayerMessageWindow, kGroupMessageWindow, 0, 547, 1024, 200, p.window);
  window.color[3] = 192;
  Submit(window);
  for (int i = 0; i < 120; ++i) {
    MOLayer g = Layer(kLayerGlyphFirst, kGroupMessageText, float(60 + (i % 38) * 24), float(580 + (i / 38) * 30), 24,
                      24, p.glyphs);
    const int cell = (i * 7) % 441;
    g.sourceX = cell % 21 * 24;
    g.sourceY = cell / 21 * 24;
    g.autoAllocate = 1;
    g.visible = 0;  // shown when due
    g.alpha = 0;
    g.targetAlpha = 1;
    g.flags = kLayerDelayedStart | kLayerFading | kLayerFadeIn;
    g.delay = uint32_t(i) * 8;
    g.duration = 200;
    Submit(g);
  }
}

void Frame() {
  g_graSystem.BeginFrame();
  if (!g_graSystem.IsDeviceLost()) g_layerControl.UpdateAndDraw();
  g_graSystem.EndFrame();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "layerframe: %s\n", message.c_str());
  return 1;
}

}  // namespace

const char kUsage[] = "usage: layerframe OUT.png [--at MS] [--wide] [--show SECONDS]\n";

int main(int argc, char** argv) {
  if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return tools::UsageError("layerframe", "no output file", kUsage);
  if (argv[1][0] == '-') return tools::UsageError("layerframe", std::string("unknown option ") + argv[1], kUsage);
  uint32_t at = 500, show = 0;
  bool wide = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--wide") wide = true;
    else if (a == "--at" && i + 1 < argc) at = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--show" && i + 1 < argc) show = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else return tools::UsageError("layerframe", "unknown argument " + a, kUsage);
  }
  const uint32_t width = wide ? 1280 : 1024;
  std::unique_ptr<PresentTarget> window;
  if (show) {
    std::string error;
    window = CreatePresentTarget("layerframe", width, 768, &error);
    if (!window) return Fail("no window: " + error);
  }
  MODefaultGraphicsHost::Instance().GetSystemData()->displayMode = wide ? 2 : 0;

  g_graSystem.Create(window.get(), 0, 1024, 768);
  g_graSystem.GetPresentParams()->backBufferWidth = width;
  g_graSystem.GetPresentParams()->windowed = !wide;
  if (g_graSystem.ResetDevice() != Result::Ok) return Fail("the device refused the back buffer");
  const Pictures pictures{Picture(1024, 768, OldSky), Picture(1024, 768, NewSky), Picture(400, 700, Figure),
                          Picture(1024, 200, Window), Picture(512, 512, Glyph),   Picture(128, 128, Wall)};

  // The still: a driven clock, one frame every 16 ms up to the moment asked for.
  plat::DriveClock(1000);
  Frame();
  StartScene(pictures);
  for (uint32_t t = 0; t < at; t += 16) {
    plat::AdvanceClock(16);
    Frame();
  }
  Result r = g_graSystem.GetDevice()->SaveBackBufferToPng(argv[1]);
  if (r != Result::Ok) return Fail(std::string(argv[1]) + ": " + ResultName(r));
  plat::ReleaseClock();

  if (show) {
    const uint32_t end = plat::TimeMs() + show * 1000;
    uint32_t started = plat::TimeMs() - 10000;
    while (static_cast<int32_t>(plat::TimeMs() - end) < 0) {
      if (plat::TimeMs() - started > 2 * kTransitionMs) {
        StartScene(pictures);
        started = plat::TimeMs();
      }
      Frame();
    }
  }
  g_layerControl.FreeAllLayers();
  g_textureControl.ReleaseAll();
  g_graSystem.Release();
  return 0;
}
