// The local calendar time, as save stamps record it. Tests can drive it to a
// fixed instant, converted through the same local-time rules.
#pragma once

#include <cstdint>

namespace plat {

struct LocalTime {
  int32_t year = 0;    // e.g. 2026
  int32_t month = 0;   // 1..12
  int32_t day = 0;     // 1..31
  int32_t hour = 0;    // 0..23
  int32_t minute = 0;  // 0..59
  int32_t second = 0;  // 0..60
};

// The local date and time now (or at the driven instant). False, with *out
// zeroed, when the system cannot convert the time.
bool GetLocalTime(LocalTime* out);

// Local time reads the instant `secondsSinceEpoch` (UTC seconds) until driven
// again or released.
void DriveLocalTime(int64_t secondsSinceEpoch);
void ReleaseLocalTime();

}  // namespace plat
