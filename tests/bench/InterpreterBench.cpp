// The interpreter: a pass over 10,000 flag instructions and the step of a
// debug mode, whose line-map search is linear over up to 60,000 entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"
#include "support/TempDir.h"

namespace {

// Game state of its own and no in-game screen; nothing else is called.
class QuietHost : public MOSceHost {
 public:
  MOSaveSlot* GetGameRecord() override { return &record; }
  MOSystemData* GetSystemData() override { return &system; }
  MOStage* GetPlayStage() override { return nullptr; }
  void SaveSystemData() override {}
  bool SaveSystemDataNow() override { return true; }
  void FlagChanged(uint8_t, int32_t) override {}
  void SetScenarioLine(plat::WindowHandle, int32_t, const char*) override {}
  MOSaveSlot record{};
  MOSystemData system{};
};

// Compiles `lines` flag instructions followed by a key wait into a fresh
// program directory and loads them in the given mode.
void LoadFlags(testing_support::TempDir& dir, int lines, MODebugMode mode) {
  std::string s = "CompileLevel 2\r\n";
  for (int i = 0; i < lines; ++i) s += "FlagAdd f" + std::to_string(i % 800) + " " + std::to_string(i) + "\r\n";
  s += "KeyWait\r\n";
  dir.Write("morvelin_sce.txt", s);
  MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
  g_sceMain.ResetForTests();
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly);
  g_sceMain.LoadScenario("morvelin_sce", mode);
}

void BM_PassOfFlagInstructions(benchmark::State& state) {
  testing_support::TempDir dir;
  QuietHost host;
  MOSceHost::Register(&host);
  LoadFlags(dir, 10000, kDebugPlay);
  for (auto _ : state) {
    g_sceMain.Rewind();
    benchmark::DoNotOptimize(g_sceMain.Run(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * 10001);
  MOSceHost::Register(nullptr);
  g_sceMain.ResetForTests();
  MODefaultGraphicsHost::Instance().Reset();
}
BENCHMARK(BM_PassOfFlagInstructions)->Unit(benchmark::kMillisecond);

// The last instruction of a long script with the scenario window open: the
// whole map is searched.
void BM_DebugStepAtTheEndOfAFullMap(benchmark::State& state) {
  testing_support::TempDir dir;
  QuietHost host;
  MOSceHost::Register(&host);
  LoadFlags(dir, 19990, kDebugScenarioWindow);  // three map entries per line
  int dialog = 0;
  g_sceMain.SetDebugDialog(&dialog);
  g_sceMain.Rewind();
  while (g_sceMain.GetCode().GetBuffer()[g_sceMain.GetCursor()] != 193) g_sceMain.Step(0, 0);
  const uint32_t last = g_sceMain.GetCursor();
  for (auto _ : state) {
    g_sceMain.Seek(last);
    benchmark::DoNotOptimize(g_sceMain.Step(0, 0));
  }
  state.counters["map"] = g_sceMain.GetLineMapCount();
  g_sceMain.SetDebugDialog(nullptr);
  MOSceHost::Register(nullptr);
  g_sceMain.ResetForTests();
  MODefaultGraphicsHost::Instance().Reset();
}
BENCHMARK(BM_DebugStepAtTheEndOfAFullMap)->Unit(benchmark::kMicrosecond);

}  // namespace
