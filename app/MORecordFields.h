// The fields of a fixed-layout record (the system data, a save slot) as a
// file fills it: a shorter file holds only the record's start, and a field it
// does not hold whole is not looked at. Values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

class MORecordFields {
 public:
  MORecordFields(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The value of type T at `offset`; false when the file does not hold it whole.
  template <typename T>
  bool Get(size_t offset, T* value) const {
    if (offset > size_ || size_ - offset < sizeof(T)) return false;
    std::memcpy(value, data_ + offset, sizeof(T));
    return true;
  }

  // `count` values of type T from `offset` on each lie in [lo, hi] (or are
  // not held whole).
  template <typename T>
  bool Within(size_t offset, T lo, T hi, size_t count = 1) const {
    for (size_t i = 0; i < count; ++i) {
      T v;
      if (!Get(offset + i * sizeof(T), &v)) break;
      if (v < lo || v > hi) return false;
    }
    return true;
  }

  // Likewise, each value is one of `allowed`.
  template <typename T>
  bool OneOf(size_t offset, std::initializer_list<T> allowed, size_t count = 1) const {
    for (size_t i = 0; i < count; ++i) {
      T v;
      if (!Get(offset + i * sizeof(T), &v)) break;
      bool found = false;
      for (T a : allowed) found = found || v == a;
      if (!found) return false;
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};
