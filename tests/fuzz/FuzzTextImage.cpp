// Text and binary memory images: lines, columns and line counts; strings,
// fields and byte runs read until the image ends.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/GFileBin.h"
#include "framework/GFileText.h"

// Copies the input into a text image and a binary image and reads both through. The bytes also
// steer the reads: the first sets the string limit, and each one picks a binary read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const int max = data[0] % 64;
  GFileText text;
  text.Alloc(static_cast<uint32_t>(size));
  std::memcpy(text.GetBuffer(), data, size);
  // max is 0 to 63, and the extra byte leaves room for a terminator.
  std::vector<char> line(static_cast<size_t>(max) + 1);
  for (size_t i = 0; i < size + 2; ++i) {
    const uint32_t before = text.GetCursor();
    text.ReadLine(line.data(), max);
    text.GetColumn();
    text.GetLineCount();
    // A line read that leaves the cursor still at the end means nothing is left.
    if (text.GetCursor() == before && before >= size) break;
  }
  GFileBin bin;
  bin.Alloc(static_cast<uint32_t>(size));
  std::memcpy(bin.GetBuffer(), data, size);
  char s[65];
  uint8_t bytes[32];
  for (size_t i = 0; i < size; ++i) {
    switch (data[i] % 6) {
      case 0: bin.ReadString(s, max); break;
      case 1: bin.ReadU32(); break;
      case 2: bin.ReadU16(); break;
      case 3: bin.ReadDouble(); break;
      case 4: bin.ReadFloat(); break;
      // The length is at most 31, within the 32-byte buffer.
      default: bin.ReadBytes(bytes, data[i] % 32); break;
    }
  }
  return 0;
}
