// The periodic timer of music streams: a thread that posts the tick message
// to the game window at a fixed rate and does nothing else. The window's
// handler does the work on the user-interface thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/MessageQueue.h"

namespace plat {

// The tick message; both parameters are 0.
constexpr uint32_t kMsgTimerTick = kMsgApp + 1;

// Periods a timer accepts, in ms.
constexpr uint32_t kTimerMinPeriodMs = 1;
constexpr uint32_t kTimerMaxPeriodMs = 1000000;

// Timer resolution requests. Timing here needs none, so they only check the
// period: false outside [kTimerMinPeriodMs, kTimerMaxPeriodMs].
bool BeginTimerPeriod(uint32_t ms);
bool EndTimerPeriod(uint32_t ms);

// Start and Stop belong to one thread (the one that owns the timer).
class PeriodicTimer {
 public:
  PeriodicTimer() = default;
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Stops a running timer, then posts kMsgTimerTick to `window` every
  // `periodMs`, the first one period after the start. Ticks keep a fixed
  // rate; a late thread skips the ticks it missed rather than bunching them.
  // False (and nothing runs) for a period outside the accepted range.
  bool Start(uint32_t periodMs, WindowHandle window);
  // Ends the thread and waits for it; no tick is posted after it returns.
  void Stop();
  bool IsRunning() const { return thread_.joinable() || driven_; }

  // Driven mode (tests): timers started while it is on run no thread; each
  // RunDriven posts one tick for every period mark the millisecond clock
  // (plat::TimeMs, as a rule driven) has passed since the start or the last
  // tick, synchronously on the calling thread.
  static void SetDriven(bool driven);
  static bool IsDriven();
  static void RunDriven();

 private:
  void Run(uint32_t periodMs, WindowHandle window);
  void PostDueTicks();

  bool driven_ = false;
  uint32_t periodMs_ = 0;
  uint32_t lastMarkMs_ = 0;
  WindowHandle window_ = nullptr;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace plat
