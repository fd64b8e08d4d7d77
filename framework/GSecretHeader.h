// The 20-byte header of a scrambled container: the format tag 00 00 00 01
// (bit 24 of a little-endian 32-bit value) and the 16-byte key block drawn
// when the container was made. The scrambled payload follows.
#pragma once

#include <cstdint>

struct GSecretHeader {
  static constexpr uint32_t kTag = 0x01000000u;
  static constexpr uint32_t kKeySize = 16;

  uint8_t tag[4];
  uint8_t key[kKeySize];
};

static_assert(sizeof(GSecretHeader) == 20, "the container header is 20 bytes");
