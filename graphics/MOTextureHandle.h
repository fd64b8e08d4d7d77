// The identity of a texture of the texture cache: the slot it lives in and the
// serial number of the creation that filled the slot. Serials are never
// reused, so a handle kept after its texture was given back names nothing:
// the cache ignores it and the layer table draws nothing for it.
#pragma once

#include <cstdint>

struct MOTextureHandle {
  static constexpr int kSlotBits = 10;

  uint64_t value = 0;  // 0: no texture; else serial << kSlotBits | slot

  constexpr MOTextureHandle() = default;
  static constexpr MOTextureHandle Make(uint64_t serial, int slot) {
    MOTextureHandle h;
    h.value = serial << kSlotBits | static_cast<uint64_t>(slot);
    return h;
  }
  constexpr int Slot() const { return static_cast<int>(value & ((1u << kSlotBits) - 1)); }
  constexpr uint64_t Serial() const { return value >> kSlotBits; }
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(MOTextureHandle a, MOTextureHandle b) = default;
};
