// The Shift-JIS helpers: character walking, case-insensitive comparison,
// slashes and the CP932 and UTF-8 conversions both ways.
#include <cstdint>
#include <string>

#include "platform/Cp932Map.h"
#include "platform/FileSystem.h"
#include "platform/SjisText.h"

// Feeds the same bytes to each text helper, whole or cut into halves, and checks no result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string s(reinterpret_cast<const char*>(data), size);
  const size_t half = size / 2;
  const std::string a = s.substr(0, half), b = s.substr(half);
  plat::StrCmpI(a.c_str(), b.c_str());
  plat::StrLen(s.c_str());
  // The loop ends only because the step is at least 1 for every index below size.
  for (size_t i = 0; i < size; i += plat::SjisCharLen(s.data(), i, size)) {
  }
  plat::SjisSlashes(s.c_str());
  bool ok = false;
  const std::string utf8 = plat::Cp932ToUtf8(s, &ok);
  plat::Utf8ToCp932(utf8, &ok);
  plat::Utf8ToCp932(s, &ok);
  // Lead byte first: 0x82 then 0xA0 gives 0x82A0.
  if (size >= 2) plat::Cp932CodeToUnicode(unsigned(data[0]) << 8 | data[1]);
  return 0;
}
