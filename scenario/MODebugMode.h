// The start-up mode: the decimal number on the command line (0 without one).
#pragma once

#include <cstdint>

using MODebugMode = int32_t;

enum : MODebugMode {
  kDebugPlay = 0,             // load and play
  kDebugFlagWindow = 1,       // load; line map, source lines, flag window
  kDebugCompileOnly = 2,      // compile both sources, then end
  kDebugCompilePlay = 3,      // compile both sources; play on success
  kDebugCompileDefine = 4,    // compile the definitions, then end
  kDebugScenarioWindow = 5,   // load; line map, source lines, scenario window
  kDebugBothWindows = 6,      // load; line map, source lines, both windows
};

// Modes that keep the line map and the source lines.
constexpr bool MODebugModeKeepsLines(MODebugMode mode) {
  return mode == kDebugFlagWindow || mode == kDebugScenarioWindow || mode == kDebugBothWindows;
}
