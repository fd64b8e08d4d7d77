// The compiled scenario after unscrambling: the label-table offset L and the
// text-table offset T (32-bit little-endian), the code from offset 8 (its last
// byte the end opcode), the label table {name NUL, offset} ended by an empty
// name, and the text table of NUL-terminated texts ended by one 0 byte.
#pragma once

#include <cstdint>

struct MOSceImage {
  static constexpr uint32_t kCodeStart = 8;
  static constexpr uint32_t kLabelOffsetAt = 0;
  static constexpr uint32_t kTextOffsetAt = 4;

  // Whether a decoded image is well formed: 8 < L <= T < size, the byte
  // before L the end opcode, and a final 0 byte. L and T are stored when given.
  static bool IsValid(const uint8_t* image, uint32_t size, uint32_t* labelOffset = nullptr,
                      uint32_t* textOffset = nullptr);
};
