// One open file with a tracked position and an end flag; the base of the file
// family. Paths are Shift-JIS game paths (either separator, any letter case).
// Every operation returns a GFileError unless it returns a value of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/GFileError.h"
#include "platform/FileSystem.h"

class GFile {
 public:
  GFile();
  virtual ~GFile();
  GFile(const GFile&) = delete;
  GFile& operator=(const GFile&) = delete;

  // Each open closes an open file first; 13 when the open fails.
  // Read and write; an existing file is emptied, a missing one created.
  virtual GFileError CreateNew(const char* path);
  // Read and write; an existing file is kept, a missing one created empty.
  virtual GFileError OpenReadWrite(const char* path);
  // Read only; a missing file fails.
  virtual GFileError OpenRead(const char* path);
  // Write only; an existing file is emptied, a missing one created.
  virtual GFileError CreateWrite(const char* path);
  virtual GFileError Close();
  // Transfers up to n bytes at the file pointer. A read that returns nothing
  // (end of file) sets the end flag; a short read is not an error.
  virtual GFileError Read(void* buffer, uint32_t n);
  virtual GFileError Write(const void* buffer, uint32_t n);
  virtual int32_t IsEof() const;
  virtual int32_t GetPosition() const;
  // Moves to an offset from the start (past the end is allowed); clears the end flag.
  virtual GFileError Seek(int32_t offset);
  virtual GFileError SeekEnd();
  // The file's size (low 32 bits), or 12 when no file is open.
  virtual uint32_t GetSize() const;

 protected:
  // GFile::Read, also telling how many bytes came.
  GFileError ReadCounted(void* buffer, uint32_t n, uint32_t* got);
  GFileError OpenWith(const char* path, plat::FileAccess access, plat::FileOpen how);
  // An owned copy of a text; null for null.
  static std::unique_ptr<char[]> CopyText(const char* text);

  plat::File handle_;
  int32_t position_ = 0;
  int32_t eof_ = 0;
};
