// The sample game: the generator's whole run over sample/ on 8 threads, and
// the program played headless on the generated game, as game time per
// second of wall time (above 1 is faster than real time).
#define SAMPLEGEN_NO_MAIN
#include "tools/samplegen.cpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/MOSysMain.h"
#include "game/MOWinMain.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace {

void BM_SampleGenerator(benchmark::State& state) {
  testing_support::TempDir dir;
  for (auto _ : state) {
    const testing_support::ToolResult r = testing_support::RunToolMain(
        "samplegen", samplegen::Main, {testing_support::SampleSourceDir(), dir / "out", "--jobs", "8"});
    if (r.code != 0) state.SkipWithError(r.err.c_str());
  }
}
BENCHMARK(BM_SampleGenerator)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// 600 frames of 16 ms (9.6 s of game time) from the start-up on.
void BM_SamplePlayHeadless(benchmark::State& state) {
  testing_support::TempDir dir;
  std::filesystem::copy(testing_support::SampleGameDir(), dir.path(), std::filesystem::copy_options::recursive);
  setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
  plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
  constexpr int kFrames = 600;
  double wall = 0;
  for (auto _ : state) {
    testing_support::PlayHarness h(16, 100000, false);
    g_sysMain.SetBasePath(dir.path().c_str());
    MOSetHeadlessFrameTime(16);
    int code = 0;
    if (!MOStartUp(nullptr, nullptr, "", 1, &code)) {
      state.SkipWithError("the program did not start");
      break;
    }
    h.UseWindow(MOGetWindow());
    const auto t0 = std::chrono::steady_clock::now();
    h.RunUntil(kFrames, [] { return MOLoopPass(); });
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    plat::headless::InjectClose();
    for (int i = 0; i < 1000 && MOLoopPass(); ++i) {
    }
    MOShutDown();
  }
  state.counters["game_time_per_wall_time"] = state.iterations() * kFrames * 0.016 / wall;
  plat::SetMessageBoxSink(nullptr);
  unsetenv("MORVELIN_LOCK_DIR");
}
BENCHMARK(BM_SamplePlayHeadless)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
