/*
 * Tests the coder that turns plain bytes into a container of a 4-byte tag, a 16-byte key block and
 * the encoded data, first on raw buffers with GSecret and then on GFileMem images with
 * GSecretFile. Encode draws its key block from plat::Random, so a test that needs known bytes
 * seeds the generator or passes its own key to EncodeWithKey. The key is re-mixed between blocks
 * of 16 bytes in a way that depends on the data, and the damage test and the stored vector hold
 * that chain in place.
 */
#include "framework/GSecretFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Random.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Makes EncodeWithKey callable from the tests; containers made with it are read by the ordinary
// Decode, which takes the key from the header.
class FixedKeySecret : public GSecret {
 public:
  using GSecret::EncodeWithKey;
};

Bytes Plain(size_t n) {
  Bytes p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 131 + (i >> 9) + 7);
  return p;
}

Bytes Encode(GSecret& s, const Bytes& plain) {
  Bytes out(plain.size() + 20);
  uint32_t len = 0;
  uint8_t dummy = 0;
  // An empty vector may return null from data(), and Encode refuses a null source, so an empty
  // payload is passed as the address of a dummy byte with length 0.
  EXPECT_EQ(s.Encode(plain.empty() ? &dummy : plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                     static_cast<uint32_t>(out.size()), &len),
            kFileOk);
  EXPECT_EQ(len, out.size());
  return out;
}

Bytes Decode(GSecret& s, const Bytes& container) {
  // The extra byte keeps the output pointer non-null for an empty payload. The container must have
  // at least 20 bytes, or the size wraps around.
  Bytes out(container.size() - 20 + 1);
  uint32_t len = 0;
  EXPECT_EQ(s.Decode(container.data(), static_cast<uint32_t>(container.size()), out.data(),
                     static_cast<uint32_t>(out.size()), &len),
            kFileOk);
  out.resize(len);
  return out;
}

TEST(GSecret, RoundTripsAtBlockEdges) {
  GSecret s;
  plat::SeedRandom(12345);
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 4 * 1024 * 1024 + 5}) {
    Bytes plain = Plain(n);
    Bytes c = Encode(s, plain);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 4), (Bytes{0, 0, 0, 1})) << n;
    EXPECT_EQ(Decode(s, c), plain) << n;
    // Until the first re-mix each byte is plain XOR the key block.
    for (size_t i = 0; i < std::min<size_t>(n, 16); ++i)
      ASSERT_EQ(c[20 + i], plain[i] ^ c[4 + i]) << n << " at " << i;
  }
}

TEST(GSecret, KeyBlockComesFromSixteenDraws) {
  GSecret s;
  plat::SeedRandom(777);
  Bytes want(16);
  for (uint8_t& b : want) b = static_cast<uint8_t>(plat::Random() & 0xFF);
  // Seeding again with the same value makes Encode repeat the 16 draws taken above, so any draw it
  // made before them would show as a shifted key block.
  plat::SeedRandom(777);
  Bytes plain = Plain(40);
  Bytes first = Encode(s, plain);
  EXPECT_EQ(Bytes(first.begin() + 4, first.begin() + 20), want);
  Bytes second = Encode(s, plain);  // a fresh key block
  EXPECT_NE(first, second);
  EXPECT_EQ(Decode(s, second), plain);
}

