/*
 * Appends text and line ends to the file named by SetPath, opening and closing it in each call.
 * Once a step fails the later ones are skipped, but the file is still closed and the first error
 * returned.
 */
#include "framework/GFileLog.h"

#include <algorithm>
#include <cstring>

GFileLog::GFileLog() = default;

GFileLog::~GFileLog() = default;

GFileError GFileLog::SetPath(const char* path) {
  path_ = CopyText(path);
  return kFileOk;
}

GFileError GFileLog::AppendNewlines(int32_t n) {
  static const char kPairs[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  // The literal's NUL is left out, and each pair takes two bytes.
  constexpr int32_t kPerWrite = (sizeof kPairs - 1) / 2;
  n = std::max(n, 1);
  while (n > 0) {
    // Requests longer than the literal are written in several pieces.
    int32_t now = std::min(n, kPerWrite);
    if (GFileError e = GFile::Write(kPairs, static_cast<uint32_t>(now) * 2)) return e;
    n -= now;
  }
  return kFileOk;
}

GFileError GFileLog::WriteLine(const char* text, int32_t n) {
  GFileError e = GFile::OpenReadWrite(path_.get());
  if (!e) e = GFile::SeekEnd();
  if (!e) e = GFile::Write(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
  if (!e) e = AppendNewlines(n);
  GFile::Close();
  return e;
}

GFileError GFileLog::WriteNewlines(int32_t n) {
  GFileError e = GFile::OpenReadWrite(path_.get());
  if (!e) e = GFile::SeekEnd();
  if (!e) e = AppendNewlines(n);
  GFile::Close();
  return e;
}
