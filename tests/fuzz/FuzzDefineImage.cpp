// The compiled definitions: a plain record stream of any content, stored
// scrambled as "morvelin_define.dat" and read at start-up; then every table
// read as the screens read it.
#include <cstdint>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::BeginInput();
  g_sceSystem.ResetForTests();
  fuzz::WriteScrambled("morvelin_define.dat", data, size, false);
  g_sceSystem.LoadDefine("morvelin_define", kDebugPlay);
  fuzz::ReadDefineTables();
  return 0;
}
