// The records of the compiled definitions file, written back to back: a
// 32-bit little-endian type, then its data (32-bit values and NUL-terminated
// Shift-JIS texts).
#pragma once

#include <cstdint>

enum MODefineRecordType : uint32_t {
  kDefineCgName = 2,       // index, name
  kDefineMovieName = 3,    // index, name
  kDefineAnime = 5,        // one MOAnimeDef, 2,812 bytes
  kDefineSaveComment = 6,  // key, comment
  kDefineMemoryText = 7,   // scene number, category, text
  kDefineFlowPoint = 8,    // type, node id, x, y
  kDefineFlowText = 9,     // node id, caption
};

struct MODefineRecord {
  uint32_t type = 0;
};
