/*
 * Builds and reads an archive made of an entry count, fixed-size records, the names, and then the
 * entries' bytes. A build goes through BeginBuild, the Add methods, BeginWrite and repeated
 * WriteNext, with mode_ rejecting steps out of order; WriteAll covers the last two. Reading starts
 * with Open, which loads the header into tables that later lookups search from the front. The four
 * tables are parallel: one index means the same entry in each, so they must be resized together.
 */
#include "framework/GFilePack.h"

#include <algorithm>
#include <cstring>

#include "platform/SjisText.h"

namespace {

// Three 32-bit fields: id, offset and size.
constexpr uint32_t kRecordSize = 12;

// Builds the value byte by byte, lowest first, whatever the machine's order: 34 12 00 00 gives
// 0x1234.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The text after the last path separator, read as Shift-JIS characters so
// that a 0x5C trail byte is not taken for a backslash.
const char* BareName(const char* path) {
  // Without a separator the whole path is the name; "dir/a.bin" gives "a.bin".
  const char* name = path;
  size_t n = std::strlen(path);
  for (size_t i = 0; i < n;) {
    size_t len = plat::SjisCharLen(path, i, n);
    if (len == 1 && (path[i] == '\\' || path[i] == '/')) name = path + i + 1;
    i += len;
  }
  return name;
}

std::unique_ptr<char[]> CopyBytes(const uint8_t* p, size_t n) {
  std::unique_ptr<char[]> copy(new char[n + 1]);
  std::memcpy(copy.get(), p, n);
  copy[n] = '\0';
  return copy;
}

}  // namespace

GFilePack::GFilePack() = default;

// Virtual dispatch no longer reaches derived classes in a destructor, and the qualified call says
// so.
GFilePack::~GFilePack() { GFilePack::Close(); }

GFileError GFilePack::FreeTables() {
  heldCopies_.clear();
  sourcePaths_.clear();
  names_.clear();
  records_.clear();
  capacity_ = 0;
  count_ = 0;
  return kFileOk;
}

GFileError GFilePack::AllocTables(int32_t n) {
  // A bad count is refused before FreeTables, so the existing tables survive it.
  if (n <= 0) return kFileZeroLength;
  FreeTables();
  heldCopies_.resize(static_cast<size_t>(n));
  sourcePaths_.resize(static_cast<size_t>(n));
  names_.resize(static_cast<size_t>(n));
  records_.resize(static_cast<size_t>(n));
  capacity_ = n;
  count_ = 0;
  // Reading is the default state; BeginBuild switches the mode after this returns.
  mode_ = kReading;
  return kFileOk;
}

GFileError GFilePack::GrowTables(int32_t n) {
  if (n <= 0) return kFileZeroLength;
  if (capacity_ == 0) return kFileNoData;
  // Written as a subtraction because capacity_ + n could overflow.
  if (n > INT32_MAX - capacity_) return kFileNoMemory;
  size_t grown = static_cast<size_t>(capacity_) + static_cast<size_t>(n);
  heldCopies_.resize(grown);
  sourcePaths_.resize(grown);
  names_.resize(grown);
  records_.resize(grown);
  capacity_ += n;
  return kFileOk;
}

GFileError GFilePack::WriteHeader() {
  uint64_t namesSize = 0;
  for (int32_t i = 0; i < count_; ++i) namesSize += std::strlen(names_[i].get()) + 1;
  // Two entries named "a" and "bc" need 4 + 24 + 5 = 33 bytes, each name counting its NUL.
  uint64_t header = 4 + uint64_t{kRecordSize} * static_cast<uint32_t>(count_) + namesSize;
  // Entries lie end to end in the order they were added, so the last one marks the end of the
  // data.
  uint64_t dataEnd = count_ ? uint64_t{records_[count_ - 1].offset} + records_[count_ - 1].size : 0;
  // Offsets are 32-bit.
  if (header + dataEnd > UINT32_MAX) return kFileNoMemory;

  std::vector<uint8_t> bytes(static_cast<size_t>(header));
  PutU32(bytes.data(), static_cast<uint32_t>(count_));
  uint8_t* record = bytes.data() + 4;
  uint8_t* name = record + size_t{kRecordSize} * static_cast<size_t>(count_);
  for (int32_t i = 0; i < count_; ++i, record += kRecordSize) {
    const GPackEntry& e = records_[i];
    PutU32(record, e.id);
    // Until the header is written, records_ counts offsets from the start of the data; the file
    // stores them from its own start. With a 33-byte header, offset 0 is stored as 33.
    PutU32(record + 4, e.offset + static_cast<uint32_t>(header));
    PutU32(record + 8, e.size);
    size_t n = std::strlen(names_[i].get()) + 1;
    std::memcpy(name, names_[i].get(), n);
    name += n;
  }

  GFileError e = GFile::CreateWrite(Path());
  if (!e) e = GFile::Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  GFile::Close();
  if (e) return e;
  // The tables switch to file offsets only after the header was written. A failed write leaves
  // them relative, so BeginWrite can be tried again without adding the header size twice.
  for (int32_t i = 0; i < count_; ++i) records_[i].offset += static_cast<uint32_t>(header);
  return kFileOk;
}

