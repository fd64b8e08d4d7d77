// The line map of the debug modes: any bytes as "modebug.bin" beside the
// fixture story (compiled once, its source kept), loaded in the scenario
// window's mode with the source lines, and walked as the interpreter steps
// the story for a few passes.
#include <cstdint>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::QuietHost& host = fuzz::BeginInput();
  if (fuzz::LoadFixtureStory()) {
    fuzz::WriteGameFile("modebug.bin", data, size);
    if (g_sceMain.LoadScenario("morvelin_sce", kDebugScenarioWindow)) {
      g_sceMain.SetDebugDialog(&host);
      fuzz::RunScenario(host, data, size, 4);
      g_sceMain.SetDebugDialog(nullptr);
    }
  }
  return 0;
}
