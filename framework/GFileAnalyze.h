// Splits a memory image into tokens at separator bytes and counts lines (LF
// bytes passed). The NUL byte is always a separator as well. Tokens are
// copied into the caller's buffer within its capacity, whole characters only;
// the rest of a longer token is passed over, so the next token is read whole.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/GFileMem.h"
#include "platform/SjisText.h"

class GFileAnalyze : public GFileMem {
 public:
  GFileAnalyze();
  ~GFileAnalyze() override;

  // Moves the cursor over separator bytes.
  virtual void SkipSeparators();
  // Reads a token of at most max bytes into destination (max + 1 bytes).
  virtual void ReadUntilSeparatorN(char* destination, int32_t max);
  // Reads the token at the cursor up to a separator, which stays unread.
  virtual void ReadUntilSeparator(char* destination, int32_t capacity);
  // Loads the whole file; line 0, cursor 0.
  virtual GFileError Load(const char* path);
  virtual GFileError SetSeparators(const char* text);
  // CR, LF, TAB, space and comma.
  virtual GFileError SetDefaultSeparators();
  // GetToken into a destination of max + 1 bytes.
  virtual GFileError GetTokenN(char* destination, int32_t max);
  // The next token: 3 for a null destination, 1 for a capacity below 1, 5
  // without an image, 16 at the end of the image or on a NUL byte (the
  // destination then untouched), else 0.
  virtual GFileError GetToken(char* destination, int32_t capacity);
  virtual int32_t GetLine() const;
  virtual void SetLine(int32_t n);

 protected:
  // A token's bytes into a destination of limited capacity: whole characters
  // while they fit, nothing more once one does not.
  class TokenWriter {
   public:
    TokenWriter(char* destination, int32_t capacity)
        : out_(destination), room_(capacity > 0 ? static_cast<uint32_t>(capacity) - 1 : 0) {}
    // A run of token bytes that starts on a character boundary.
    void Append(const uint8_t* bytes, uint32_t n) {
      if (full_ || n == 0 || !out_) return;
      if (n <= room_ - used_) {
        std::memcpy(out_ + used_, bytes, n);
        used_ += n;
        return;
      }
      uint32_t fit = 0;
      while (fit < n) {
        uint32_t len = plat::IsSjisLead(bytes[fit]) && fit + 1 < n ? 2 : 1;
        if (fit + len > room_ - used_) break;
        fit += len;
      }
      std::memcpy(out_ + used_, bytes, fit);
      used_ += fit;
      full_ = true;
    }
    void Finish() {
      if (out_) out_[used_] = '\0';
    }

   private:
    char* out_;
    uint32_t room_;
    uint32_t used_ = 0;
    bool full_ = false;
  };

  bool IsSeparator(uint8_t b) const { return isSeparator_[b]; }
  // Adds the LF bytes of a run that was read as token text.
  void CountLineFeeds(const uint8_t* bytes, uint32_t n);

  int32_t line_ = 0;

 private:
  bool isSeparator_[256] = {};
};
