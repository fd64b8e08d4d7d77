// The definitions' source: any bytes as "morvelin_define.txt", compiled in
// the definitions-only mode; the compiled file, when there is one, read back
// and every table read as the screens read it.
#include <cstdint>

#include "FuzzGame.h"
#include "scenario/MOCompileOutputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::BeginInput();
  g_sceSystem.ResetForTests();
  g_compileOutputs.Discard();
  const std::string source = fuzz::GameDir() + "morvelin_define.txt";
  std::remove((fuzz::GameDir() + "morvelin_define.dat").c_str());
  fuzz::WriteGameFile("morvelin_define.txt", data, size);
  g_sceSystem.LoadDefine("morvelin_define", kDebugCompileDefine);
  std::remove(source.c_str());
  g_sceSystem.ResetForTests();
  g_sceSystem.LoadDefine("morvelin_define", kDebugPlay);
  fuzz::ReadDefineTables();
  return 0;
}
