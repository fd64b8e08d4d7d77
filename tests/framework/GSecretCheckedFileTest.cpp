/*
 * Runs data through GSecretCheckedFile and compares the bytes with the expected layout: a 20-byte
 * header, the encoded data, then a 12-byte trailer with a mark, a length and a CRC-32. The helpers
 * move strings in and out of GFileMem images and use a new coder for each call, so only the file
 * bytes pass from encoding to decoding. Bare GSecretFile containers go through the same decoder,
 * which has to accept them and report them as unchecked, while a checked file that was cut,
 * extended or altered has to fail.
 */
#include "framework/GSecretCheckedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Plain(size_t n) {
  std::string p(n, '\0');
  // i * 131 alone repeats every 256 bytes; the i >> 9 term changes the pattern every 512, so
  // larger blocks differ from each other too.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(i * 131 + (i >> 9) + 7);
  return p;
}

void Put(GFileMem* mem, const std::string& bytes) {
  mem->Alloc(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(mem->GetBuffer(), bytes.data(), bytes.size());
}

std::string Take(const GFileMem& mem) {
  return mem.GetBuffer() ? std::string(reinterpret_cast<const char*>(mem.GetBuffer()), mem.GetSize()) : "";
}

std::string EncodeChecked(const std::string& plain) {
  GFileMem in, out;
  Put(&in, plain);
  GSecretCheckedFile secret;
  EXPECT_EQ(secret.EncodeChecked(&in, &out), kFileOk);
  EXPECT_EQ(out.GetCursor(), out.GetSize());
  return Take(out);
}

// Code and plain data of a file read back by each reader, and whether it
// carried the check.
GFileError DecodeChecked(const std::string& file, std::string* plain, bool* checked = nullptr) {
  GFileMem in, out;
  Put(&in, file);
  GSecretCheckedFile secret;
  const GFileError e = secret.DecodeChecked(&in, &out, checked);
  *plain = Take(out);
  return e;
}

std::string DecodeBare(const std::string& file) {
  GFileMem in, out;
  Put(&in, file);
  GSecretFile secret;
  EXPECT_EQ(secret.DecodeMem(&in, &out), kFileOk);
  return Take(out);
}

// CRC-32 (IEEE, reflected) a bit at a time.
uint32_t BitwiseCrc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

TEST(GSecretCheckedFile, TheCheckFollowsABareContainer) {
  EXPECT_EQ(BitwiseCrc("123456789"), 0xCBF43926u);
  for (size_t n : {1u, 16u, 17u, 66300u}) {
    SCOPED_TRACE(n);
    const std::string plain = Plain(n);
    const std::string file = EncodeChecked(plain);
    // For n = 17 the file has 49 bytes: header up to 20, data up to 37, the mark at 37, the length
    // at 41 and the sum at 45. The stored length, 37, covers header and data but not the trailer,
    // and so does the sum.
    ASSERT_EQ(file.size(), n + 20 + 12);
    EXPECT_EQ(file.substr(0, 4), std::string("\0\0\0\x01", 4));
    EXPECT_EQ(file.substr(n + 20, 4), "MOCS");
    EXPECT_EQ(U32(file, n + 24), n + 20);
    EXPECT_EQ(U32(file, n + 28), BitwiseCrc(file.substr(0, n + 20)));
    // A reader of the container alone gets the data and the check as excess.
    EXPECT_EQ(DecodeBare(file).substr(0, n), plain);
    std::string back;
    bool checked = false;
    EXPECT_EQ(DecodeChecked(file, &back, &checked), kFileOk);
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(checked);
  }
  EXPECT_NE(EncodeChecked(Plain(40)).substr(4, 16), EncodeChecked(Plain(40)).substr(4, 16)) << "a fresh key block";
}

TEST(GSecretCheckedFile, AFileWithoutTheCheckIsReadAsItStands) {
  for (size_t n : {1u, 12u, 100u}) {
    GFileMem in, bare;
    Put(&in, Plain(n));
    GSecretFile secret;
    ASSERT_EQ(secret.EncodeMem(&in, &bare), kFileOk);
    std::string back;
    // Starts as true, so the test fails unless the decoder writes false.
    bool checked = true;
    EXPECT_EQ(DecodeChecked(Take(bare), &back, &checked), kFileOk) << n;
    EXPECT_EQ(back, Plain(n));
    EXPECT_FALSE(checked);
  }
  // What the bare container refuses stays refused, with its own code.
  std::string back;
  EXPECT_EQ(DecodeChecked(std::string(19, '\0'), &back), kFileOutputTooSmall);
  EXPECT_EQ(DecodeChecked(std::string(40, '\x05'), &back), kFileBadTag);
  EXPECT_EQ(DecodeChecked(std::string("\0\0\0\x01", 4) + std::string(16, '\x33'), &back), kFileNullArgument);
}

TEST(GSecretCheckedFile, ACheckedFileChangedAnywhereIsRefused) {
  const std::string good = EncodeChecked(Plain(3000));
  const size_t n = good.size();
  auto flip = [&](size_t at, uint8_t bit) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ bit);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The good file has 3032 bytes, with data from 20 to 3019 and the trailer from 3020. The row
  // without the trailer is cut exactly there and must still fail, although a bare container passes
  // in the test above; the decoder therefore has to see from the remaining bytes that a check is
  // due.
  const Case cases[] = {
      {"half", good.substr(0, n / 2)},
      {"without the trailer", good.substr(0, n - 12)},
      {"one byte short", good.substr(0, n - 1)},
      {"one byte more", good + "x"},
      {"a kibibyte more", good + std::string(1024, '\0')},
      {"a key block bit", flip(5, 0x20)},
      {"the key digest", flip(19, 0x01)},
      {"a body bit", flip(1500, 0x80)},
      {"the last data byte", flip(n - 13, 0x01)},
      {"the stored length", flip(n - 8, 0x01)},
      {"the stored sum", flip(n - 1, 0x40)},
  };
  for (const Case& c : cases) {
    std::string back;
    bool checked = true;
    EXPECT_NE(DecodeChecked(c.bytes, &back, &checked), kFileOk) << c.what;
    EXPECT_FALSE(checked) << c.what;
  }
  std::string back;
  EXPECT_EQ(DecodeChecked(flip(1500, 0x80), &back), kFileBadCheck);
  EXPECT_EQ(DecodeChecked(good.substr(0, n / 2), &back), kFileBadCheck);
}

}  // namespace
