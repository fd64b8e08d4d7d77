// A byte buffer with a cursor, moved to and from a file in one transfer. The
// file operations of GFile keep acting on the file; Seek and SeekEnd move the
// cursor instead, and GetSize is the buffer's size (the file's stays reachable
// as GFile::GetSize).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/GFile.h"

class GFileMem : public GFile {
 public:
  GFileMem();
  ~GFileMem() override;

  // Cursor moves: 15 without a buffer; a position at or past the end puts the
  // cursor at the size and returns 16 (a negative one puts it at 0).
  GFileError Seek(int32_t pos) override;
  // The cursor goes to the last byte.
  GFileError SeekEnd() override;

  // A buffer of n bytes, cursor 0. The same size keeps the buffer and its
  // contents; another size starts a fresh zero-filled one (0: none).
  virtual GFileError Alloc(uint32_t n);
  virtual GFileError Free();
  virtual GFileError Fill(uint8_t byte);
  // Writes n bytes (0: those before the cursor) through a temporary file that
  // replaces the old one only when complete. 0 bytes leave an empty file and
  // return 2.
  virtual GFileError SaveToFile(const char* path, uint32_t n);
  // Reads n bytes (0: the whole file) into a buffer of that size, cursor 0.
  // An empty file leaves no buffer and returns 3; a file shorter than n, 14;
  // a whole file of 4 GiB or more, 4 without reading.
  virtual GFileError LoadFromFile(const char* path, uint32_t n);
  virtual uint32_t GetCursor() const;
  // Moves the cursor by delta, clamped to [0, size]; 16 when clamped or when
  // it lands on the size.
  virtual GFileError Skip(int32_t delta);
  // Copy at the cursor; a transfer is shortened at the end of the buffer
  // (not an error) and the count stored in *done when given.
  virtual GFileError WriteMem(const void* source, uint32_t n, uint32_t* done);
  virtual GFileError ReadMem(void* destination, uint32_t n, uint32_t* done);
  uint32_t GetSize() const override;
  virtual uint8_t* GetBuffer() const;

 protected:
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t cursor_ = 0;
  uint32_t size_ = 0;
};
