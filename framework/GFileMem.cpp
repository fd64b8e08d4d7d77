/*
 * Keeps an owned byte buffer with a cursor and exchanges its contents with files. Within this
 * class buffer_ is null exactly when size_ is 0, and cursor_ stays between 0 and size_, so size_ -
 * cursor_ is the room left and cannot wrap. Calls qualified with GFile:: act on the file, where
 * the plain names would reach the buffer's overrides.
 */
#include "framework/GFileMem.h"

#include <algorithm>
#include <cstring>

GFileMem::GFileMem() = default;

GFileMem::~GFileMem() = default;

GFileError GFileMem::Seek(int32_t pos) {
  if (!buffer_) return kFileNoBuffer;
  if (pos < 0) {
    cursor_ = 0;
    return kFileEnd;
  }
  if (static_cast<uint32_t>(pos) < size_) {
    cursor_ = static_cast<uint32_t>(pos);
    return kFileOk;
  }
  cursor_ = size_;
  return kFileEnd;
}

GFileError GFileMem::SeekEnd() {
  if (!buffer_) return kFileNoBuffer;
  // An existing buffer has at least one byte, so this cannot wrap.
  cursor_ = size_ - 1;
  return kFileOk;
}

GFileError GFileMem::Alloc(uint32_t n) {
  cursor_ = 0;
  // Old contents survive this return; a caller that needs zeros must call Fill.
  if (n == size_) return kFileOk;
  GFileMem::Free();
  if (n > 0) {
    buffer_.reset(new uint8_t[n]());
    size_ = n;
  }
  return kFileOk;
}

GFileError GFileMem::Free() {
  buffer_.reset();
  cursor_ = 0;
  size_ = 0;
  return kFileOk;
}

GFileError GFileMem::Fill(uint8_t byte) {
  if (!buffer_) return kFileNoBuffer;
  std::memset(buffer_.get(), byte, size_);
  return kFileOk;
}

GFileError GFileMem::SaveToFile(const char* path, uint32_t n) {
  if (!buffer_) return kFileNoBuffer;
  if (!path || !*path) return kFileOpenFailed;
  // With the cursor at 0 this still gives 0, which writes an empty file.
  if (n == 0) n = cursor_;
  n = std::min(n, size_);
  bool notCreated = false;
  if (!plat::WriteFileAtomic(path, buffer_.get(), n, &notCreated)) return notCreated ? kFileOpenFailed : kFileIoFailed;
  return n == 0 ? kFileZeroLength : kFileOk;
}

GFileError GFileMem::LoadFromFile(const char* path, uint32_t n) {
  GFileError e = GFile::OpenRead(path);
  if (e) return e;
  // A file of 4 GiB or more does not fit: its low 32 bits are no size of it.
  if (n == 0 && handle_.Size() > int64_t{UINT32_MAX}) {
    GFile::Close();
    return kFileNoMemory;
  }
  // The overriding GetSize would return the size of the old buffer.
  if (n == 0) n = GFile::GetSize();
  // The old image is given up only here, so a failed open leaves it intact.
  Alloc(n);
  e = GFile::Seek(0);
  if (!e) {
    uint32_t got = 0;
    e = ReadCounted(buffer_.get(), n, &got);
    // A file that shrank since its size was taken.
    if (!e && got != n) e = kFileIoFailed;
  }
  GFile::Close();
  return e;
}

uint32_t GFileMem::GetCursor() const { return cursor_; }

GFileError GFileMem::Skip(int32_t delta) {
  if (!buffer_) return kFileNoBuffer;
  if (delta == 0) return kFileOk;
  // The 64-bit sum can pass 4 GiB or go below 0 without wrapping, so both clamps see the true
  // target.
  int64_t target = int64_t{cursor_} + delta;
  if (delta > 0 && target >= int64_t{size_}) {
    cursor_ = size_;
    return kFileEnd;
  }
  if (target < 0) {
    cursor_ = 0;
    return kFileEnd;
  }
  cursor_ = static_cast<uint32_t>(target);
  return kFileOk;
}

GFileError GFileMem::WriteMem(const void* source, uint32_t n, uint32_t* done) {
  if (!buffer_) return kFileNoBuffer;
  if (!source) return kFileNullArgument;
  if (n == 0) return kFileZeroLength;
  // At the end of the buffer count is 0 and the call still succeeds, so a caller notices a
  // shortened transfer only through done.
  uint32_t count = std::min(n, size_ - cursor_);
  std::memcpy(buffer_.get() + cursor_, source, count);
  cursor_ += count;
  if (done) *done = count;
  return kFileOk;
}

GFileError GFileMem::ReadMem(void* destination, uint32_t n, uint32_t* done) {
  if (!buffer_) return kFileNoBuffer;
  if (!destination) return kFileNullArgument;
  if (n == 0) return kFileZeroLength;
  uint32_t count = std::min(n, size_ - cursor_);
  std::memcpy(destination, buffer_.get() + cursor_, count);
  cursor_ += count;
  if (done) *done = count;
  return kFileOk;
}

uint32_t GFileMem::GetSize() const { return size_; }
uint8_t* GFileMem::GetBuffer() const { return buffer_.get(); }
