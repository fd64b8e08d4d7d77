#include "framework/GFileAnalyze.h"

#include <algorithm>

GFileAnalyze::GFileAnalyze() { GFileAnalyze::SetDefaultSeparators(); }
GFileAnalyze::~GFileAnalyze() = default;

void GFileAnalyze::CountLineFeeds(const uint8_t* bytes, uint32_t n) {
  if (!isSeparator_['\n']) line_ += static_cast<int32_t>(std::count(bytes, bytes + n, '\n'));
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
  separators_ = CopyText(text);
  separatorCount_ = plat::StrLen(text) + 1;
  std::fill(std::begin(isSeparator_), std::end(isSeparator_), false);
  for (int32_t i = 0; i < separatorCount_; ++i) isSeparator_[static_cast<uint8_t>(separators_[i])] = true;
  return kFileOk;
}

GFileError GFileAnalyze::SetDefaultSeparators() { return SetSeparators("\r\n\t ,"); }

GFileError GFileAnalyze::FetchToken(char* destination, int32_t capacity, bool bounded) {
  if (!destination) return kFileNullArgument;
  if (capacity < 1) return kFileSeekFailed;
  if (!buffer_ || !separators_) return kFileNoData;
  const uint8_t* p = buffer_.get();
  if (cursor_ >= size_ || p[cursor_] == 0) return kFileEnd;
  SkipSeparators();
  if (cursor_ >= size_ || p[cursor_] == 0) return kFileEnd;
  if (bounded)
    ReadUntilSeparatorN(destination, capacity - 1);
  else
    ReadUntilSeparator(destination, capacity);
  return kFileOk;
}

GFileError GFileAnalyze::GetTokenN(char* destination, int32_t max) {
  return FetchToken(destination, static_cast<int32_t>(std::min<int64_t>(int64_t{max} + 1, INT32_MAX)), true);
}

GFileError GFileAnalyze::GetToken(char* destination, int32_t capacity) {
  return FetchToken(destination, capacity, false);
}

int32_t GFileAnalyze::GetLine() const { return line_; }
void GFileAnalyze::SetLine(int32_t n) { line_ = n; }
