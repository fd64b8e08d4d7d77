// The source tokenizer of the compilers: GFileAnalyze with // and /* */
// comments (which vanish between tokens and end a token), double-quoted
// tokens that may hold separators and run over lines, and readers that turn
// the next token into a number.
#pragma once

#include <cstdint>

#include "framework/GFileAnalyze.h"

class GFileAnalyzeCpp : public GFileAnalyze {
 public:
  GFileAnalyzeCpp();
  ~GFileAnalyzeCpp() override;

  // Also forgets the unclosed mark below.
  GFileError Load(const char* path) override;

  // Separators and the comments between them.
  void SkipSeparators() override;
  // A token ends at a separator, a double quote or a comment, none of them
  // read; one that starts with a double quote is read as a quoted token.
  void ReadUntilSeparator(char* destination, int32_t capacity) override;

  // Each reads the next token into buffer (GetToken) and parses it; 0 when no
  // token could be read, the fetch's code kept as the status. Arithmetic is
  // 32-bit and wraps.
  // "0x" hex, "0b" bit picture (1 * o O one, 0 - x X zero), a bit picture
  // from an o, x, O or X first byte (* o O one, - x X zero), else decimal with
  // an optional leading '-'.
  virtual int32_t GetInt(char* buffer, int32_t capacity);
  // As GetInt, but a bit picture may also begin with * or -, and no sign.
  virtual uint32_t GetBits(char* buffer, int32_t capacity);
  // Hex digits after an optional "0x".
  virtual uint32_t GetHex(char* buffer, int32_t capacity);
  // An optional '-', digits with at most one '.'.
  virtual double GetFloat(char* buffer, int32_t capacity);
  // At most 8 hex digits, no prefix.
  virtual uint32_t GetHex8(char* buffer, int32_t capacity);

  // The fetch code of the last number read.
  GFileError GetStatus() const { return status_; }

  // The last block comment or quoted token met that ran to the end of the
  // source (or a NUL) without its closing mark: '*' or '"', the offset of its
  // opening and the line counter there; kind 0 when none was met.
  struct Unclosed {
    char kind = 0;
    uint32_t at = 0;
    int32_t line = 0;
  };
  const Unclosed& GetUnclosed() const { return unclosed_; }

 protected:
  // Removes the comments at the cursor.
  void SkipComments();
  // From "//" to just past the next LF (or to a NUL or the end).
  void SkipLineComment();
  // From "/*" to just past the next "*/" (or to a NUL or the end).
  void SkipBlockComment();
  // The quoted token at the cursor through its closing quote (or to a NUL or
  // the end); what does not fit the capacity is passed over.
  void ReadQuoted(char* destination, int32_t capacity);

 private:
  GFileError status_ = kFileOk;
  Unclosed unclosed_;
};
