// Holds a GCriticalSection for the lifetime of the object.
#pragma once

#include "graphics/GCriticalSection.h"

class GScopedLock {
 public:
  explicit GScopedLock(GCriticalSection& section) : section_(section) { section_.Lock(); }
  ~GScopedLock() { section_.Unlock(); }
  GScopedLock(const GScopedLock&) = delete;
  GScopedLock& operator=(const GScopedLock&) = delete;

 private:
  GCriticalSection& section_;
};
