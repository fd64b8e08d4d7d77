// A lock between threads that the thread holding it may take again.
#pragma once

#include <mutex>

class GCriticalSection {
 public:
  GCriticalSection();
  ~GCriticalSection();
  GCriticalSection(const GCriticalSection&) = delete;
  GCriticalSection& operator=(const GCriticalSection&) = delete;

  void Lock();
  void Unlock();

 private:
  std::recursive_mutex mutex_;
};