TEST(GSecret, SizesAndCodes) {
  GSecret s;
  uint8_t src[40] = {0, 0, 0, 1};
  uint8_t dst[40];
  uint32_t len = 99;
  EXPECT_EQ(s.EncodedSize(5), 25u);
  EXPECT_EQ(s.DecodedSize(25), 5u);
  EXPECT_EQ(s.DecodedSize(3), 0u);
  EXPECT_EQ(s.Encode(nullptr, 1, dst, 40, &len), kFileNullArgument);
  EXPECT_EQ(s.Encode(src, 1, nullptr, 40, &len), kFileNullArgument);
  EXPECT_EQ(s.Encode(src, 1, dst, 40, nullptr), kFileNullArgument);
  // 21 bytes need 41 with the header, one more than there is room for; the length still reports
  // the size needed.
  EXPECT_EQ(s.Encode(src, 21, dst, 40, &len), kFileOutputTooSmall);
  EXPECT_EQ(len, 41u);
  EXPECT_EQ(s.Decode(src, 19, dst, 40, &len), kFileOutputTooSmall);
  EXPECT_EQ(len, 0u);  // not 19 - 20 wrapped
  EXPECT_EQ(s.Decode(src, 40, dst, 19, &len), kFileOutputTooSmall);
  EXPECT_EQ(len, 20u);
  // The source is a valid tag followed by zeros. Decoding accepts it, as the container alone has
  // no check on its contents.
  EXPECT_EQ(s.Decode(src, 40, dst, 20, &len), kFileOk);
  src[0] = 1;
  EXPECT_EQ(s.Decode(src, 40, dst, 20, &len), kFileBadTag);
  src[0] = 0;
  src[3] = 0;
  EXPECT_EQ(s.Decode(src, 40, dst, 20, &len), kFileBadTag);
  EXPECT_EQ(s.Decode(src, 40, nullptr, 20, &len), kFileNullArgument);
}

TEST(GSecret, DamageSpreadsOnlyThroughTheReMixKey) {
  FixedKeySecret s;
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Bytes plain = Plain(96);
  Bytes c(plain.size() + 20);
  uint32_t len = 0;
  ASSERT_EQ(s.EncodeWithKey(key, plain.data(), 96, c.data(), static_cast<uint32_t>(c.size()), &len), kFileOk);
  // Byte 3 keys no re-mix: only it changes.
  Bytes damaged = c;
  damaged[20 + 3] ^= 0x01;
  Bytes d = Decode(s, damaged);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(d[i] != plain[i], i == 3) << i;
  // Byte 14 keys the re-mix after byte 15: another variant runs, and every
  // later block decodes differently.
  damaged = c;
  damaged[20 + 14] ^= 0x03;
  d = Decode(s, damaged);
  // The first block is decoded before any re-mix, so even this damage stays in its one byte there.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(d[i] != plain[i], i == 14) << i;
  for (size_t block = 16; block < plain.size(); block += 16)
    EXPECT_FALSE(std::equal(d.begin() + block, d.begin() + block + 16, plain.begin() + block)) << block;
}

// Every stored container depends on the re-mix: these bytes must never change.
TEST(GSecret, GoldenVector) {
  const uint8_t key[16] = {0x3C, 0xA5, 0x00, 0xFF, 0x12, 0x34, 0x56, 0x78,
                           0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x81, 0x7E, 0x42};
  // 167 plain bytes; the re-mix keys of the ten full blocks use all eight variants.
  Bytes plain(167);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 29 + 11);
  // The bytes run from 0x40 in steps of 0x11 up to 0xD9, and their low three bits go from 0 to 7
  // and then 0 and 1. 167 is ten blocks of 16 and 7 bytes more, so the vector ends in a partial
  // block.
  for (int g = 0; g < 10; ++g) plain[static_cast<size_t>(16 * g + 14)] = static_cast<uint8_t>(0x40 + g * 0x11);
  const Bytes golden = {
      0x00, 0x00, 0x00, 0x01, 0x3C, 0xA5, 0x00, 0xFF, 0x12, 0x34, 0x56, 0x78,
      0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x81, 0x7E, 0x42, 0x37, 0x8D, 0x45, 0x9D,
      0x6D, 0xA8, 0xEF, 0xAE, 0x69, 0xAC, 0xF3, 0xBA, 0x68, 0x05, 0x3E, 0xFC,
      0x2F, 0x5D, 0x15, 0xCD, 0x5D, 0x74, 0xDF, 0xDE, 0x59, 0x5C, 0x57, 0xEA,
      0x38, 0xD5, 0x2F, 0x1F, 0x5F, 0x74, 0xE5, 0x79, 0x0D, 0x24, 0x8B, 0x0E,
      0x09, 0x0C, 0x67, 0x3E, 0x62, 0xA5, 0x1C, 0xCF, 0x8F, 0x24, 0x46, 0xA9,
      0x38, 0x14, 0xFB, 0x53, 0x8D, 0xE5, 0x37, 0x6E, 0xB2, 0x97, 0x0D, 0xBF,
      0x27, 0xD4, 0x76, 0xB1, 0x68, 0xC4, 0x09, 0x03, 0xDD, 0x45, 0xC7, 0x0A,
      0xFF, 0xA7, 0xA1, 0x6F, 0x77, 0x7A, 0xA6, 0x61, 0x19, 0xB4, 0x39, 0xC1,
      0xED, 0x35, 0x97, 0xDA, 0x2F, 0xF7, 0x2F, 0x5F, 0x67, 0x4A, 0x0E, 0x51,
      0xC9, 0x71, 0x69, 0x91, 0x16, 0xE5, 0x36, 0x1B, 0x1F, 0x98, 0x1C, 0x72,
      0x37, 0x9A, 0x5E, 0xC8, 0xB9, 0x41, 0xA2, 0xA1, 0x66, 0xCE, 0xE6, 0xCB,
      0x44, 0xC8, 0x0D, 0x82, 0x07, 0xA3, 0x6E, 0x38, 0x67, 0x11, 0xF2, 0x6B,
      0xB6, 0x9E, 0xE9, 0xFB, 0xB4, 0xF8, 0xB8, 0xD2, 0xCA, 0x73, 0x3E, 0x68,
      0x57, 0x23, 0xC2, 0x1B, 0x86, 0x6E, 0x0A, 0xAB, 0xE4, 0x28, 0xA9, 0x60,
      0xBA, 0x3C, 0xCE, 0xFF, 0x07, 0x73, 0x59,
  };
  FixedKeySecret s;
  Bytes out(golden.size());
  uint32_t len = 0;
  ASSERT_EQ(s.EncodeWithKey(key, plain.data(), 167, out.data(), static_cast<uint32_t>(out.size()), &len), kFileOk);
  EXPECT_EQ(out, golden);
  EXPECT_EQ(Decode(s, golden), plain);
}

