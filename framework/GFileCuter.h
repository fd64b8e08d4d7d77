// Reads or writes one byte range of a named file per call, opening and
// closing the file each time; the base of the pack archive.
#pragma once

#include <memory>

#include "framework/GFile.h"

class GFileCuter : public GFile {
 public:
  GFileCuter();
  ~GFileCuter() override;

  // Keeps a copy of the file's path (null clears it).
  virtual GFileError SetPath(const char* path);
  // Writes n bytes at offset, keeping the rest of the file (a missing file is created).
  virtual GFileError WriteRange(const void* buffer, uint32_t offset, uint32_t n);
  // Reads n bytes from offset; a range that runs past the end of the file fails with 14.
  virtual GFileError ReadRange(void* buffer, uint32_t offset, uint32_t n);

 protected:
  const char* Path() const { return path_.get(); }

 private:
  std::unique_ptr<char[]> path_;
};
