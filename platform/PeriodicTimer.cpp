/*
 * Posts ticks to a window from one of two sources, chosen when a timer starts: a thread of its own
 * paced by the steady clock, or, in driven mode, RunDriven walking the shared list of started
 * timers. Changing the mode later leaves running timers as they are, since Stop goes by driven_
 * and the thread. g_drivenMutex guards that list; mutex_ orders the thread's posts against Stop.
 */
#include "platform/PeriodicTimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/Clock.h"

namespace plat {

namespace {
std::atomic<bool> g_drivenMode{false};
std::mutex g_drivenMutex;
std::vector<PeriodicTimer*> g_drivenTimers;
}  // namespace

void PeriodicTimer::SetDriven(bool driven) { g_drivenMode.store(driven); }
bool PeriodicTimer::IsDriven() { return g_drivenMode.load(); }

void PeriodicTimer::RunDriven() {
  std::lock_guard<std::mutex> lock(g_drivenMutex);
  for (PeriodicTimer* t : g_drivenTimers) t->PostDueTicks();
}

void PeriodicTimer::PostDueTicks() {
  uint32_t now = TimeMs();
  // Wrap-safe: the marks passed since the last one.
  while (now - lastMarkMs_ >= periodMs_ && now - lastMarkMs_ < 0x80000000u) {
    // Adding a period rather than jumping to now keeps the remainder: period 10, mark 100, clock
    // 125 posts two ticks and leaves the mark at 120.
    lastMarkMs_ += periodMs_;
    PostMessageTo(window_, kMsgTimerTick, 0, 0);
  }
}

bool BeginTimerPeriod(uint32_t ms) { return ms >= kTimerMinPeriodMs && ms <= kTimerMaxPeriodMs; }
bool EndTimerPeriod(uint32_t ms) { return ms >= kTimerMinPeriodMs && ms <= kTimerMaxPeriodMs; }

PeriodicTimer::~PeriodicTimer() { Stop(); }

bool PeriodicTimer::Start(uint32_t periodMs, WindowHandle window) {
  // Comes before the range check, so a refused period still ends the earlier timer.
  Stop();
  if (periodMs < kTimerMinPeriodMs || periodMs > kTimerMaxPeriodMs) return false;
  if (IsDriven()) {
    std::lock_guard<std::mutex> lock(g_drivenMutex);
    driven_ = true;
    periodMs_ = periodMs;
    lastMarkMs_ = TimeMs();
    window_ = window;
    g_drivenTimers.push_back(this);
    return true;
  }
  stop_ = false;
  thread_ = std::thread([this, periodMs, window] { Run(periodMs, window); });
  return true;
}

void PeriodicTimer::Stop() {
  if (driven_) {
    std::lock_guard<std::mutex> lock(g_drivenMutex);
    g_drivenTimers.erase(std::remove(g_drivenTimers.begin(), g_drivenTimers.end(), this), g_drivenTimers.end());
    driven_ = false;
  }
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
    // Woken at 125 for a mark at 100, period 10, next is 110 and moves to 135.
    if (next <= now) next = now + period;
  }
}

}  // namespace plat
