// The system file under a scenario pass that sets 50 global flags, each flag
// write followed by a system-file save as the interpreter does it: written at
// once, and coalesced to one write for the main loop's pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/MOSysConfig.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "support/TempDir.h"

namespace {

void SetFiftyFlags(MOSysConfig& config, int32_t& value) {
  for (int flag = 0; flag < 50; ++flag) {
    config.GetData()->globalFlags[flag] = ++value;
    config.Save();
  }
}

void BM_FiftyGlobalFlagsEachWritten(benchmark::State& state) {
  testing_support::TempDir dir;
  MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
  auto config = std::make_unique<MOSysConfig>();
  int32_t value = 0;
  for (auto _ : state) SetFiftyFlags(*config, value);
  MODefaultGraphicsHost::Instance().Reset();
}
BENCHMARK(BM_FiftyGlobalFlagsEachWritten)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_FiftyGlobalFlagsOnePass(benchmark::State& state) {
  testing_support::TempDir dir;
  MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
  auto config = std::make_unique<MOSysConfig>();
  int32_t value = 0;
  for (auto _ : state) {
    config->BeginCoalescedSaves();
    SetFiftyFlags(*config, value);
    if (!config->EndCoalescedSaves()) state.SkipWithError("system file not written");
  }
  MODefaultGraphicsHost::Instance().Reset();
}
BENCHMARK(BM_FiftyGlobalFlagsOnePass)->Unit(benchmark::kMillisecond);

}  // namespace
