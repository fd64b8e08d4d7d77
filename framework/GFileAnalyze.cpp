/*
 * Cuts a loaded image into tokens. GetToken skips leading separators and then copies up to the
 * next one, both steps moving the shared cursor. Each LF passed is counted once, by SkipSeparators
 * if LF is a separator and otherwise by CountLineFeeds as token text.
 */
#include "framework/GFileAnalyze.h"

#include <algorithm>

GFileAnalyze::GFileAnalyze() { GFileAnalyze::SetDefaultSeparators(); }
GFileAnalyze::~GFileAnalyze() = default;

void GFileAnalyze::CountLineFeeds(const uint8_t* bytes, uint32_t n) {
  if (!isSeparator_[uint8_t{'\n'}]) line_ += static_cast<int32_t>(std::count(bytes, bytes + n, '\n'));
}

void GFileAnalyze::SkipSeparators() {
  const uint8_t* p = buffer_.get();
  uint32_t c = cursor_;
  while (c < size_ && isSeparator_[p[c]]) {
    if (p[c] == '\n') ++line_;
    ++c;
  }
  cursor_ = c;
}

void GFileAnalyze::ReadUntilSeparatorN(char* destination, int32_t max) {
  // Adds in 64 bits, since a max of INT32_MAX plus the terminator would overflow.
  ReadUntilSeparator(destination, static_cast<int32_t>(std::min<int64_t>(int64_t{max} + 1, INT32_MAX)));
}

void GFileAnalyze::ReadUntilSeparator(char* destination, int32_t capacity) {
  TokenWriter out(destination, capacity);
  const uint8_t* p = buffer_.get();
  uint32_t start = cursor_;
  uint32_t c = start;
  while (c < size_ && !isSeparator_[p[c]]) ++c;
  CountLineFeeds(p + start, c - start);
  out.Append(p + start, c - start);
  out.Finish();
  cursor_ = c;
}

GFileError GFileAnalyze::Load(const char* path) {
  line_ = 0;
  cursor_ = 0;
  return LoadFromFile(path, 0);
}

GFileError GFileAnalyze::SetSeparators(const char* text) {
  if (!text) return kFileNullArgument;
  std::fill(std::begin(isSeparator_), std::end(isSeparator_), false);
  // Restored after the clearing, because the loop below stops at the text's NUL and cannot set it.
  isSeparator_[0] = true;
  for (; *text; ++text) isSeparator_[static_cast<uint8_t>(*text)] = true;
  return kFileOk;
}

GFileError GFileAnalyze::SetDefaultSeparators() { return SetSeparators("\r\n\t ,"); }

GFileError GFileAnalyze::GetTokenN(char* destination, int32_t max) {
  return GetToken(destination, static_cast<int32_t>(std::min<int64_t>(int64_t{max} + 1, INT32_MAX)));
}

GFileError GFileAnalyze::GetToken(char* destination, int32_t capacity) {
  if (!destination) return kFileNullArgument;
  if (capacity < 1) return kFileSeekFailed;
  if (!buffer_) return kFileNoData;
  const uint8_t* p = buffer_.get();
  // Tested before skipping, because NUL is a separator and would be skipped: after "a" in "a\0b"
  // the cursor stays on the NUL and each further call answers the end.
  if (cursor_ >= size_ || p[cursor_] == 0) return kFileEnd;
  SkipSeparators();
  // Catches an image that ends in separators.
  if (cursor_ >= size_ || p[cursor_] == 0) return kFileEnd;
  ReadUntilSeparator(destination, capacity);
  return kFileOk;
}

int32_t GFileAnalyze::GetLine() const { return line_; }
// Changes only the count; the cursor stays where it is.
void GFileAnalyze::SetLine(int32_t n) { line_ = n; }
