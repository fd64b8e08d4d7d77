// Turns a byte array into a scrambled container and back. The payload is the
// plain data XOR a 16-byte key block that is re-mixed after every 16 bytes,
// keyed by a plain byte, so both directions mix it alike. It hides data; it
// does not authenticate it.
#pragma once

#include <cstdint>

#include "framework/GFileError.h"
#include "framework/GSecretHeader.h"

class GSecret {
 public:
  GSecret();
  virtual ~GSecret();

  // A container of n + 20 bytes with a fresh key block (16 draws of
  // plat::Random, low 8 bits): 3 for a null pointer, 11 when capacity is too
  // small. *outLength is set to n + 20 in either case.
  virtual GFileError Encode(const void* source, uint32_t n, void* destination, uint32_t capacity,
                            uint32_t* outLength);
  // The plain bytes of an n-byte container: 3 for a null pointer, 11 when n is
  // below 20 or capacity below n - 20, 10 for a wrong tag. *outLength is set
  // to n - 20 (0 when n is below 20).
  virtual GFileError Decode(const void* source, uint32_t n, void* destination, uint32_t capacity,
                            uint32_t* outLength);
  virtual uint32_t EncodedSize(uint32_t n);
  virtual uint32_t DecodedSize(uint32_t n);

 protected:
  // Encode with a given key block in place of the drawn one.
  GFileError EncodeWithKey(const uint8_t key[GSecretHeader::kKeySize], const void* source, uint32_t n,
                           void* destination, uint32_t capacity, uint32_t* outLength);
  // Re-mixes the key block; the low three bits of the key byte choose the variant.
  static void MixBlock(uint8_t block[GSecretHeader::kKeySize], uint8_t key);
};
