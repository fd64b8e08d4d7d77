/*
 * Judges whether a source's bytes are UTF-8 or CP932 and notes the line numbers a warning would
 * need. Check skips a byte order mark, lets ScanUtf8 test the whole text, and turns to CheckCp932
 * when that leaves the matter open. Afterwards either utf8Line_ holds the first UTF-8 line or
 * badLines_ the lines with invalid CP932, not both.
 */
#include "scenario/MOSourceEncoding.h"

#include "platform/Cp932Map.h"
#include "platform/SjisText.h"

namespace {

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character at p[i] (its lead byte at least 0x80), or
// 0 when it is none: overlong forms, surrogates and values past U+10FFFF.
uint32_t Utf8Length(const uint8_t* p, uint32_t i, uint32_t n) {
  const uint8_t c = p[i];
  uint32_t length = 0;
  // Bounds of the second byte, narrowed for four lead bytes: after 0xE0 a value below 0xA0 would
  // be overlong, after 0xED one above 0x9F a surrogate.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so a character cut off by the end of the text is not read past it.
  if (n - i < length || p[i + 1] < low || p[i + 1] > high) return 0;
  for (uint32_t k = 2; k < length; ++k)
    if (!IsContinuation(p[i + k])) return 0;
  return length;
}

}  // namespace

void MOSourceEncoding::Check(const uint8_t* p, uint32_t n) {
  start_ = 0;
  utf8Line_ = 0;
  badLines_.clear();
  if (!p) return;
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) start_ = 3;
  const Utf8Scan utf8 = ScanUtf8(p + start_, n - start_);
  if (utf8.firstLine > 0 && (utf8.longSequence || start_ > 0)) {
    utf8Line_ = utf8.firstLine;
    return;
  }
  // Two-byte sequences alone are also half-width kana pairs: CP932 wins
  // unless the bytes are no CP932.
  CheckCp932(p + start_, n - start_);
  // For example, 0xC3 0xA9 is one UTF-8 letter but also two valid kana, so it alone does not count
  // as UTF-8.
  if (utf8.firstLine > 0 && !badLines_.empty()) {
    badLines_.clear();
    utf8Line_ = utf8.firstLine;
  }
}

MOSourceEncoding::Utf8Scan MOSourceEncoding::ScanUtf8(const uint8_t* p, uint32_t n) {
  Utf8Scan scan;
  int32_t line = 1;
  for (uint32_t i = 0; i < n;) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      // CR LF counts once, at the LF; a lone CR also ends a line.
      if (c == '\n' || (c == '\r' && (i + 1 >= n || p[i + 1] != '\n'))) ++line;
      ++i;
      continue;
    }
    const uint32_t length = Utf8Length(p, i, n);
    // One invalid byte discards the lines found so far.
    if (length == 0) return {};  // not UTF-8
    if (scan.firstLine == 0) scan.firstLine = line;
    if (length >= 3) scan.longSequence = true;
    i += length;
  }
  return scan;
}

void MOSourceEncoding::CheckCp932(const uint8_t* p, uint32_t n) {
  int32_t line = 1;
  bool bad = false;
  auto endLine = [&]() {
    if (bad) badLines_.push_back(line);
    bad = false;
    ++line;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      if (c == '\n' || (c == '\r' && (i + 1 >= n || p[i + 1] != '\n'))) endLine();
      continue;
    }
    // A lead byte before a line break is judged alone, so the break is still counted.
    if (plat::IsSjisLead(c) && i + 1 < n && p[i + 1] != '\n' && p[i + 1] != '\r') {
      if (plat::Cp932CodeToUnicode(static_cast<unsigned>(c) << 8 | p[i + 1]) == 0) bad = true;
      ++i;
      continue;
    }
    if (plat::Cp932CodeToUnicode(c) == 0) bad = true;
  }
  // The last line may have no line break to report it.
  if (bad) badLines_.push_back(line);
}
