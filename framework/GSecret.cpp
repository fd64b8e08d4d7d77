/*
 * Builds and reads containers: a 20-byte header, holding a 4-byte tag and the starting key block,
 * then the scrambled payload. Encode draws a key block and passes it to EncodeWithKey, while
 * Decode checks the tag and takes the block from the header. Both directions end in Scramble,
 * which calls Mix between blocks. No state outlives a call.
 */
#include "framework/GSecret.h"

#include <cstring>

#include "platform/Random.h"

namespace {

constexpr uint32_t kHeaderSize = sizeof(GSecretHeader);
constexpr uint32_t kBlock = GSecretHeader::kKeySize;

}  // namespace

GSecret::GSecret() = default;
GSecret::~GSecret() = default;

namespace {

// The eight variants of the re-mix, chosen by the key byte's low three bits.
// Each writes these block bytes, in this order, each the 8-bit sum of two or
// three block bytes plus the key byte or a constant:
//   0: 0 5 10 15            4: 4 1 14 7
//   1: 1 6 11 12 3          5: 8 15 2 13 10 5 0 11
//   2: 2 7 8 13 4 9         6: 12 9 6 3 2
//   3: 14 3 0 9 6 11 12     7: 13 10 7 4 1 14
// Every container ever written depends on them: they must never change (the
// golden-vector test holds them).
inline void Mix(uint8_t* k, uint8_t c) {
  switch (c & 7) {
    case 0:
      // Later lines read bytes that earlier ones have just changed, so their order is part of the
      // format. With c = 0x08, k[0] = 0xF0 and k[7] = 0x20, the sum 0x118 is stored as 0x18, and
      // the next line adds that 0x18 to k[5].
      k[0] = static_cast<uint8_t>(k[0] + k[7] + c);
      k[5] = static_cast<uint8_t>(k[5] + k[0] + k[11]);
      // The old k[10] is dropped here, so a mix cannot be run backwards; decoding replays the
      // mixes forward from the starting block instead.
      k[10] = static_cast<uint8_t>(k[3] + k[14] + 0x2D);
      k[15] = static_cast<uint8_t>(k[15] + k[10] + k[1]);
      break;
    case 1:
      k[1] = static_cast<uint8_t>(k[1] + k[9] + 0x5B);
      k[6] = static_cast<uint8_t>(k[2] + k[13] + c);
      k[11] = static_cast<uint8_t>(k[11] + k[6] + k[4]);
      k[12] = static_cast<uint8_t>(k[12] + k[1] + k[8]);
      k[3] = static_cast<uint8_t>(k[3] + k[12] + 0x17);
      break;
    case 2:
      k[2] = static_cast<uint8_t>(k[2] + k[15] + c);
      k[7] = static_cast<uint8_t>(k[7] + k[2] + k[10]);
      k[8] = static_cast<uint8_t>(k[5] + k[12] + 0x71);
      k[13] = static_cast<uint8_t>(k[13] + k[8] + k[0]);
      k[4] = static_cast<uint8_t>(k[4] + k[13] + c);
      k[9] = static_cast<uint8_t>(k[9] + k[4] + k[6]);
      break;
    case 3:
      k[14] = static_cast<uint8_t>(k[14] + k[3] + k[8] + 0x3E);
      k[3] = static_cast<uint8_t>(k[3] + k[14] + c);
      k[0] = static_cast<uint8_t>(k[0] + k[3] + k[12]);
      k[9] = static_cast<uint8_t>(k[0] + k[5] + k[15]);
      k[6] = static_cast<uint8_t>(k[6] + k[9] + 0x09);
      k[11] = static_cast<uint8_t>(k[11] + k[6] + k[1]);
      k[12] = static_cast<uint8_t>(k[12] + k[11] + c);
      break;
    case 4:
      k[4] = static_cast<uint8_t>(k[4] + k[10] + k[15] + c);
      k[1] = static_cast<uint8_t>(k[1] + k[4] + k[6]);
      k[14] = static_cast<uint8_t>(k[1] + k[9] + 0x63);
      k[7] = static_cast<uint8_t>(k[7] + k[14] + k[12]);
      break;
    case 5:
      k[8] = static_cast<uint8_t>(k[8] + k[1] + c);
      k[15] = static_cast<uint8_t>(k[15] + k[8] + k[4]);
      k[2] = static_cast<uint8_t>(k[2] + k[15] + 0x4C);
      k[13] = static_cast<uint8_t>(k[2] + k[7] + k[10]);
      k[10] = static_cast<uint8_t>(k[10] + k[13] + c);
      k[5] = static_cast<uint8_t>(k[5] + k[10] + k[14]);
      k[0] = static_cast<uint8_t>(k[0] + k[5] + k[3]);
      k[11] = static_cast<uint8_t>(k[11] + k[0] + 0x25);
      break;
    case 6:
      k[12] = static_cast<uint8_t>(k[12] + k[6] + k[15] + 0x1F);
      k[9] = static_cast<uint8_t>(k[9] + k[12] + c);
      k[6] = static_cast<uint8_t>(k[9] + k[0] + k[11]);
      k[3] = static_cast<uint8_t>(k[3] + k[6] + k[13]);
      k[2] = static_cast<uint8_t>(k[2] + k[3] + c);
      break;
    default:
      k[13] = static_cast<uint8_t>(k[13] + k[4] + 0x6A);
      k[10] = static_cast<uint8_t>(k[10] + k[13] + k[5]);
      k[7] = static_cast<uint8_t>(k[10] + k[1] + c);
      k[4] = static_cast<uint8_t>(k[4] + k[7] + k[8]);
      k[1] = static_cast<uint8_t>(k[1] + k[4] + k[11]);
      k[14] = static_cast<uint8_t>(k[14] + k[1] + k[2]);
      break;
  }
}

// out = in XOR the running key block. The block is re-mixed after every 16th
// byte, keyed by the plain byte before it; `decoding` tells which side is plain.
template <bool decoding>
void Scramble(const uint8_t* in, uint8_t* out, uint32_t n, const uint8_t* key) {
  uint8_t k[kBlock];
  std::memcpy(k, key, kBlock);
  uint32_t i = 0;
  // Testing n - i cannot wrap, while i + 16 could for n near UINT32_MAX. For n = 40 the loop takes
  // bytes 0 to 31 and leaves 8 for the tail, which uses the block after two mixes.
  for (; n - i >= kBlock; i += kBlock) {
    // Byte 14 of each full block keys the next mix. It is taken before the output is written, so
    // the result holds even when out is the same memory as in, and before Mix changes k[14].
    uint8_t plain14 = decoding ? static_cast<uint8_t>(in[i + 14] ^ k[14]) : in[i + 14];
    uint8_t block[kBlock];
    std::memcpy(block, in + i, kBlock);
    for (uint32_t j = 0; j < kBlock; ++j) block[j] = static_cast<uint8_t>(block[j] ^ k[j]);
    std::memcpy(out + i, block, kBlock);
    Mix(k, plain14);
  }
  for (uint32_t j = 0; i < n; ++i, ++j) out[i] = static_cast<uint8_t>(in[i] ^ k[j]);
}

}  // namespace

