/*
 * Wraps the scrambled container in two marks and tests them on reading. EncodeChecked draws 12 key
 * bytes, derives the other four from them, encodes, then appends a trailer computed over the
 * finished container. DecodeChecked looks for the trailer first and for the key mark only when no
 * trailer fits, and decodes unmarked input as it stands.
 */
#include "framework/GSecretCheckedFile.h"

#include <array>
#include <cstring>

#include "platform/Random.h"

namespace {

constexpr uint32_t kHeaderSize = sizeof(GSecretHeader);
constexpr uint32_t kKeyDrawn = 12;
constexpr uint8_t kTrailerTag[4] = {'M', 'O', 'C', 'S'};
// Mixed into the key block's digest so that a block of zeros is not marked.
constexpr uint32_t kDigestSalt = 0x4D4F4B42u;

uint32_t Crc32(const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t KeyDigest(const uint8_t* key) { return Crc32(key, kKeyDrawn) ^ kDigestSalt; }

}  // namespace

GSecretCheckedFile::GSecretCheckedFile() = default;
GSecretCheckedFile::~GSecretCheckedFile() = default;

GFileError GSecretCheckedFile::EncodeChecked(const GFileMem* source, GFileMem* destination) {
  if (!source || !destination) return kFileNullArgument;
  const uint32_t n = source->GetSize();
  if (n > UINT32_MAX - kHeaderSize - kTrailerSize) return kFileOutputTooSmall;
  uint8_t key[GSecretHeader::kKeySize];
  for (uint32_t i = 0; i < kKeyDrawn; ++i) key[i] = static_cast<uint8_t>(plat::Random() & 0xFF);
  // The digest covers the 12 drawn bytes, so it can only be stored once they are all in place.
  PutU32(key + kKeyDrawn, KeyDigest(key));
  const uint32_t length = EncodedSize(n);
  destination->Alloc(length + kTrailerSize);
  uint32_t written = 0;
  // The capacity given is the container's length alone, which keeps the 12 bytes after it for the
  // trailer.
  GFileError e = EncodeWithKey(key, source->GetBuffer(), n, destination->GetBuffer(), length, &written);
  uint8_t* trailer = destination->GetBuffer() + length;
  std::memcpy(trailer, kTrailerTag, sizeof kTrailerTag);
  PutU32(trailer + 4, length);
  // The sum covers header and payload but not the trailer, so it must follow the encoding.
  PutU32(trailer + 8, Crc32(destination->GetBuffer(), length));
  destination->Seek(static_cast<int32_t>(length + kTrailerSize));
  return e;
}

GFileError GSecretCheckedFile::DecodeChecked(const GFileMem* source, GFileMem* destination, bool* checked) {
  if (checked) *checked = false;
  if (!source || !destination) return kFileNullArgument;
  const uint8_t* in = source->GetBuffer();
  const uint32_t n = source->GetSize();
  if (in && n >= kHeaderSize + kTrailerSize) {
    const uint8_t* trailer = in + n - kTrailerSize;
    const uint32_t length = n - kTrailerSize;
    // The tag alone could occur in scrambled data, so the stored length must agree too. For 30
    // plain bytes the container is 50 long, the file 62, and the trailer at offset 50 stores 50.
    if (std::memcmp(trailer, kTrailerTag, sizeof kTrailerTag) == 0 && GetU32(trailer + 4) == length) {
      if (GetU32(trailer + 8) != Crc32(in, length)) return kFileBadCheck;
      if (checked) *checked = true;
      return DecodeBytes(in, length, destination);
    }
  }
  // No trailer fits here, so a matching digest at offset 16 means the file was written with one
  // that is now cut off or displaced.
  if (in && n >= kHeaderSize && GetU32(in + 4 + kKeyDrawn) == KeyDigest(in + 4)) return kFileBadCheck;
  return DecodeMem(source, destination);
}