GFileError GFilePack::ReadHeader() {
  // The old index is dropped first, so a failed open leaves an empty pack and not a stale one.
  FreeTables();
  mode_ = kReading;
  if (!Path()) return kFileOpenFailed;
  GFileError e = GFile::OpenRead(Path());
  if (e) return e;
  e = ReadHeaderFromOpenFile();
  GFile::Close();
  // A bad header may have filled some of the tables before it was rejected.
  if (e) FreeTables();
  return e;
}

GFileError GFilePack::ReadHeaderFromOpenFile() {
  const int64_t fileSize = handle_.Size();
  if (fileSize < 0) return kFileIoFailed;
  uint8_t head[4];
  uint32_t got = 0;
  if (GFileError e = ReadCounted(head, 4, &got)) return e;
  if (got < 4) return kFileNoMemory;
  // Held in 64 bits so that the products below cannot wrap.
  const uint64_t n = GetU32(head);
  if (n == 0) return kFileZeroLength;
  // Every entry needs its record and at least the NUL of its name.
  if (n > static_cast<uint64_t>(INT32_MAX) || 4 + (kRecordSize + 1) * n > static_cast<uint64_t>(fileSize))
    return kFileNoMemory;

  // The count has been checked against the file size, so a damaged one cannot ask for more memory
  // than the file has bytes. Two entries, for example, need at least 4 + 13 * 2 = 30 bytes.
  std::vector<uint8_t> records(static_cast<size_t>(kRecordSize * n));
  if (GFileError e = ReadCounted(records.data(), static_cast<uint32_t>(records.size()), &got)) return e;
  if (got != records.size()) return kFileNoMemory;

  // The names lie in the next n * (259 + 1) bytes at most.
  uint64_t namesAvailable = static_cast<uint64_t>(fileSize) - 4 - kRecordSize * n;
  // The names' total length is not stored, so the longest possible block is read. It may run into
  // entry data, which the loop below ignores.
  std::vector<uint8_t> names(static_cast<size_t>(std::min(namesAvailable, n * (kMaxNameLength + 1))));
  if (GFileError e = ReadCounted(names.data(), static_cast<uint32_t>(names.size()), &got)) return e;
  if (got != names.size()) return kFileNoMemory;

  if (GFileError e = AllocTables(static_cast<int32_t>(n))) return e;
  size_t at = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // The window is one name of the greatest length plus its NUL; a longer name finds no NUL and
    // rejects the pack.
    size_t window = std::min<size_t>(names.size() - at, kMaxNameLength + 1);
    const void* nul = std::memchr(names.data() + at, 0, window);
    if (!nul) return kFileNoMemory;
    size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (names.data() + at));
    names_[i] = CopyBytes(names.data() + at, len);
    at += len + 1;

    const uint8_t* r = records.data() + size_t{kRecordSize} * i;
    GPackEntry& entry = records_[i];
    entry.id = GetU32(r);
    entry.offset = GetU32(r + 4);
    entry.size = GetU32(r + 8);
    // Summed in 64 bits, since offset + size could wrap and seem to lie inside the file.
    if (uint64_t{entry.offset} + entry.size > static_cast<uint64_t>(fileSize)) return kFileNoMemory;
  }
  // Set last, so count_ stays 0 if any entry is rejected.
  count_ = static_cast<int32_t>(n);
  return kFileOk;
}

// Called first by the methods that add entries; it checks the mode and makes room, growing by 100
// slots when the tables are full.
GFileError GFilePack::EnsureCapacity() {
  if (mode_ != kBuilding) return kFileWrongMode;
  if (capacity_ == 0) return kFileNoData;
  if (count_ >= capacity_) return GrowTables(100);
  return kFileOk;
}

