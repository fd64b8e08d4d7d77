// A pack archive: a 32-bit entry count N, N GPackEntry records, the N
// NUL-terminated entry names in the same order, then the entries' data back
// to back. Reading keeps the records and names in memory and reads an
// entry's bytes on request; building collects files and memory images, then
// writes the header and appends the data one entry at a time. The pack file
// is opened and closed within each call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/GFileCuter.h"
#include "framework/GFileMem.h"
#include "framework/GPackEntry.h"

class GFilePack : public GFileCuter {
 public:
  // The longest entry name, in bytes without its NUL.
  static constexpr uint32_t kMaxNameLength = 259;

  GFilePack();
  ~GFilePack() override;

  virtual GFileError FreeTables();
  // Empty tables for n entries (2 for n = 0); mode 0.
  virtual GFileError AllocTables(int32_t n);
  // Room for n more entries (2 for n = 0, 5 without tables).
  virtual GFileError GrowTables(int32_t n);
  // Writes the count, records and names to a new pack file at the path and
  // makes the records' offsets absolute.
  virtual GFileError WriteHeader();
  // Reads the header of the pack at the path. A header that does not fit the
  // file (records, names of at most 259 bytes, entries' data) fails with 4 and
  // leaves the pack empty, as a missing pack does (13).
  virtual GFileError ReadHeader();
  // 17 unless building, 5 without tables; grows full tables by 100.
  virtual GFileError EnsureCapacity();
  // The next record {id, offset after the previous entry, size} and its name.
  virtual GFileError AddEntry(const char* name, uint32_t id, uint32_t size);
  // Reads entry index whole into destination; 14 when the file ends first.
  virtual GFileError ReadEntry(int32_t index, void* destination);
  // The first entry with that name (case-insensitive) or id; -1 when none.
  virtual int32_t FindByName(const char* name) const;
  virtual int32_t FindById(uint32_t id) const;
  // Mode 0, no tables. Replaces GFile::Close; the file itself is never held open.
  GFileError Close() override;
  // Empty tables for capacity entries, then adding (mode 1).
  virtual GFileError BeginBuild(int32_t capacity);
  // An entry holding a copy of the image's whole buffer.
  virtual GFileError AddMemory(const char* name, const GFileMem* image, uint32_t id);
  virtual GFileError AddMemoryNoId(const char* name, const GFileMem* image);
  // An entry with the file's bytes, named after the path's last component.
  virtual GFileError AddFile(const char* path, uint32_t id);
  virtual GFileError AddFileNoId(const char* path);
  // Writes the header to path (17 unless building, 5 without entries); then writing (mode 2).
  virtual GFileError BeginWrite(const char* path);
  // Writes the next entry's data (17 unless writing, 18 after the last); a
  // source file whose size changed since it was added fails with 14.
  virtual GFileError WriteNext(int32_t* done, int32_t* percent);
  // BeginWrite, then WriteNext for every entry; the first failure.
  virtual GFileError WriteAll(const char* path);
  // Close, then reads the pack header at path.
  virtual GFileError Open(const char* path);
  // The entry's record: 9 without entries, 3 for a null out, 13 when not found.
  virtual GFileError GetInfoById(uint32_t id, GPackEntry* out) const;
  virtual GFileError GetInfoByName(const char* name, GPackEntry* out) const;
  // The entry's bytes into the image, allocated at the entry's size: 5
  // without entries, 3 for a null image, 13 when not found.
  virtual GFileError ReadById(uint32_t id, GFileMem* image);
  // Into a caller's buffer; 6 when it is smaller than the entry.
  virtual GFileError ReadByIdInto(uint32_t id, void* buffer, uint32_t capacity);
  virtual GFileError ReadByName(const char* name, GFileMem* image);
  // Into a caller's buffer; 1 when it is smaller than the entry.
  virtual GFileError ReadByNameInto(const char* name, void* buffer, uint32_t capacity);
  // Byte ranges of the pack file.
  virtual GFileError WriteRangeForward(const void* buffer, uint32_t offset, uint32_t n);
  virtual GFileError ReadRangeForward(void* buffer, uint32_t offset, uint32_t n);

 protected:
  enum Mode : int32_t { kReading = 0, kBuilding = 1, kWriting = 2 };

  int32_t mode_ = kReading;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t writeCursor_ = 0;
  std::vector<std::unique_ptr<GFileMem>> heldCopies_;
  std::vector<std::unique_ptr<char[]>> sourcePaths_;
  std::vector<std::unique_ptr<char[]>> names_;
  std::vector<GPackEntry> records_;

 private:
  GFileError ReadHeaderFromOpenFile();
  GFileError ReadInto(int32_t index, void* buffer, uint32_t capacity, GFileError tooSmall);
};
