// The compiled scenario: a plain image of any content, stored scrambled as
// "morvelin_sce.dat", loaded and stepped by the interpreter for a few passes
// (each bounded by its step budget) against the quiet host. The input's last
// bytes also pick the screen's mode before each pass.
#include <cstdint>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::QuietHost& host = fuzz::BeginInput();
  g_sceMain.ResetForTests();
  fuzz::WriteScrambled("morvelin_sce.dat", data, size, false);
  if (g_sceMain.LoadScenario("morvelin_sce", kDebugPlay)) {
    const size_t tail = size < 8 ? size : 8;
    fuzz::RunScenario(host, data + size - tail, tail, 6);
  }
  return 0;
}
