/*
 * Keeps a position and an end flag in step with a platform file handle. The open methods all go
 * through OpenWith, which resets both; transfers then advance the position and Seek sets it.
 * Transfers and seeks on a closed file answer kFileNotOpen before anything else is checked.
 */
#include "framework/GFile.h"

#include <cstring>

GFile::GFile() = default;

GFile::~GFile() { GFile::Close(); }

GFileError GFile::OpenWith(const char* path, plat::FileAccess access, plat::FileOpen how) {
  // Always this class's close: a derived Close may own more than the handle.
  GFile::Close();
  // The earlier file is already closed here, so a null path or a failed open leaves no file open.
  if (!path || !handle_.Open(path, access, how)) return kFileOpenFailed;
  position_ = 0;
  eof_ = 0;
  return kFileOk;
}

GFileError GFile::CreateNew(const char* path) {
  return OpenWith(path, plat::FileAccess::ReadWrite, plat::FileOpen::CreateAlways);
}

GFileError GFile::OpenReadWrite(const char* path) {
  return OpenWith(path, plat::FileAccess::ReadWrite, plat::FileOpen::OpenAlways);
}

GFileError GFile::OpenRead(const char* path) {
  return OpenWith(path, plat::FileAccess::Read, plat::FileOpen::OpenExisting);
}

GFileError GFile::CreateWrite(const char* path) {
  return OpenWith(path, plat::FileAccess::Write, plat::FileOpen::CreateAlways);
}

GFileError GFile::Close() {
  if (handle_.IsOpen()) {
    handle_.Close();
    position_ = 0;
    eof_ = 0;
  }
  return kFileOk;
}

GFileError GFile::ReadCounted(void* buffer, uint32_t n, uint32_t* got) {
  *got = 0;
  if (!handle_.IsOpen()) return kFileNotOpen;
  if (!buffer) return kFileNullArgument;
  if (n == 0) return kFileZeroLength;
  size_t done = 0;
  bool ok = handle_.Read(buffer, n, &done);
  *got = static_cast<uint32_t>(done);
  if (!ok) return kFileIoFailed;
  // Only a read of zero bytes marks the end. Reading a 10-byte file in blocks of 8 gives 8, then
  // 2, and the third read sets the flag with the position at 10.
  if (done == 0)
    eof_ = 1;
  else
    position_ = static_cast<int32_t>(static_cast<uint32_t>(position_) + *got);
  return kFileOk;
}

GFileError GFile::Read(void* buffer, uint32_t n) {
  uint32_t got;
  return ReadCounted(buffer, n, &got);
}

GFileError GFile::Write(const void* buffer, uint32_t n) {
  if (!handle_.IsOpen()) return kFileNotOpen;
  if (!buffer) return kFileNullArgument;
  if (n == 0) return kFileZeroLength;
  // A platform write succeeds only with all n bytes written.
  if (!handle_.Write(buffer, n, nullptr)) return kFileIoFailed;
  // Added as unsigned, so passing the 32-bit range wraps instead of being a signed overflow.
  position_ = static_cast<int32_t>(static_cast<uint32_t>(position_) + n);
  return kFileOk;
}

int32_t GFile::IsEof() const { return eof_; }
int32_t GFile::GetPosition() const { return position_; }

GFileError GFile::Seek(int32_t offset) {
  if (!handle_.IsOpen()) return kFileNotOpen;
  // Cleared before the attempt: a failed seek also drops the end flag but keeps the old position.
  eof_ = 0;
  if (!handle_.Seek(offset)) return kFileSeekFailed;
  position_ = offset;
  return kFileOk;
}

// Unlike Seek, leaves the end flag as it was.
GFileError GFile::SeekEnd() {
  if (!handle_.IsOpen()) return kFileNotOpen;
  int64_t end = 0;
  if (!handle_.SeekEnd(&end)) return kFileSeekFailed;
  position_ = static_cast<int32_t>(static_cast<uint32_t>(end));
  return kFileOk;
}

uint32_t GFile::GetSize() const {
  if (!handle_.IsOpen()) return kFileNotOpen;
  int64_t size = handle_.Size();
  // A negative size from the platform becomes 0.
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

std::unique_ptr<char[]> GFile::CopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new char[n]);
  std::memcpy(copy.get(), text, n);
  return copy;
}
