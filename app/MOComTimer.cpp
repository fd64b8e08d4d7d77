/*
 * A restartable interval for one key: Start takes the clock reading and Update alone moves the
 * elapsed time, so Check judges the time of the last Update and callers run Update first.
 */
#include "app/MOComTimer.h"

#include "platform/Clock.h"

void MOComTimer::Start(int32_t key, uint32_t thresholdMs) {
  start_ = plat::TimeMs();
  elapsed_ = 0;
  threshold_ = thresholdMs;
  key_ = MapKey(key);
  running_ = true;
}

int MOComTimer::Check(int32_t key) {
  if (running_ && MapKey(key) == key_) {
    if (elapsed_ < threshold_) return 1;
    running_ = false;
    return 2;
  }
  running_ = false;
  return 0;
}

void MOComTimer::Stop(int32_t key) {
  if (MapKey(key) == key_) running_ = false;
}

void MOComTimer::Update() {
  // Unsigned subtraction stays right across the clock's wrap.
  if (running_) elapsed_ = plat::TimeMs() - start_;
}
