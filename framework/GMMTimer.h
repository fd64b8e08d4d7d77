// The periodic timer of a music stream: it posts GTimerTickMessage to the
// game window and does nothing else; the window answers with the stream's
// refill on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/MessageQueue.h"
#include "platform/PeriodicTimer.h"

// The tick message (both parameters 0).
constexpr uint32_t GTimerTickMessage = plat::kMsgTimerTick;

class GMMTimer {
 public:
  GMMTimer();
  // Does not stop the timer; its owner stops it first.
  virtual ~GMMTimer();
  GMMTimer(const GMMTimer&) = delete;
  GMMTimer& operator=(const GMMTimer&) = delete;

  // Never called: ticks arrive as messages.
  virtual void OnTimer();

  // Stops a running timer, then posts the tick to `window` every periodMs.
  // The window is kept class-wide: every start names the window all timers
  // post to. The third value is ignored.
  void Start(uint32_t periodMs, plat::WindowHandle window, uint32_t unused = 0);
  void Stop();
  bool IsRunning() const { return timerId_ != 0; }

  // Posts one tick to the window named last.
  static void PostTickMessage();

 protected:
  uint32_t timerId_ = 0;
  uint32_t minPeriod_;
  uint32_t maxPeriod_;

 private:
  static std::atomic<plat::WindowHandle> postWindow_;
  static std::atomic<uint32_t> nextId_;
  plat::PeriodicTimer timer_;
};
