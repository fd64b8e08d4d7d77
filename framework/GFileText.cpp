/*
 * Keeps text in one memory buffer, where cursor_ marks both the end of what was written and the
 * place where reading goes on. Write, WriteLine and NewLines check for room and then append
 * through Put, which checks nothing. lineCount_ caches the line ends before the cursor; Alloc,
 * Load and Seek set it to -1, so that the next GetLineCount counts again.
 */
#include "framework/GFileText.h"

#include <algorithm>
#include <cstring>

#include "platform/SjisText.h"

GFileText::GFileText() = default;
GFileText::~GFileText() = default;

GFileError GFileText::Alloc(uint32_t n) {
  lineCount_ = -1;
  return GFileMem::Alloc(n);
}

GFileError GFileText::CountLines() {
  if (!buffer_) return kFileNoBuffer;
  const uint8_t* p = buffer_.get();
  int32_t count = 0;
  for (uint32_t i = 0; i < cursor_; ++i) {
    if (p[i] != '\r') continue;
    ++count;
    // A lone CR counts too: "a\r\nb\rc" gives 2.
    if (i + 1 < cursor_ && p[i + 1] == '\n') ++i;
  }
  lineCount_ = count;
  return kFileOk;
}

GFileError GFileText::Create(uint32_t size) {
  Alloc(size);
  if (!buffer_) return kFileNoBuffer;
  std::memset(buffer_.get(), 0, size_);
  return kFileOk;
}

GFileError GFileText::Save(const char* path) {
  if (!buffer_) return kFileNoBuffer;
  return SaveToFile(path, 0);
}

GFileError GFileText::Load(const char* path) {
  lineCount_ = -1;
  return LoadFromFile(path, 0);
}

GFileError GFileText::Seek(int32_t pos) {
  lineCount_ = -1;
  return GFileMem::Seek(pos);
}

// The caller must have checked the buffer and the room. An unknown line count stays unknown; a
// known one grows by the CRs alone, so a CR LF pair adds 1.
GFileError GFileText::Put(const char* bytes, uint32_t n) {
  std::memcpy(buffer_.get() + cursor_, bytes, n);
  cursor_ += n;
  if (lineCount_ >= 0) lineCount_ += static_cast<int32_t>(std::count(bytes, bytes + n, '\r'));
  return kFileOk;
}

GFileError GFileText::Write(const char* text) {
  if (!buffer_) return kFileNoBuffer;
  if (!text) return kFileNullArgument;
  size_t n = std::strlen(text);
  // The >= keeps the last byte free: with size 10 and cursor 4, five bytes fit and six are
  // refused.
  if (cursor_ + n >= size_) return kFileEnd;
  return Put(text, static_cast<uint32_t>(n));
}

GFileError GFileText::WriteLine(const char* text) {
  if (GFileError e = Write(text)) return e;
  if (cursor_ + 2ull >= size_) return kFileEnd;
  return Put("\r\n", 2);
}

GFileError GFileText::NewLines(int32_t n) {
  if (!buffer_) return kFileNoBuffer;
  n = std::max(n, 0);
  if (cursor_ + 2ull * static_cast<uint32_t>(n) >= size_) return kFileEnd;
  for (int32_t i = 0; i < n; ++i) Put("\r\n", 2);
  return kFileOk;
}

GFileError GFileText::PadToColumn(int32_t column) {
  if (!buffer_) return kFileNoBuffer;
  column = std::max(column, 0);
  int32_t c = GetColumn();
  // With "ab" since the last LF, column 5 adds three spaces, while column 1 moves back one byte
  // and leaves the "b" in the buffer.
  if (column > c) {
    uint32_t pad = static_cast<uint32_t>(column - c);
    if (uint64_t{cursor_} + pad >= size_) return kFileEnd;
    std::memset(buffer_.get() + cursor_, ' ', pad);
    cursor_ += pad;
  } else if (column < c) {
    cursor_ -= static_cast<uint32_t>(c - column);
  }
  return kFileOk;
}

// The destination needs max + 1 bytes. Reading stops at a CR, at max or at the buffer's end, not
// at a NUL.
char* GFileText::ReadLine(char* destination, int32_t max) {
  if (!buffer_ || !destination) return nullptr;
  const uint8_t* at = buffer_.get() + cursor_;
  const uint32_t left = size_ - cursor_;
  const uint32_t limit = std::min(left, static_cast<uint32_t>(std::max(max, 0)));
  // A line end right after max bytes still belongs to this line.
  const void* cr = std::memchr(at, '\r', std::min<uint64_t>(left, uint64_t{limit} + 1));
  uint32_t n = cr ? static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - at) : limit;
  if (!cr && n < left) {
    // A cut never splits a double-byte character, unless the character
    // alone is wider than max.
    uint32_t whole = 0;
    // Steps from the cursor because a trail byte can look like a lead byte. With max 3 and two
    // double-byte characters, whole ends at 2.
    while (whole < n) {
      const uint32_t len = plat::IsSjisLead(at[whole]) && whole + 1 < left ? 2 : 1;
      if (whole + len > n) break;
      whole += len;
    }
    if (whole > 0) n = whole;
  }
  std::memcpy(destination, at, n);
  destination[n] = '\0';
  cursor_ += n;
  // A line cut at max bytes keeps its line end for the next call.
  if (cr) {
    ++cursor_;
    if (cursor_ < size_ && buffer_[cursor_] == '\n') ++cursor_;
  }
  return destination;
}

int32_t GFileText::GetLineCount() {
  if (!buffer_) return kFileNoBuffer;
  if (lineCount_ < 0) CountLines();
  return lineCount_;
}

int32_t GFileText::GetColumn() {
  if (!buffer_) return kFileNoBuffer;
  const uint8_t* p = buffer_.get();
  // Only an LF starts a new column count, so a lone CR does not.
  uint32_t i = cursor_;
  while (i > 0 && p[i - 1] != '\n') --i;
  return static_cast<int32_t>(cursor_ - i);
}
