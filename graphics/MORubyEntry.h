// One ruby of a parsed display string: the ruby text and the width of the
// base text it goes over.
#pragma once

#include <cstdint>

struct MORubyEntry {
  static constexpr int kTextSize = 1000;

  char text[kTextSize] = {};  // Shift-JIS, NUL-terminated
  int32_t baseWidth = 0;      // pixels
};
