// A sound handle: the device's slot in the high 16 bits, the buffer copy of
// the slot's object in the low 16 bits (always 0 for a stream).
#pragma once

#include <cstdint>

using GSoundHandle = uint32_t;

// Slots 0 to 26 are chosen by callers; the device hands out slots from 27 up.
constexpr int32_t kSoundFirstFreeSlot = 27;
// The copy of a handle whose buffer could not be created.
constexpr uint32_t kSoundNoCopy = 0xFFFF;

constexpr GSoundHandle MakeSoundHandle(int32_t slot, int32_t copy) {
  return (static_cast<uint32_t>(slot) << 16) | (static_cast<uint32_t>(copy) & 0xFFFF);
}
