/*
 * C string helpers that accept null, and conversion between CP932 and UTF-8. Pure ASCII text is
 * returned as it is; other text goes through iconv in Convert, which carries on past bad input and
 * reports it through `ok`.
 */
#include "platform/SjisText.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace plat {

int StrLen(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

char* StrCopy(char* dst, const char* src) {
  if (!dst || !src) return dst;
  // memmove, so that the two strings may overlap; the 1 takes the NUL along.
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}

char* StrCat(char* dst, const char* src) {
  if (!dst || !src) return dst;
  size_t n = std::strlen(dst);
  std::memmove(dst + n, src, std::strlen(src) + 1);
  return dst;
}

namespace {

// Next character of a NUL-terminated Shift-JIS string as one comparable value.
unsigned NextUnit(const unsigned char*& p) {
  unsigned c = *p;
  if (c == 0) return 0;
  ++p;
  // Both bytes form one value, so a trail byte that looks like a capital is not folded: 0x83 0x41
  // stays 0x8341. A lead byte right before the NUL counts alone, which keeps p from passing the
  // end.
  if (IsSjisLead(static_cast<unsigned char>(c)) && *p != 0) {
    unsigned t = *p++;
    return (c << 8) | t;
  }
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return c;
}

}  // namespace

int StrCmpI(const char* a, const char* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  auto pa = reinterpret_cast<const unsigned char*>(a);
  auto pb = reinterpret_cast<const unsigned char*>(b);
  for (;;) {
    unsigned ua = NextUnit(pa);
    unsigned ub = NextUnit(pb);
    if (ua != ub) return ua < ub ? -1 : 1;
    if (ua == 0) return 0;
  }
}

namespace {

std::string Convert(const char* to, const char* from, std::string_view in, bool* ok) {
  if (ok) *ok = true;
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  // Without a converter the input comes back unchanged, with `ok` false.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (ok) *ok = false;
    return std::string(in);
  }
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    // Growing may move the buffer, so dst is rebuilt from its offset.
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: replace one byte and go on.
    if (ok) *ok = false;
    if (dstLeft == 0) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    // One byte at a time: a UTF-8 character cut to its first two bytes, 0xE3 0x81, becomes two
    // question marks.
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* ok) {
  if (IsAscii(cp932)) {
    if (ok) *ok = true;
    return std::string(cp932);
  }
  return Convert("UTF-8", "CP932", cp932, ok);
}

std::string Utf8ToCp932(std::string_view utf8, bool* ok) {
  if (IsAscii(utf8)) {
    if (ok) *ok = true;
    return std::string(utf8);
  }
  return Convert("CP932", "UTF-8", utf8, ok);
}

}  // namespace plat
