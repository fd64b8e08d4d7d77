/*
 * Serves either the steady system clock or a hand-driven counter, chosen by one flag that
 * DriveClock sets and ReleaseClock clears. While it is set, sleeping only adds to the counter;
 * moves made while it is clear are ignored.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {
std::atomic<bool> g_driven{false};
std::atomic<uint32_t> g_drivenMs{0};
}  // namespace

uint32_t TimeMs() {
  if (g_driven.load(std::memory_order_acquire)) return g_drivenMs.load(std::memory_order_acquire);
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMs(uint32_t ms) {
  if (g_driven.load(std::memory_order_acquire)) {
    g_drivenMs.fetch_add(ms, std::memory_order_acq_rel);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void DriveClock(uint32_t startMs) {
  // The value goes in before the flag: a thread that sees the flag set through its acquire load
  // then also sees startMs, not an old count.
  g_drivenMs.store(startMs, std::memory_order_release);
  g_driven.store(true, std::memory_order_release);
}

void AdvanceClock(uint32_t ms) {
  if (g_driven.load(std::memory_order_acquire)) g_drivenMs.fetch_add(ms, std::memory_order_acq_rel);
}

void SetClock(uint32_t ms) {
  if (g_driven.load(std::memory_order_acquire)) g_drivenMs.store(ms, std::memory_order_release);
}

void ReleaseClock() { g_driven.store(false, std::memory_order_release); }

bool IsClockDriven() { return g_driven.load(std::memory_order_acquire); }

}  // namespace plat
