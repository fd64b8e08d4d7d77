// Frames of the game made of layers of the layer table and drawn by the
// graphics device as the frame driver runs them (frame begin, animation step
// and drawing of the table, frame end), with the table's own work measured
// apart. pixman's composite of the same pictures (RasterBench: BM_Pixman*)
// runs in the same program as the yardstick.
//
//   typical: black base, background, three characters 400x700, a message
//            window 1024x200 at colour alpha 192, 300 glyphs of 24x24
//   heavy:   the same during a mask transition: 256 masks, the old
//            background drawn where they leave room, three scaled and rotated
//            blur copies at alpha 0.3
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FrameScenes.h"
#include "graphics/GraphicsTestSupport.h"

namespace {

using namespace plat::gfx;
using namespace benchframes;

using gfxtest::MakeTexture;

// A layer of the test helpers with colour alpha `alpha`.
MOLayer Layer(int id, int32_t group, float x, float y, uint32_t w, uint32_t h, MOTextureHandle tex, float alpha = 255) {
  MOLayer l = gfxtest::MakeLayer(id, x, y, w, h, tex, group);
  l.color[3] = alpha;
  return l;
}

// The game's device (a 1024-wide back buffer, as the window mode resets it)
// and the layers of one frame.
class LayerScene {
 public:
  explicit LayerScene(bool heavy, bool transparent = false) {
    g_graSystem.Create(nullptr, 0, 1024, 768);
    g_graSystem.GetPresentParams()->backBufferWidth = 1024;
    g_graSystem.ResetDevice();
    const Pictures& p = Pics(transparent);
    MOTextureHandle bg = MakeTexture(kW, kH, p.background), ch = MakeTexture(400, 700, p.character),
                    win = MakeTexture(1024, 200, p.window), gl = MakeTexture(512, 512, p.glyphs);
    Submit(Layer(kLayerBlackBase, kGroupBase, 0, 0, kW, kH, {}));
    Submit(Layer(kLayerBackground, kGroupScene, 0, 0, kW, kH, bg));
    const int slots[3] = {0, 2, 4};
    for (int i = 0; i < 3; ++i)
      Submit(Layer(kLayerCharacterFirst + 4 * slots[i], kGroupScene, float(40 + i * 320), 68, 400, 700, ch));
    Submit(Layer(kLayerMessageWindow, kGroupMessageWindow, 0, 568, 1024, 200, win, 192));
    for (int i = 0; i < 300; ++i) {
      const int cell = i % 441;
      MOLayer g = Layer(kLayerGlyphFirst, kGroupMessageText, float(40 + (i % 38) * 25), float(590 + (i / 38) * 22),
                        24, 24, gl);
      g.sourceX = cell % 21 * 24;
      g.sourceY = cell / 21 * 24;
      g.autoAllocate = 1;
      Submit(g);
    }
    if (!heavy) return;
    for (int i = 0; i < 256; ++i) {
      const MaskTile m = HeavyMask(i);
      MOLayer mask = Layer(kLayerMaskFirst + i, kGroupMasks, m.x, m.y, uint32_t(m.w), uint32_t(m.h), {});
      Submit(mask);
    }
    Submit(Layer(kLayerOldBackground, kGroupOutgoing, 0, 0, kW, kH, bg));
    // Blur copies, grown about the centre and turned once (the first step).
    for (int k = 0; k < 3; ++k) {
      const float z = 1.05f + 0.05f * k, radians = 0.05f + 0.04f * k;
      MOLayer copy = Layer(kLayerBlurFirst + k, kGroupBlur, 512 - 512 * z, 384 - 384 * z, kW, kH, bg, 0.3f * 255);
      copy.scale = z;
      copy.flags = kLayerRotateCanvas;
      copy.rotationAngle = 2 * radians * 57.29578f;
      Submit(copy);
    }
  }
  ~LayerScene() { gfxtest::ResetGraphics(); }
  static void Submit(const MOLayer& l) { gfxtest::Submit(l); }
  static void Frame() {
    g_graSystem.BeginFrame();
    g_layerControl.UpdateAndDraw();
    g_graSystem.EndFrame();
  }
  static int Drawn() {
    int n = 0;
    for (const int32_t* p = g_layerControl.GetDrawList(); *p >= 0; ++p) ++n;
    return n;
  }
};

void RunFrames(benchmark::State& state, bool heavy) {
  const bool transparent = state.range(1) != 0;
  LayerScene scene(heavy, transparent);
  // Every frame drawn in full on the threads asked for.
  Device* device = g_graSystem.GetDevice();
  device->SetRasterThreads(int(state.range(0)));
  device->SetFrameReuse(false);
  device->SetDrawBudgetUs(0);
  scene.Frame();
#ifdef MORVELIN_HAVE_PIXMAN
  PixmanScene pixman(transparent);
  FrameAgainstPixman(state, [&] { scene.Frame(); }, [&] { heavy ? pixman.Heavy() : pixman.Typical(); });
#else
  for (auto _ : state) scene.Frame();
#endif
  state.counters["layers"] = scene.Drawn();
  state.counters["threads"] = g_graSystem.GetDevice()->RasterThreads();
}

// Arguments: drawing threads (0 for the machine's); content, 0 opaque
// figures inside clear texels, 1 partly transparent texels everywhere.
void BM_LayerTypicalFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_LayerTypicalFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"threads", "transparent"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LayerHeavyFrame(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_LayerHeavyFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"threads", "transparent"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table's own work per frame: the step over ids 100 to 9999 and the draw
// list, then the drawing calls recorded by the device (nothing rasterised).
// "per_layer" is the cost of one drawn layer.
void BM_LayerTableUpdate(benchmark::State& state) {
  LayerScene scene(true);
  scene.Frame();
  for (auto _ : state) g_layerControl.Update();
  const int n = scene.Drawn();
  state.counters["layers"] = n;
  state.counters["per_layer"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayerTableUpdate)->Unit(benchmark::kMicrosecond);

void BM_LayerTableUpdateAndRecord(benchmark::State& state) {
  LayerScene scene(state.range(0) != 0);
  scene.Frame();
  g_graSystem.BeginFrame();
  for (auto _ : state) {
    g_layerControl.UpdateAndDraw();
    state.PauseTiming();
    g_graSystem.EndFrame();  // rasterises, untimed
    g_graSystem.BeginFrame();
    state.ResumeTiming();
  }
  g_graSystem.EndFrame();
  const int n = scene.Drawn();
  state.counters["layers"] = n;
  state.counters["per_layer"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
// Argument: 0 the typical frame, 1 the heavy one.
BENCHMARK(BM_LayerTableUpdateAndRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame of 10,000 layers in use of which none is drawn but 300 fade: the
// scans alone.
void BM_LayerTableFullTableStep(benchmark::State& state) {
  for (int id = 0; id < kLayerCount; ++id) {
    MOLayer l = Layer(id, kGroupUserInterface, 0, 0, 1, 1, {});
    l.visible = 0;
    if (id % 33 == 0) {
      l.flags = kLayerColorRampRepeat;
      l.duration = 1000;
    }
    LayerScene::Submit(l);
  }
  for (auto _ : state) {
    g_layerControl.Update();
    benchmark::DoNotOptimize(g_layerControl.IsGroupBusy(kGroupScene));
  }
  g_layerControl.ResetForTests();
}
BENCHMARK(BM_LayerTableFullTableStep)->Unit(benchmark::kMicrosecond);

}  // namespace
