/*
 * Turns CP932 codes into Unicode through a 65,536-entry table that iconv fills once, on the first
 * lookup. Single bytes sit at their own value and pairs at lead << 8 | trail; entries that did not
 * convert stay 0, the same answer as for a code above 0xFFFF.
 */
#include "platform/Cp932Map.h"

#include <iconv.h>

#include <array>
#include <memory>

#include "platform/SjisText.h"

namespace plat {
namespace {

// CP932 lies within the Basic Multilingual Plane, so 16 bits hold every entry.
using Table = std::array<char16_t, 0x10000>;

// One code through iconv; 0 when it does not convert to exactly one character.
char16_t ConvertOne(iconv_t cd, const unsigned char* bytes, size_t n) {
  char in[2] = {static_cast<char>(bytes[0]), n > 1 ? static_cast<char>(bytes[1]) : '\0'};
  unsigned char out[8] = {};
  char* src = in;
  size_t srcLeft = n;
  char* dst = reinterpret_cast<char*>(out);
  size_t dstLeft = sizeof out;
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // Puts the converter back in its initial state, so a failed code cannot affect the next one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // One UTF-32 character is exactly 4 bytes. The pair 82 A0 gives 42 30 00 00, read little-endian
  // as U+3042.
  if (r == static_cast<size_t>(-1) || srcLeft != 0 || sizeof out - dstLeft != 4) return 0;
  char32_t u = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : 0;
}

std::unique_ptr<Table> BuildTable() {
  auto table = std::make_unique<Table>();
  table->fill(0);
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  // Without the converter every lookup answers 0.
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (unsigned b = 1; b < 0x100; ++b) {
    if (IsSjisLead(static_cast<unsigned char>(b))) continue;
    unsigned char s[1] = {static_cast<unsigned char>(b)};
    (*table)[b] = ConvertOne(cd, s, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsSjisLead(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      unsigned char s[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      (*table)[lead << 8 | trail] = ConvertOne(cd, s, 2);
    }
  }
  iconv_close(cd);
  return table;
}

}  // namespace

char32_t Cp932CodeToUnicode(unsigned code) {
  static const std::unique_ptr<Table> table = BuildTable();
  return code <= 0xFFFF ? (*table)[code] : 0;
}

}  // namespace plat
