// A small millisecond timer for one key: started, checked against its
// threshold and stopped. The input control's key repeat runs on it.
#pragma once

#include <cstdint>

class MOComTimer {
 public:
  MOComTimer() = default;
  virtual ~MOComTimer() = default;

  // start = now, elapsed = 0, threshold and key stored.
  void Start(int32_t key, uint32_t thresholdMs);
  // 1 while running for `key` below the threshold; 2 once the threshold is
  // reached (the timer stops); 0 when not running or running for another key
  // (the timer stops).
  int Check(int32_t key);
  // Stops when `key` is the stored one.
  void Stop(int32_t key);
  // While running: elapsed = now - start (wrap-safe).
  void Update();
  // Every key passes through here before it is stored or compared.
  static int32_t MapKey(int32_t key) { return key; }

  bool IsRunning() const { return running_; }
  uint32_t GetElapsed() const { return elapsed_; }
  int32_t GetKey() const { return key_; }

 private:
  uint32_t start_ = 0;      // clock value at the start
  uint32_t elapsed_ = 0;    // ms since the start, as of the last Update
  uint32_t threshold_ = 0;  // ms
  int32_t key_ = 0;
  // A clock that reads 0 at the start must not look stopped: running is kept
  // apart from the start time.
  bool running_ = false;
};
