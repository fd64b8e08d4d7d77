// A menu's per-frame input work: the hit test over every rectangle and the
// look update of a screen full of buttons, with a slider and a scrollbar.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MOInputControl.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/PictureFile.h"
#include "support/TempDir.h"

namespace {

// Feeds the hit test a new cursor position on each call, so the benchmark does not measure one
// lucky spot. The window argument is ignored, which is why the benchmarks can pass null.
class SweepingCursor : public MOInputSource {
 public:
  bool IsWindowActive(void*) override { return true; }
  bool GetClientCursor(void*, int32_t* x, int32_t* y) override {
    // n numbers the pixels row by row. 37 shares no factor with 1024 * 768, so the sweep visits
    // every pixel before it repeats. The 28th call gives n = 1036, which is x 12, y 1.
    n = (n + 37) % (1024 * 768);
    *x = n % 1024;
    *y = n / 1024;
    return true;
  }
  int32_t n = 0;
};

// 400 buttons in a grid, a slider and a scrollbar.
struct Menu {
  Menu() {
    std::filesystem::create_directories(dir / "cg");
    std::vector<uint32_t> px(256 * 256, 0xFF808080u);
    plat::gfx::WritePngFile((dir / "cg/sheet.png").c_str(), px.data(), 256, 256, 256 * 4, true);
    MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
    MOInputControl::SetSource(&cursor);
    // Twenty columns 50 apart and twenty rows 36 apart: button 399 sits at x 950, y 684. Ids 0 to
    // 399 are taken here, so the slider and scrollbar follow with 400 and 401.
    for (int i = 0; i < 400; ++i)
      g_userInterface.AddButton(i, static_cast<float>(i % 20) * 50, static_cast<float>(i / 20) * 36, 48, 34, 0, 0,
                                "sheet", i % 3 == 0 ? 0 : -1, i % 3 == 0 ? 1 : -1, -1, nullptr, 0, 1.0, 0);
    g_userInterface.AddSlider(400, 100, 740, 300, 10, 0, 0, 1, "sheet", 11, 20, 0, 40);
    g_userInterface.AddScrollBar(401, 980, 10, 40, 700, 0, 0, 50, "sheet", 680, 10);
  }
  ~Menu() {
    g_userInterface.RemoveAll();
    g_inputControl.DisableAllHitRects();
    // The source points at the cursor member, so it must be withdrawn before that member is
    // destroyed.
    MOInputControl::SetSource(nullptr);
    g_layerControl.ResetForTests();
    g_textureControl.ResetForTests();
    MODefaultGraphicsHost::Instance().Reset();
  }
  testing_support::TempDir dir;
  SweepingCursor cursor;
};

void BM_HitTestAndUpdate(benchmark::State& state) {
  Menu menu;
  for (auto _ : state) {
    // The hit found here drives the update, as one pass of input work. BM_HitTestOnly times the
    // first half alone.
    const int32_t hit = g_inputControl.HitTest(nullptr);
    g_userInterface.Update(hit);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HitTestAndUpdate);

void BM_HitTestOnly(benchmark::State& state) {
  Menu menu;
  for (auto _ : state) benchmark::DoNotOptimize(g_inputControl.HitTest(nullptr));
}
BENCHMARK(BM_HitTestOnly);

}  // namespace
