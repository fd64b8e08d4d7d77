/*
 * Turns compiler source held in the inherited buffer into tokens, and tokens into numbers. The
 * number readers fetch a token into the caller's buffer with GetToken, keep its code in status_,
 * and parse the text only when that code is 0. The scanning methods all work on the shared cursor_
 * and line_, so every path that passes a line feed has to count it. Text left open at the end of
 * the source is recorded in unclosed_ and not returned as an error.
 */
#include "framework/GFileAnalyzeCpp.h"

#include <algorithm>

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops at the first byte that is no hex digit, so a terminating NUL ends it even with a huge
// maxDigits. Beyond eight digits the oldest are shifted out: "123456789" gives 0x23456789.
uint32_t ParseHex(const uint8_t* p, int maxDigits) {
  uint32_t v = 0;
  for (int i = 0; i < maxDigits; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0) break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

// One bit of a picture: 1, 0, or -1 for a byte that ends it. After "0b" the
// digits 1 and 0 count as well.
int PictureBit(uint8_t c, bool digits) {
  switch (c) {
    case '*': case 'o': case 'O': return 1;
    case '-': case 'x': case 'X': return 0;
    case '1': return digits ? 1 : -1;
    case '0': return digits ? 0 : -1;
    default: return -1;
  }
}

// Each mark shifts the earlier ones left: "*-*" goes 1, 2, 5. No valid mark at all gives 0.
uint32_t ParsePicture(const uint8_t* p, bool digits) {
  uint32_t v = 0;
  for (; *p; ++p) {
    int b = PictureBit(*p, digits);
    if (b < 0) break;
    v = (v << 1) | static_cast<uint32_t>(b);
  }
  return v;
}

uint32_t ParseDecimal(const uint8_t* p) {
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return v;
}

// GetInt's forms; `bits` gives GetBits' variant.
uint32_t ParseNumber(const char* text, bool bits) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // The prefixes are tested first because the decimal parser would stop at the letter and return
  // 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return ParseHex(p + 2, INT32_MAX);
  if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) return ParsePicture(p + 2, true);
  switch (p[0]) {
    // The first byte is itself a bit, so p does not advance: "oxo" gives 5.
    case 'o': case 'x': case 'O': case 'X': return ParsePicture(p, false);
    // A leading '-' is ambiguous: "-*" is the picture 01 for GetBits, while "-12" is a negative
    // number for GetInt.
    case '*': case '-':
      if (bits) return ParsePicture(p, false);
      break;
  }
  // Negation is done in unsigned arithmetic, so it wraps without overflow; "-1" becomes
  // 0xFFFFFFFF, which GetInt casts back to -1.
  if (!bits && p[0] == '-') return 0u - ParseDecimal(p + 1);
  return ParseDecimal(p);
}

}  // namespace

GFileAnalyzeCpp::GFileAnalyzeCpp() = default;
GFileAnalyzeCpp::~GFileAnalyzeCpp() = default;

GFileError GFileAnalyzeCpp::Load(const char* path) {
  // The mark holds an offset into the previous source, so it is cleared before the new one is
  // loaded.
  unclosed_ = Unclosed();
  return GFileAnalyze::Load(path);
}

void GFileAnalyzeCpp::SkipComments() {
  const uint8_t* p = buffer_.get();
  while (cursor_ + 1 < size_ && p[cursor_] == '/') {
    if (p[cursor_ + 1] == '/')
      SkipLineComment();
    else if (p[cursor_ + 1] == '*')
      SkipBlockComment();
    else
      break;
  }
}

void GFileAnalyzeCpp::SkipLineComment() {
  const uint8_t* p = buffer_.get();
  uint32_t c = cursor_ + 2;
  while (c < size_ && p[c] != '\n' && p[c] != 0) ++c;
  // This line feed is consumed here and not seen by SkipSeparators, so it must be counted here. A
  // NUL is left under the cursor.
  if (c < size_ && p[c] == '\n') {
    ++line_;
    ++c;
  }
  cursor_ = std::min(c, size_);
}

void GFileAnalyzeCpp::SkipBlockComment() {
  const uint8_t* p = buffer_.get();
  // Saved before the scan because line_ advances through the comment's body.
  const Unclosed opening{'*', cursor_, line_};
  uint32_t c = cursor_ + 2;
  while (c < size_ && p[c] != 0) {
    if (p[c] == '*' && c + 1 < size_ && p[c + 1] == '/') {
      cursor_ = c + 2;
      return;
    }
    if (p[c] == '\n') ++line_;
    ++c;
  }
  unclosed_ = opening;
  cursor_ = std::min(c, size_);
}

