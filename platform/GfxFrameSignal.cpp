/*
 * Passes a mutex-guarded flag from producer to waiter; raises made before a wait merge into one.
 */
#include "platform/GfxFrameSignal.h"

#include <chrono>

#include "platform/Clock.h"

namespace plat::gfx {

void FrameSignal::Raise() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_ = true;
  }
  raised_.notify_all();
}

void FrameSignal::Lower() {
  std::lock_guard<std::mutex> lock(mutex_);
  flag_ = false;
}

bool FrameSignal::IsRaised() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flag_;
}

bool FrameSignal::WaitAndLower(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!flag_ && plat::IsClockDriven()) {
    // Unlocked so that a Raise made while the clock advances can still get in.
    lock.unlock();
    plat::AdvanceClock(timeoutMs);
    lock.lock();
  } else {
    const uint32_t start = plat::TimeMs();
    while (!flag_) {
      // A wakeup may be spurious, so each pass waits only for the time left.
      uint32_t elapsed = plat::TimeMs() - start;
      if (elapsed >= timeoutMs) break;
      raised_.wait_for(lock, std::chrono::milliseconds(timeoutMs - elapsed));
    }
  }
  bool was = flag_;
  flag_ = false;
  return was;
}

}  // namespace plat::gfx
