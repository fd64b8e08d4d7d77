// The text markup: any string parsed into codes and glyphs, ruby included,
// then the slot released as the message window does.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/MOFontControl.h"
#include "graphics/MOTextCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<uint16_t> codes(kMaxTextCodes + 1);
  std::vector<char> glyphs(MOFontControl::kMaxGlyphBytes + 1);
  g_fontControl.ParseText(text.c_str(), codes.data(), glyphs.data(), data[0] % 40);
  g_fontControl.ParseText(text.c_str(), codes.data(), glyphs.data(), 32);
  g_fontControl.ReleaseTextSlot(0);
  return 0;
}