void GFileAnalyzeCpp::SkipSeparators() {
  const uint8_t* p = buffer_.get();
  const uint32_t n = size_;
  uint32_t c = cursor_;
  int32_t line = line_;
  for (;;) {
    while (c < n && IsSeparator(p[c])) line += p[c++] == '\n';
    if (c + 1 < n && p[c] == '/' && (p[c + 1] == '/' || p[c + 1] == '*')) {
      // SkipComments works on the members, so the local copies are stored before the call and
      // fetched again after it.
      cursor_ = c;
      line_ = line;
      SkipComments();
      c = cursor_;
      line = line_;
      continue;
    }
    break;
  }
  cursor_ = c;
  line_ = line;
}

void GFileAnalyzeCpp::ReadUntilSeparator(char* destination, int32_t capacity) {
  const uint8_t* p = buffer_.get();
  const uint32_t n = size_;
  const uint32_t start = cursor_;
  if (start < n && p[start] == '"') {
    ReadQuoted(destination, capacity);
    return;
  }
  uint32_t c = start;
  for (;;) {
    while (c < n && !IsSeparator(p[c]) && p[c] != '"' && p[c] != '/') ++c;
    // A slash that begins no comment is an ordinary byte.
    if (c < n && p[c] == '/' && !(c + 1 < n && (p[c + 1] == '/' || p[c + 1] == '*'))) {
      // "a/b" therefore stays one token, while "a//b" ends after the a.
      ++c;
      continue;
    }
    break;
  }
  CountLineFeeds(p + start, c - start);
  TokenWriter out(destination, capacity);
  out.Append(p + start, c - start);
  out.Finish();
  cursor_ = c;
}

void GFileAnalyzeCpp::ReadQuoted(char* destination, int32_t capacity) {
  TokenWriter out(destination, capacity);
  const uint8_t* p = buffer_.get();
  const Unclosed opening{'"', cursor_, line_};
  uint32_t start = cursor_ + 1;
  uint32_t c = start;
  while (c < size_ && p[c] != '"' && p[c] != 0) {
    if (p[c] == '\n') ++line_;
    ++c;
  }
  out.Append(p + start, c - start);
  out.Finish();
  // Only a real closing quote is stepped over; a NUL stays under the cursor.
  if (c < size_ && p[c] == '"')
    ++c;
  else
    unclosed_ = opening;
  cursor_ = c;
}

int32_t GFileAnalyzeCpp::GetInt(char* buffer, int32_t capacity) {
  status_ = GetToken(buffer, capacity);
  if (status_) return 0;
  return static_cast<int32_t>(ParseNumber(buffer, false));
}

uint32_t GFileAnalyzeCpp::GetBits(char* buffer, int32_t capacity) {
  status_ = GetToken(buffer, capacity);
  if (status_) return 0;
  return ParseNumber(buffer, true);
}

uint32_t GFileAnalyzeCpp::GetHex(char* buffer, int32_t capacity) {
  status_ = GetToken(buffer, capacity);
  if (status_) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(buffer);
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  return ParseHex(p, INT32_MAX);
}

double GFileAnalyzeCpp::GetFloat(char* buffer, int32_t capacity) {
  status_ = GetToken(buffer, capacity);
  if (status_) return 0.0;
  const auto* p = reinterpret_cast<const uint8_t*>(buffer);
  bool negative = *p == '-';
  if (negative) ++p;
  // Digits gather in one whole number while scale counts the places after the point: "-1.25" gives
  // 125 / 100, negated at the end. A second point stops the parse.
  double mantissa = 0.0;
  double scale = 1.0;
  bool point = false;
  for (; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      mantissa = mantissa * 10.0 + (*p - '0');
      if (point) scale *= 10.0;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  double v = mantissa / scale;
  return negative ? -v : v;
}

uint32_t GFileAnalyzeCpp::GetHex8(char* buffer, int32_t capacity) {
  status_ = GetToken(buffer, capacity);
  if (status_) return 0;
  // The cap keeps the first eight digits, so "123456789" gives 0x12345678. With no prefix skipped,
  // "0x10" stops at the x and gives 0.
  return ParseHex(reinterpret_cast<const uint8_t*>(buffer), 8);
}
