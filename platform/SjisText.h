// Shift-JIS (code page 932) text helpers: the byte-string routines the game
// uses in place of the Windows ANSI string calls, and conversions to UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// A Shift-JIS lead byte: 0x81..0x9F or 0xE0..0xFF.
constexpr bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || c >= 0xE0; }

// Length in bytes before the NUL; 0 for null.
int StrLen(const char* s);
// Copies src with its NUL into dst; returns dst. Null arguments do nothing.
char* StrCopy(char* dst, const char* src);
// Appends src to dst; returns dst. Null arguments do nothing.
char* StrCat(char* dst, const char* src);
// Case-insensitive compare: single-byte letters fold to lower case, double-byte
// characters compare as whole units (lead * 256 + trail). Null equals only null
// and sorts before any string. Negative, 0 or positive.
int StrCmpI(const char* a, const char* b);

// Byte length of the character starting at s[i] within a string of n bytes:
// 2 for a lead byte followed by another byte, else 1.
inline size_t SjisCharLen(const char* s, size_t i, size_t n) {
  return (i + 1 < n && IsSjisLead(static_cast<unsigned char>(s[i])) && s[i + 1] != '\0') ? 2 : 1;
}

// Length of the longest prefix of s (n bytes) of at most max bytes that ends
// on a character boundary.
inline size_t SjisPrefixLength(const char* s, size_t n, size_t max) {
  size_t i = 0;
  while (i < n) {
    const size_t len = SjisCharLen(s, i, n);
    if (i + len > max) break;
    i += len;
  }
  return i;
}

// CP932 <-> UTF-8 through iconv. On bytes that do not convert, `ok` (when
// given) becomes false and '?' stands in their place.
std::string Cp932ToUtf8(std::string_view cp932, bool* ok = nullptr);
std::string Utf8ToCp932(std::string_view utf8, bool* ok = nullptr);

}  // namespace plat
