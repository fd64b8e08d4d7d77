// The save file, read at start-up, then each of its first slots in use
// restored as the game loads a save: the scene, sound and movie rebuilt
// through the quiet host and the fixture story resumed at the slot's offset
// for a pass. The first byte chooses what the rest is: even, the plain slots
// the game writes (stored with their check); odd, the file's own bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzGame.h"
#include "game/MOSysSaveLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 23)) return 0;
  fuzz::BeginInput();
  const bool story = fuzz::LoadFixtureStory();
  fuzz::RemoveKeptAside();
  for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
  if (data[0] & 1)
    fuzz::WriteGameFile(MOSysSave::kFileName, data + 1, size - 1);
  else
    fuzz::WriteScrambled(MOSysSave::kFileName, data + 1, size - 1, true);
  if (g_sysSave.Load()) {
    for (int32_t n = 0; n < 4; ++n) {
      const MOSaveSlot& s = g_sysSave.GetSlots()[n];
      if (s.gosubDepth > 10 || s.flowNodeCount < 0 || s.flowNodeCount > 100 || s.scenarioIndex > 2) std::abort();
      if (s.background[sizeof s.background - 1] != '\0' || s.caption[sizeof s.caption - 1] != '\0') std::abort();
      if (story && g_sysSave.IsSlotUsed(n)) MOLoadSaveSlot(n);
    }
  }
  fuzz::RemoveKeptAside();
  return 0;
}