TEST(GSecretFile, ImagesToImages) {
  GSecretFile s;
  GFileMem plain, box, back;
  EXPECT_EQ(s.EncodeMem(nullptr, &box), kFileNullArgument);
  EXPECT_EQ(s.DecodeMem(&box, nullptr), kFileNullArgument);
  plain.Alloc(1000);
  for (uint32_t i = 0; i < 1000; ++i) plain.GetBuffer()[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(s.EncodeMem(&plain, &box), kFileOk);
  EXPECT_EQ(box.GetSize(), 1020u);
  EXPECT_EQ(box.GetCursor(), 1020u);  // so that saving with n = 0 writes it all
  ASSERT_EQ(s.DecodeMem(&box, &back), kFileOk);
  EXPECT_EQ(back.GetCursor(), 1000u);
  EXPECT_EQ(std::memcmp(back.GetBuffer(), plain.GetBuffer(), 1000), 0);

  // Too short for a header: 11, and the destination is left alone.
  GFileMem shortBox;
  shortBox.Alloc(19);
  EXPECT_EQ(s.DecodeMem(&shortBox, &back), kFileOutputTooSmall);
  // The size is refused before the destination is touched, so the 1000 bytes decoded earlier are
  // still there.
  EXPECT_EQ(back.GetSize(), 1000u);
  // A wrong tag.
  box.GetBuffer()[0] = 9;
  EXPECT_EQ(s.DecodeMem(&box, &back), kFileBadTag);
  // An empty payload decodes to no buffer and 3.
  uint8_t none = 0;
  uint8_t empty[20];
  uint32_t len = 0;
  ASSERT_EQ(s.Encode(&none, 0, empty, 20, &len), kFileOk);
  EXPECT_EQ(len, 20u);
  GFileMem emptyBox;
  emptyBox.Alloc(20);
  std::memcpy(emptyBox.GetBuffer(), empty, 20);
  // GSecret itself decodes an empty payload with kFileOk, as the round trip with n = 0 shows; the
  // image version gives an error instead and drops the 1000 bytes that the destination held.
  EXPECT_EQ(s.DecodeMem(&emptyBox, &back), kFileNullArgument);
  EXPECT_EQ(back.GetBuffer(), nullptr);
}

}  // namespace
