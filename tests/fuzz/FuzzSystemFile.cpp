// The system file, read at start-up over a fresh block. The first byte
// chooses what the rest is: even, the plain block the game writes (stored
// with its check); odd, the file's own bytes. A block read from the file
// holds only fields the game can use as they stand.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  fuzz::BeginInput();
  fuzz::RemoveKeptAside();
  if (data[0] & 1)
    fuzz::WriteGameFile(MOSysConfig::kFileName, data + 1, size - 1);
  else
    fuzz::WriteScrambled(MOSysConfig::kFileName, data + 1, size - 1, true);
  g_sysConfig.SetDefaults();
  if (g_sysConfig.Load()) {
    g_sysConfig.ValidateFontName();
    const MOSystemData& d = *g_sysConfig.GetData();
    if (std::memchr(d.fontFace, '\0', sizeof d.fontFace) == nullptr) std::abort();
    for (uint8_t v : d.volume)
      if (v > 100) std::abort();
    if (d.autoSaveRing > 9 || d.lastSaveSlot < -1 || d.lastSaveSlot > 99) std::abort();
    if (d.lastAutoSaveSlot != -1 && (d.lastAutoSaveSlot < 100 || d.lastAutoSaveSlot > 109)) std::abort();
    g_sysConfig.ApplyVolumePreset(4);
    for (int32_t id = -1; id <= MOSysConfig::kChoiceMarkCount; id += 37) g_sysConfig.GetChoiceMark(id);
  }
  fuzz::RemoveKeptAside();
  return 0;
}
