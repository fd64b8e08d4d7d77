// The scenario source: any bytes as "morvelin_sce.txt" through the compiler
// (compile mode, outputs written on success), then the compiled image, when
// there is one, stepped for a pass as the game would play it.
#include <cstdint>

#include "FuzzGame.h"
#include "scenario/MOCompileOutputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::QuietHost& host = fuzz::BeginInput();
  g_sceMain.ResetForTests();
  g_compileOutputs.Discard();
  std::remove((fuzz::GameDir() + "morvelin_sce.dat").c_str());
  fuzz::WriteGameFile("morvelin_sce.txt", data, size);
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly);
  if (g_sceMain.GetCompileResult() == 1) {
    g_sceMain.ResetForTests();
    if (g_sceMain.LoadScenario("morvelin_sce", kDebugPlay)) fuzz::RunScenario(host, data, size, 2);
  }
  return 0;
}
