/*
 * Turns the system clock, or the driven instant while one is set, into calendar fields.
 */
#include "platform/LocalTime.h"

#include <atomic>
#include <ctime>

namespace plat {

namespace {
std::atomic<bool> g_driven{false};
std::atomic<int64_t> g_drivenSeconds{0};
}  // namespace

bool GetLocalTime(LocalTime* out) {
  if (!out) return false;
  *out = LocalTime{};
  time_t now = g_driven.load(std::memory_order_acquire)
                   ? static_cast<time_t>(g_drivenSeconds.load(std::memory_order_acquire))
                   : std::time(nullptr);
  struct tm parts {};
  if (!localtime_r(&now, &parts)) return false;
  // tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  return true;
}

void DriveLocalTime(int64_t secondsSinceEpoch) {
  // Stored before the flag, so a reader that sees g_driven set also sees this instant.
  g_drivenSeconds.store(secondsSinceEpoch, std::memory_order_release);
  g_driven.store(true, std::memory_order_release);
}

void ReleaseLocalTime() { g_driven.store(false, std::memory_order_release); }

}  // namespace plat
