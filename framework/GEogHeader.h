// The header of a compressed-audio file (".eog"): "KVB", one unused byte and
// the byte count of the decoded 16-bit PCM, all little-endian; the Ogg Vorbis
// stream follows from byte 8. A file that begins "OggS" is plain Ogg Vorbis.
#pragma once

#include <cstdint>
#include <cstring>

struct GEogHeader {
  char tag[3];        // "KVB"
  uint8_t unused;     // never examined
  uint32_t pcmBytes;  // decoded PCM byte count

  static constexpr uint32_t kSize = 8;

  static bool HasTag(const uint8_t* bytes) { return std::memcmp(bytes, "KVB", 3) == 0; }
  static bool IsPlainOgg(const uint8_t* bytes) { return std::memcmp(bytes, "OggS", 4) == 0; }
  static uint32_t ReadPcmBytes(const uint8_t* bytes) {
    return uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
  }
};

static_assert(sizeof(GEogHeader) == GEogHeader::kSize, "the compressed-audio header is 8 bytes");
