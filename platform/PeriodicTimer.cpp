#include "platform/PeriodicTimer.h"

#include <chrono>

namespace plat {

bool BeginTimerPeriod(uint32_t ms) { return ms >= kTimerMinPeriodMs && ms <= kTimerMaxPeriodMs; }
bool EndTimerPeriod(uint32_t ms) { return ms >= kTimerMinPeriodMs && ms <= kTimerMaxPeriodMs; }

PeriodicTimer::~PeriodicTimer() { Stop(); }

bool PeriodicTimer::Start(uint32_t periodMs, WindowHandle window) {
  Stop();
  if (periodMs < kTimerMinPeriodMs || periodMs > kTimerMaxPeriodMs) return false;
  stop_ = false;
  thread_ = std::thread([this, periodMs, window] { Run(periodMs, window); });
  return true;
}

void PeriodicTimer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PeriodicTimer::Run(uint32_t periodMs, WindowHandle window) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(periodMs);
  auto next = Clock::now() + period;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
    // Posting under the lock keeps Stop's promise: once it holds the lock no
    // further tick goes out.
    PostMessageTo(window, kMsgTimerTick, 0, 0);
    next += period;
    auto now = Clock::now();
    if (next <= now) next = now + period;
  }
}

}  // namespace plat