GFileError GFilePack::AddEntry(const char* name, uint32_t id, uint32_t size) {
  if (!name) return kFileNullArgument;
  if (count_ >= capacity_) return kFileNoData;
  // Longer names would make a pack that no reader accepts.
  if (std::strlen(name) > kMaxNameLength) return kFileNoMemory;
  // Each entry begins where the previous one ends: after sizes 10 and 5 the third starts at 15.
  uint64_t offset = count_ ? uint64_t{records_[count_ - 1].offset} + records_[count_ - 1].size : 0;
  if (offset + size > UINT32_MAX) return kFileNoMemory;
  names_[count_] = CopyText(name);
  records_[count_] = GPackEntry{id, static_cast<uint32_t>(offset), size};
  // Raised once the slot is filled, so callers then attach their source at count_ - 1.
  ++count_;
  return kFileOk;
}

// The destination must hold the entry's full size; no capacity is checked here.
GFileError GFilePack::ReadEntry(int32_t index, void* destination) {
  if (index < 0 || index >= count_) return kFileOpenFailed;
  const GPackEntry& e = records_[index];
  return GFileCuter::ReadRange(destination, e.offset, e.size);
}

int32_t GFilePack::FindByName(const char* name) const {
  if (!name) return -1;
  for (int32_t i = 0; i < count_; ++i)
    if (names_[i] && plat::StrCmpI(names_[i].get(), name) == 0) return i;
  return -1;
}

// The first match wins, so of several entries added without an id, and thus sharing id 0, only the
// first can be found this way.
int32_t GFilePack::FindById(uint32_t id) const {
  for (int32_t i = 0; i < count_; ++i)
    if (records_[i].id == id) return i;
  return -1;
}

// Discards tables and progress but keeps the path given to SetPath.
GFileError GFilePack::Close() {
  mode_ = kReading;
  writeCursor_ = 0;
  FreeTables();
  GFile::Close();
  return kFileOk;
}

GFileError GFilePack::BeginBuild(int32_t capacity) {
  if (GFileError e = AllocTables(capacity)) return e;
  mode_ = kBuilding;
  return kFileOk;
}

GFileError GFilePack::AddMemory(const char* name, const GFileMem* image, uint32_t id) {
  if (GFileError e = EnsureCapacity()) return e;
  if (!image) return kFileNullArgument;
  // The pack keeps its own copy, so the caller may change or free the image before the data is
  // written. If AddEntry fails, the copy is released and no slot has changed.
  auto copy = std::make_unique<GFileMem>();
  uint32_t size = image->GetSize();
  copy->Alloc(size);
  if (size) std::memcpy(copy->GetBuffer(), image->GetBuffer(), size);
  if (GFileError e = AddEntry(name, id, size)) return e;
  heldCopies_[count_ - 1] = std::move(copy);
  return kFileOk;
}

GFileError GFilePack::AddMemoryNoId(const char* name, const GFileMem* image) { return AddMemory(name, image, 0); }

GFileError GFilePack::AddFile(const char* path, uint32_t id) {
  if (GFileError e = EnsureCapacity()) return e;
  if (!path) return kFileNullArgument;
  GFile file;
  if (GFileError e = file.OpenRead(path)) return e;
  // Only the size is taken now; the contents are read in WriteNext, so the file must stay in place
  // and unchanged in size until then.
  uint32_t size = file.GetSize();
  file.Close();
  if (GFileError e = AddEntry(BareName(path), id, size)) return e;
  // The full path is needed to reopen the file, while the pack itself stores just the bare name.
  sourcePaths_[count_ - 1] = CopyText(path);
  return kFileOk;
}

GFileError GFilePack::AddFileNoId(const char* path) { return AddFile(path, 0); }

GFileError GFilePack::BeginWrite(const char* path) {
  if (mode_ != kBuilding) return kFileWrongMode;
  if (count_ == 0) return kFileNoData;
  if (!path) return kFileOpenFailed;
  // WriteHeader creates the file at Path(), so the path must be set before it.
  SetPath(path);
  if (GFileError e = WriteHeader()) return e;
  writeCursor_ = 0;
  // Reached only with the header on disk. From here EnsureCapacity refuses new entries, which
  // would no longer match that header.
  mode_ = kWriting;
  return kFileOk;
}