void GSecret::MixBlock(uint8_t block[GSecretHeader::kKeySize], uint8_t key) { Mix(block, key); }

GFileError GSecret::EncodeWithKey(const uint8_t key[GSecretHeader::kKeySize], const void* source, uint32_t n,
                                  void* destination, uint32_t capacity, uint32_t* outLength) {
  if (!source || !destination || !outLength) return kFileNullArgument;
  // Without this, the sum with the header could wrap to a small number and pass the capacity test
  // below.
  if (n > UINT32_MAX - kHeaderSize) return kFileOutputTooSmall;
  *outLength = n + kHeaderSize;
  // The needed size is already in *outLength, so a caller can learn it from this failure; the
  // destination is still untouched.
  if (capacity < n + kHeaderSize) return kFileOutputTooSmall;
  auto* out = static_cast<uint8_t*>(destination);
  const uint8_t tag[4] = {0x00, 0x00, 0x00, 0x01};
  std::memcpy(out, tag, 4);
  // The header keeps the block as it was before any mix, since Scramble changes only its own copy
  // and Decode must start from the same bytes.
  std::memcpy(out + 4, key, kBlock);
  Scramble<false>(static_cast<const uint8_t*>(source), out + kHeaderSize, n, key);
  return kFileOk;
}

GFileError GSecret::Encode(const void* source, uint32_t n, void* destination, uint32_t capacity,
                           uint32_t* outLength) {
  if (!source || !destination || !outLength) return kFileNullArgument;
  uint8_t key[kBlock];
  for (uint8_t& b : key) b = static_cast<uint8_t>(plat::Random() & 0xFF);
  return EncodeWithKey(key, source, n, destination, capacity, outLength);
}

GFileError GSecret::Decode(const void* source, uint32_t n, void* destination, uint32_t capacity,
                           uint32_t* outLength) {
  if (!source || !destination || !outLength) return kFileNullArgument;
  *outLength = n < kHeaderSize ? 0 : n - kHeaderSize;
  // The first test keeps the subtraction in the second from wrapping. A container of 52 bytes
  // needs a capacity of 32, and one of exactly 20 decodes to nothing. Size errors are reported
  // ahead of a wrong tag.
  if (n < kHeaderSize || capacity < n - kHeaderSize) return kFileOutputTooSmall;
  const auto* in = static_cast<const uint8_t*>(source);
  const uint8_t tag[4] = {0x00, 0x00, 0x00, 0x01};
  if (std::memcmp(in, tag, 4) != 0) return kFileBadTag;
  Scramble<true>(in + kHeaderSize, static_cast<uint8_t*>(destination), n - kHeaderSize, in + 4);
  return kFileOk;
}

// The sum wraps for n above UINT32_MAX - 20, so a caller has to bound n first, as EncodeChecked
// does.
uint32_t GSecret::EncodedSize(uint32_t n) { return n + kHeaderSize; }

uint32_t GSecret::DecodedSize(uint32_t n) { return n < kHeaderSize ? 0 : n - kHeaderSize; }
