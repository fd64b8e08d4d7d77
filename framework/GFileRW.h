// A read-only open that other readers and writers may share; sound streams
// read music files and the voice pack through it.
#pragma once

#include "framework/GFile.h"

class GFileRW : public GFile {
 public:
  GFileRW();
  ~GFileRW() override;

  // Read only; a missing file fails with 13 and is not created.
  virtual GFileError OpenShared(const char* path);
};
