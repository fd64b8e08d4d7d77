/*
 * Copies values and strings as raw bytes to and from the cursor of a memory image. Typed writers
 * go through Put, which stores a field whole or not at all; typed readers go through Take, which
 * fills missing bytes with zeros. Both advance the same cursor and no type marks are stored, so
 * fields must be read back in the order and widths they were written.
 */
#include "framework/GFileBin.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "fields are stored in the machine's order");

GFileBin::GFileBin() = default;
GFileBin::~GFileBin() = default;

GFileError GFileBin::Put(const void* bytes, uint32_t n) {
  if (!buffer_) return kFileNoBuffer;
  // Comparing with the room left avoids cursor_ + n, which could wrap; it relies on cursor_ never
  // exceeding size_.
  if (n > size_ - cursor_) return kFileEnd;
  if (n) std::memcpy(buffer_.get() + cursor_, bytes, n);
  cursor_ += n;
  return kFileOk;
}

uint32_t GFileBin::Take(void* bytes, uint32_t n) {
  uint32_t have = buffer_ ? std::min(n, size_ - cursor_) : 0;
  if (have) std::memcpy(bytes, buffer_.get() + cursor_, have);
  // With only the bytes 34 12 left, ReadU32 yields 0x1234 and the cursor stops at the end.
  std::memset(static_cast<uint8_t*>(bytes) + have, 0, n - have);
  cursor_ += have;
  return have;
}

GFileError GFileBin::WriteBytes(const void* source, uint32_t n) {
  if (!source) return kFileNullArgument;
  return Put(source, n);
}

GFileError GFileBin::WriteString(const char* text) {
  if (!text) return kFileNullArgument;
  return Put(text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

GFileError GFileBin::WriteDouble(double value) { return Put(&value, sizeof value); }
GFileError GFileBin::WriteFloat(float value) { return Put(&value, sizeof value); }
GFileError GFileBin::WriteU32(uint32_t value) { return Put(&value, sizeof value); }
GFileError GFileBin::WriteU16(uint16_t value) { return Put(&value, sizeof value); }
GFileError GFileBin::WriteU8(uint8_t value) { return Put(&value, sizeof value); }

template <class T>
T GFileBin::TakeValue() {
  T v;
  Take(&v, sizeof v);
  return v;
}

uint8_t GFileBin::ReadU8() { return TakeValue<uint8_t>(); }
uint16_t GFileBin::ReadU16() { return TakeValue<uint16_t>(); }
uint32_t GFileBin::ReadU32() { return TakeValue<uint32_t>(); }
float GFileBin::ReadFloat() { return TakeValue<float>(); }
double GFileBin::ReadDouble() { return TakeValue<double>(); }

GFileError GFileBin::ReadString(char* destination, int32_t max) {
  if (!destination) return kFileNullArgument;
  if (!buffer_) {
    destination[0] = '\0';
    return kFileNoBuffer;
  }
  const uint8_t* at = buffer_.get() + cursor_;
  uint32_t left = size_ - cursor_;
  const void* nul = std::memchr(at, 0, left);
  uint32_t length = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - at) : left;
  // A negative max counts as 0, so just the terminator is written.
  uint32_t copy = std::min(length, static_cast<uint32_t>(std::max(max, 0)));
  std::memcpy(destination, at, copy);
  destination[copy] = '\0';
  // The cursor moves by the stored length, not the copied one: "hello" read with max 3 gives "hel"
  // but advances 6 bytes.
  cursor_ += nul ? length + 1 : length;
  return nul ? kFileOk : kFileEnd;
}

GFileError GFileBin::ReadBytes(void* destination, uint32_t n) {
  if (!destination) return kFileNullArgument;
  if (!buffer_) return kFileNoBuffer;
  return Take(destination, n) == n ? kFileOk : kFileEnd;
}
