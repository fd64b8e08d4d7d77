// An append-only text log: each call opens the file (creating it), appends at
// its end and closes it again, so the log is never truncated.
#pragma once

#include <memory>

#include "framework/GFile.h"

class GFileLog : public GFile {
 public:
  GFileLog();
  ~GFileLog() override;

  // Keeps a copy of the log's path (null clears it).
  virtual GFileError SetPath(const char* path);
  // Appends the text, then n pairs CR LF (n below 1 counts as 1). An empty
  // text fails with 2 and writes nothing.
  virtual GFileError WriteLine(const char* text, int32_t n);
  // Appends n pairs CR LF (n below 1 counts as 1).
  virtual GFileError WriteNewlines(int32_t n);

 private:
  GFileError AppendNewlines(int32_t n);

  std::unique_ptr<char[]> path_;
};
