/*
 * Transfers one byte range per call between the caller's memory and the file named by SetPath,
 * which must come first. Each call opens, seeks, transfers and closes, so no file position carries
 * over to the next.
 */
#include "framework/GFileCuter.h"

#include <cstdint>

GFileCuter::GFileCuter() = default;

GFileCuter::~GFileCuter() = default;

GFileError GFileCuter::SetPath(const char* path) {
  path_ = CopyText(path);
  return kFileOk;
}

namespace {

// The file's positions are signed 32-bit.
GFileError SeekTo(GFile& file, uint32_t offset) {
  // A larger offset would turn negative in the cast below.
  if (offset > static_cast<uint32_t>(INT32_MAX)) return kFileSeekFailed;
  return file.GFile::Seek(static_cast<int32_t>(offset));
}

}  // namespace

GFileError GFileCuter::ReadRange(void* buffer, uint32_t offset, uint32_t n) {
  if (!path_) return kFileOpenFailed;
  if (!buffer) return kFileNullArgument;
  GFileError e = GFile::OpenRead(path_.get());
  if (e) return e;
  e = SeekTo(*this, offset);
  if (!e) {
    uint32_t got = 0;
    e = ReadCounted(buffer, n, &got);
    // A short read arrives as a count, not an error, so it is converted here.
    if (!e && got != n) e = kFileIoFailed;
  }
  GFile::Close();
  return e;
}

GFileError GFileCuter::WriteRange(const void* buffer, uint32_t offset, uint32_t n) {
  if (!path_) return kFileOpenFailed;
  if (!buffer) return kFileNullArgument;
  GFileError e = GFile::OpenReadWrite(path_.get());
  if (e) return e;
  e = SeekTo(*this, offset);
  if (!e) e = GFile::Write(buffer, n);
  GFile::Close();
  return e;
}
