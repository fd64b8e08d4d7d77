// One entry of a pack archive, as stored in its header (12 bytes, each field
// unsigned 32-bit little-endian).
#pragma once

#include <cstdint>

struct GPackEntry {
  uint32_t id = 0;      // a number the builder gives; 0 when none
  uint32_t offset = 0;  // from the start of the file
  uint32_t size = 0;    // bytes
};

static_assert(sizeof(GPackEntry) == 12, "a pack entry is 12 bytes");
