// Typed little-endian fields at the cursor of a memory image. Every transfer
// stays inside the buffer: a write that does not fit writes nothing and
// returns 16; a read that crosses the end delivers the bytes that are there,
// zeros for the rest, and leaves the cursor at the end.
#pragma once

#include <cstdint>

#include "framework/GFileMem.h"

class GFileBin : public GFileMem {
 public:
  GFileBin();
  ~GFileBin() override;

  virtual GFileError WriteBytes(const void* source, uint32_t n);
  // The text and its NUL.
  virtual GFileError WriteString(const char* text);
  virtual GFileError WriteDouble(double value);
  virtual GFileError WriteFloat(float value);
  virtual GFileError WriteU32(uint32_t value);
  virtual GFileError WriteU16(uint16_t value);
  virtual GFileError WriteU8(uint8_t value);
  virtual uint8_t ReadU8();
  virtual uint16_t ReadU16();
  virtual uint32_t ReadU32();
  virtual float ReadFloat();
  virtual double ReadDouble();
  // Copies up to max bytes of a NUL-terminated string into destination (which
  // holds max + 1) and terminates it; the cursor moves past the string's NUL
  // even when the string was longer than max. 16 when the buffer ends before
  // the NUL.
  virtual GFileError ReadString(char* destination, int32_t max);
  // n bytes; 16 (with the missing bytes zero) when fewer remain.
  virtual GFileError ReadBytes(void* destination, uint32_t n);

 private:
  GFileError Put(const void* bytes, uint32_t n);
  uint32_t Take(void* bytes, uint32_t n);
  // A field of T's width at the cursor (zeros for the bytes past the end).
  template <class T>
  T TakeValue();
};
