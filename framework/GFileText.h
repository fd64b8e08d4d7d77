// CRLF text lines in a memory image. A line ends at a CR, normally followed by
// LF. Writes that do not fit write nothing and return 16; one byte at the end
// of the buffer always stays free.
#pragma once

#include <cstdint>

#include "framework/GFileMem.h"

class GFileText : public GFileMem {
 public:
  GFileText();
  ~GFileText() override;

  // GFileMem::Alloc; the line count is then taken afresh.
  GFileError Alloc(uint32_t n) override;
  // Counts the line ends before the cursor (a CR LF pair once) and keeps the count.
  virtual GFileError CountLines();
  // A zero-filled buffer of size bytes, cursor 0.
  virtual GFileError Create(uint32_t size);
  // Saves the bytes before the cursor.
  virtual GFileError Save(const char* path);
  virtual GFileError Load(const char* path);
  // GFileMem::Seek; the line count is then taken afresh when asked for.
  GFileError Seek(int32_t pos) override;
  // The text, then CR LF; when the text fits but the line end does not, the
  // text stays written and 16 is returned.
  virtual GFileError WriteLine(const char* text);
  virtual GFileError Write(const char* text);
  // n pairs CR LF (a negative n counts as 0).
  virtual GFileError NewLines(int32_t n);
  // Writes spaces up to the column, or moves the cursor back to it.
  virtual GFileError PadToColumn(int32_t column);
  // Copies the line at the cursor (at most max bytes, then a NUL) into
  // destination and moves past its line end; a longer line comes in pieces,
  // cut between characters, its line end with the last one (a line of
  // exactly max bytes comes once). Null without a buffer or destination;
  // an empty line at the end of the text.
  virtual char* ReadLine(char* destination, int32_t max);
  // Line ends before the cursor, counted at the first ask after a seek, an
  // allocation or a load, and kept up by writes; reads and skips leave it as
  // it was (15 without a buffer).
  virtual int32_t GetLineCount();
  // Bytes since the last LF before the cursor (15 without a buffer).
  virtual int32_t GetColumn();

  // Bring GFile::Write back into view next to the text write.
  using GFileMem::Write;

 private:
  GFileError Put(const char* bytes, uint32_t n);

  int32_t lineCount_ = -1;
};
