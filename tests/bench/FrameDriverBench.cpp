// The frame driver's own cost: MOSysMain::RunFrame with an empty screen, an
// empty layer table and no graphics device, so that no composition happens
// (frame begin and end and the drawing do nothing without a device). What is
// left is the screen call, weather, the movie, effect and animation steps,
// the scan of the empty layer table, the curtain check, the music step and
// the requests after the frame. The clock is driven: the movie step's 1 ms
// yield takes no time. The counter table_us is the empty table's update and
// draw alone, measured in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/MOStage.h"
#include "app/MOSysMain.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "platform/Clock.h"

namespace {

class EmptyStage : public MOStage {
 public:
  void Reset() override {}
  bool Update() override { return false; }
};

void BM_FrameDriverEmptyScreen(benchmark::State& state) {
  plat::DriveClock(100000);
  g_layerControl.ResetForTests();
  g_graSystem.ResetForTests();  // no device
  MOSysMain manager;
  manager.SetStage(0, new EmptyStage());
  manager.SetStageNo(0);
  using Clock = std::chrono::steady_clock;
  Clock::duration table{};
  for (auto _ : state) {
    plat::AdvanceClock(16);
    manager.RunFrame();
    const auto t0 = Clock::now();
    g_layerControl.UpdateAndDraw();
    table += Clock::now() - t0;
  }
  state.counters["table_us"] =
      std::chrono::duration<double, std::micro>(table).count() / static_cast<double>(state.iterations());
  manager.Release();
  g_dshow.ResetForTests();
  plat::ReleaseClock();
}
BENCHMARK(BM_FrameDriverEmptyScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
