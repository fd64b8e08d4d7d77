#pragma once

#include <string>

namespace plat {

// Single instance per program directory: exclusive locks on a file named
// after the title and the directory (FileName), held until released or the
// process ends. A copy locks in its lock folder (MORVELIN_LOCK_DIR, else
// XDG_RUNTIME_DIR) when that folder takes the file, and also in the first of
// the temporary folder (TMPDIR, else /tmp) and the game folder that does, so
// that copies whose lock folders differ or are missing still meet there. A
// released file is removed.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // False when another process holds it for the same directory. True and not
  // held when no place took a lock file: Failure() names each place tried.
  bool Acquire(const char* title, const char* programDir);
  void Release();
  bool IsHeld() const { return held_[0].fd >= 0 || held_[1].fd >= 0; }
  const std::string& Failure() const { return failure_; }
  // The lock file's name in each place.
  static std::string FileName(const char* title, const char* programDir);

 private:
  struct Held {
    int fd = -1;
    std::string path;
  };
  enum class Outcome { Locked, Taken, NoPlace };
  Outcome LockIn(const std::string& dir, const std::string& name, Held* out);

  Held held_[2];  // the lock folder's, the first fallback's
  std::string failure_;
};

}  // namespace plat
