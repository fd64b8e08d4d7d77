// What the bytes of a compiler source say of their encoding. The sources are
// Shift-JIS (CP932); a UTF-8 byte-order mark at the start, a source that reads
// as UTF-8 text and lines that hold no Shift-JIS text are told to the author.
// Valid UTF-8 is taken for UTF-8 when it holds a character of three bytes or
// more (as Japanese in UTF-8 does), follows a byte-order mark, or is no CP932;
// two-byte characters alone read as half-width kana pairs as well, and CP932
// wins.
#pragma once

#include <cstdint>
#include <vector>

class MOSourceEncoding {
 public:
  // Checks n bytes; lines end with LF, CR LF or a CR alone.
  void Check(const uint8_t* p, uint32_t n);

  // Bytes the compilers skip at the start: 3 for a UTF-8 byte-order mark, else 0.
  uint32_t Start() const { return start_; }
  // The bytes after the mark are taken for UTF-8 text beyond ASCII: the
  // 1-based line of its first such byte; else 0.
  int32_t Utf8Line() const { return utf8Line_; }
  // When the source is not UTF-8 text: the 1-based lines holding a byte or
  // pair that is no CP932 character, in order.
  const std::vector<int32_t>& BadLines() const { return badLines_; }

 private:
  struct Utf8Scan {
    int32_t firstLine = 0;      // of the first byte beyond ASCII; 0 for none or not UTF-8
    bool longSequence = false;  // a character of three bytes or four
  };
  static Utf8Scan ScanUtf8(const uint8_t* p, uint32_t n);
  void CheckCp932(const uint8_t* p, uint32_t n);

  uint32_t start_ = 0;
  int32_t utf8Line_ = 0;
  std::vector<int32_t> badLines_;
};