// Writes one entry per call, so a caller can show progress in between.
GFileError GFilePack::WriteNext(int32_t* done, int32_t* percent) {
  if (mode_ != kWriting) return kFileWrongMode;
  if (writeCursor_ >= count_) return kFileAllWritten;
  const GPackEntry& entry = records_[writeCursor_];

  const uint8_t* data = nullptr;
  uint32_t n = 0;
  GFileMem loaded;
  // An entry has either a held copy or a source path; a null copy means its data comes from the
  // file.
  if (const GFileMem* held = heldCopies_[writeCursor_].get()) {
    data = held->GetBuffer();
    n = held->GetSize();
  } else {
    GFileError e = loaded.LoadFromFile(sourcePaths_[writeCursor_].get(), 0);
    if (e == kFileNullArgument && !loaded.GetBuffer()) e = kFileOk;  // an empty file
    if (e) return e;
    data = loaded.GetBuffer();
    n = loaded.GetSize();
  }
  // Later offsets are already fixed in the header, so data of another size would overlap the next
  // entry or leave a gap.
  if (n != entry.size) return kFileIoFailed;

  GFileError e = GFile::OpenReadWrite(Path());
  if (e) return e;
  // The header allows offsets up to 32 bits, but Seek takes a signed position.
  if (entry.offset > static_cast<uint32_t>(INT32_MAX)) e = kFileSeekFailed;
  if (!e) e = GFile::Seek(static_cast<int32_t>(entry.offset));
  if (!e && n) e = GFile::Write(data, n);
  GFile::Close();
  if (e) return e;

  // Advances only after a complete write, so a failed call can be repeated for the same entry.
  ++writeCursor_;
  if (done) *done = writeCursor_;
  // Multiplied in 64 bits to avoid overflow, then rounded down: 1 of 3 entries gives 33.
  if (percent) *percent = static_cast<int32_t>(int64_t{writeCursor_} * 100 / count_);
  return kFileOk;
}

GFileError GFilePack::WriteAll(const char* path) {
  if (GFileError e = BeginWrite(path)) return e;
  while (writeCursor_ < count_)
    if (GFileError e = WriteNext(nullptr, nullptr)) return e;
  return kFileOk;
}

GFileError GFilePack::Open(const char* path) {
  // Clears the old tables and mode before the path changes, so no old record is used with the new
  // file.
  GFilePack::Close();
  SetPath(path);
  return ReadHeader();
}

GFileError GFilePack::GetInfoById(uint32_t id, GPackEntry* out) const {
  if (count_ == 0) return kFileNoIndex;
  if (!out) return kFileNullArgument;
  int32_t i = FindById(id);
  if (i < 0) return kFileOpenFailed;
  *out = records_[i];
  return kFileOk;
}

GFileError GFilePack::GetInfoByName(const char* name, GPackEntry* out) const {
  if (count_ == 0 || names_.empty()) return kFileNoIndex;
  if (!out) return kFileNullArgument;
  int32_t i = FindByName(name);
  if (i < 0) return kFileOpenFailed;
  *out = records_[i];
  return kFileOk;
}

GFileError GFilePack::ReadById(uint32_t id, GFileMem* image) {
  if (count_ == 0) return kFileNoData;
  if (!image) return kFileNullArgument;
  int32_t i = FindById(id);
  if (i < 0) return kFileOpenFailed;
  // Makes the buffer exactly as large as the entry, as ReadEntry expects. If the read then fails,
  // the image keeps this new size.
  image->Alloc(records_[i].size);
  return ReadEntry(i, image->GetBuffer());
}

GFileError GFilePack::ReadByName(const char* name, GFileMem* image) {
  if (count_ == 0 || names_.empty()) return kFileNoData;
  if (!image) return kFileNullArgument;
  int32_t i = FindByName(name);
  if (i < 0) return kFileOpenFailed;
  image->Alloc(records_[i].size);
  return ReadEntry(i, image->GetBuffer());
}

// Takes an index straight from a lookup, where -1 means not found; an index of count_ or more must
// not be passed, as records_ is read before ReadEntry checks the range. The caller chooses
// tooSmall because reads by id and by name report that case with different codes.
GFileError GFilePack::ReadInto(int32_t index, void* buffer, uint32_t capacity, GFileError tooSmall) {
  if (index < 0) return kFileOpenFailed;
  if (capacity < records_[index].size) return tooSmall;
  return ReadEntry(index, buffer);
}

GFileError GFilePack::ReadByIdInto(uint32_t id, void* buffer, uint32_t capacity) {
  if (count_ == 0) return kFileNoData;
  if (!buffer) return kFileNullArgument;
  return ReadInto(FindById(id), buffer, capacity, kFileBufferTooSmallById);
}

GFileError GFilePack::ReadByNameInto(const char* name, void* buffer, uint32_t capacity) {
  if (count_ == 0 || names_.empty()) return kFileNoData;
  if (!buffer) return kFileNullArgument;
  return ReadInto(FindByName(name), buffer, capacity, kFileSeekFailed);
}

// Works on raw bytes with the offset counted from the start of the file, regardless of the tables
// and mode_.
GFileError GFilePack::WriteRangeForward(const void* buffer, uint32_t offset, uint32_t n) {
  return GFileCuter::WriteRange(buffer, offset, n);
}

GFileError GFilePack::ReadRangeForward(void* buffer, uint32_t offset, uint32_t n) {
  return GFileCuter::ReadRange(buffer, offset, n);
}
