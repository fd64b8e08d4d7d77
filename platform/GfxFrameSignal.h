// A "new frame" flag that a producer thread (the movie) raises and the
// drawing thread waits for with a time limit, by condition variable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat::gfx {

class FrameSignal {
 public:
  // Any thread.
  void Raise();
  void Lower();
  bool IsRaised() const;
  // Waits until the flag is raised or timeoutMs of the platform clock have
  // passed, then lowers it; true when it was raised. With a driven clock the
  // wait does not block: the clock is advanced by the time limit instead.
  bool WaitAndLower(uint32_t timeoutMs);

 private:
  mutable std::mutex mutex_;
  std::condition_variable raised_;
  bool flag_ = false;
};

}  // namespace plat::gfx
