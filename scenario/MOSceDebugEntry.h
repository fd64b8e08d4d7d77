// One record of "modebug.bin" and of the line map: the code offset just after
// an emitted opcode, kind or count byte, and its source line (the tokenizer's
// 0-based line counter minus 1).
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct MOSceDebugEntry {
  uint32_t offset = 0;  // 0 marks the end of the used part of a map
  int32_t line = 0;
};
#pragma pack(pop)

static_assert(sizeof(MOSceDebugEntry) == 8);
