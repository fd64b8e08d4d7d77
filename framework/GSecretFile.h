// The scrambler from one memory image into another, as every owner of a
// scrambled file uses it.
#pragma once

#include "framework/GFileMem.h"
#include "framework/GSecret.h"

class GSecretFile : public GSecret {
 public:
  GSecretFile();
  ~GSecretFile() override;

  // The destination becomes the container of the source's whole buffer, its
  // cursor at the end (so SaveToFile with n = 0 writes it all).
  virtual GFileError EncodeMem(const GFileMem* source, GFileMem* destination);
  // The destination becomes the plain data, its cursor at the end. 11 without
  // allocating for a source of fewer than 20 bytes; a container with an empty
  // payload leaves the destination without a buffer and returns 3.
  virtual GFileError DecodeMem(const GFileMem* source, GFileMem* destination);

 protected:
  // DecodeMem of the n bytes at source (n of 20 or more).
  GFileError DecodeBytes(const uint8_t* source, uint32_t n, GFileMem* destination);
};
