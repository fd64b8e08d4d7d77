// An operand of the compiled code: a kind byte and its payload (a 16-bit flag
// or number, or a 32-bit immediate).
#pragma once

#include <cstdint>

enum MOSceOperandKind : uint8_t {
  kOperandLocalFlag = 0x3F,   // '?': 16-bit number of a local flag
  kOperandGlobalFlag = 0x40,  // '@': 16-bit number of a global flag
  kOperandImmediate = 0x42,   // 'B': 32-bit signed value
  kOperandC = 0x43,           // 'C': 16-bit number of a "c" token
  kOperandV = 0x44,           // 'D': 16-bit number of a "v" token
};

struct MOSceOperand {
  uint8_t kind = kOperandImmediate;
  int32_t value = 0;  // the flag number or the immediate

  // Bytes the operand takes in the code, kind byte included.
  static constexpr uint32_t Size(uint8_t kind) { return kind == kOperandImmediate ? 5 : 3; }
};

// Flag numbers that scripts may name.
constexpr int32_t kSceFlagLimit = 800;
