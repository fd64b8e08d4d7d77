// The glyph rasteriser of the texture cache: text layout into the rows of a
// text texture, and the glyph pixels.
#include <algorithm>
#include <string_view>

#include "graphics/MOTextureControl.h"
#include "platform/FontLibrary.h"
#include "platform/SjisText.h"

using namespace plat::gfx;

namespace {

constexpr unsigned kOpeningQuote = 0x8175;  // 「

// Bytes of a face name a layout asks for; a longer name is cut at a character.
constexpr size_t kMaxFaceBytes = 31;

// Characters that must not begin a line: 。、！」っ？
constexpr unsigned kNoLineStart[] = {0x8142, 0x8141, 0x8149, 0x8176, 0x82C1, 0x8148};

// The texel of each grey level: white, alpha 4g - 1 (level 0 transparent white).
struct LevelTexels {
  uint32_t texel[plat::kGlyphMaxLevel + 1];
  constexpr LevelTexels() : texel() {
    texel[0] = 0x00FFFFFFu;
    for (uint32_t g = 1; g <= plat::kGlyphMaxLevel; ++g) texel[g] = ((4 * g - 1) & 0xFFu) << 24 | 0x00FFFFFFu;
  }
};
constexpr LevelTexels kLevelTexels;

bool IsNoLineStart(unsigned code) {
  return std::find(std::begin(kNoLineStart), std::end(kNoLineStart), code) != std::end(kNoLineStart);
}

// Bytes of the character at p: a lead byte with a trail byte makes two.
int CharBytes(const unsigned char* p) { return plat::IsSjisLead(p[0]) && p[1] != 0 ? 2 : 1; }

// Length of the longest start of `name` within `room` bytes that ends on a
// character boundary.
size_t FitName(const char* name, size_t room) {
  size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  while (p[n] != 0) {
    const size_t len = static_cast<size_t>(CharBytes(p + n));
    if (n + len > room) break;
    n += len;
  }
  return n;
}

}  // namespace

int MOTextureControl::CountGlyphs(const char* glyphs) {
  if (!glyphs) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(glyphs);
  int n = 0;
  while (*p && n < MOGlyphInfo::kMaxGlyphs) {
    p += CharBytes(p);
    ++n;
  }
  return n;
}

const plat::Font* MOTextureControl::SetUpFont(int32_t fontWidth, int32_t fontHeight, const char* faceName) {
  const char* face = faceName ? faceName : plat::kDefaultFaceName;
  return plat::DefaultFontLibrary().OpenFont(std::string_view(face, FitName(face, kMaxFaceBytes)), fontHeight,
                                             fontWidth);
}

int32_t MOTextureControl::GetGlyphAdvance(const plat::Font& font, unsigned code) {
  return glyphCache_.Get(font, code).metrics.cellIncX;
}

bool MOTextureControl::RenderText(Device*, const char* glyphs, MOTextureHandle texture, MOGlyphInfo* infos,
                                  int32_t fontWidth, int32_t fontHeight, const char* faceName) {
  const plat::Font* font = SetUpFont(fontWidth, fontHeight, faceName);
  if (font && fontHeight == 32) quoteWidth_ = GetGlyphAdvance(*font, kOpeningQuote);

  Texture* t = GetTexture(texture);
  LockedRect locked;
  if (!t || t->Lock(&locked, kLockNoSysLock) != Result::Ok) {
    LayOutGlyphs(glyphs, infos, font, fontHeight, nullptr, 0, 0, 0);
    return false;
  }
  LayOutGlyphs(glyphs, infos, font, fontHeight, static_cast<uint32_t*>(locked.bits), locked.pitch / 4,
               static_cast<int32_t>(t->Width()), static_cast<int32_t>(t->Height()));
  t->Unlock();
  return true;
}

void MOTextureControl::MeasureText(Device*, const char* glyphs, const void*, MOGlyphInfo* infos, int32_t fontWidth,
                                   int32_t fontHeight, const char* faceName) {
  const plat::Font* font = SetUpFont(fontWidth, fontHeight, faceName);
  if (font) quoteWidth_ = GetGlyphAdvance(*font, kOpeningQuote);
  LayOutGlyphs(glyphs, infos, font, fontHeight, nullptr, 0, 0, 0);
}

void MOTextureControl::LayOutGlyphs(const char* glyphs, MOGlyphInfo* infos, const plat::Font* font,
                                    int32_t lineHeight, uint32_t* pixels, int32_t pitch, int32_t textureWidth,
                                    int32_t textureHeight) {
  if (!glyphs || !infos) return;
  const int32_t ascent = font ? font->metrics().ascent : 0;
  const auto* p = reinterpret_cast<const unsigned char*>(glyphs);
  int32_t x = 0, y = 0;
  for (int n = 0; *p && n < MOGlyphInfo::kMaxGlyphs; ++n) {
    const int bytes = CharBytes(p);
    const unsigned code = bytes == 2 ? SjisToCode(p) : p[0];
    p += bytes;

    plat::GlyphMetrics m;
    const uint8_t* bits = nullptr;
    int32_t advance = 0;
    if (font) {
      const MOGlyphCache::Glyph& g = glyphCache_.Get(*font, code);
      advance = std::max(g.metrics.cellIncX, 0);
      if (!g.bits.empty()) {  // a blank glyph has no box
        m = g.metrics;
        bits = g.bits.data();
      }
    }
    if (x + advance > kTextTextureSize) {
      x = 0;
      y += lineHeight;
    }

    if (pixels && bits && m.blackBoxWidth > 0 && m.blackBoxHeight > 0) {
      // Rows of the box within the line and the texture; columns within the texture.
      const int32_t top = y + ascent - m.originY;
      const int32_t rowFirst = std::max({top, y, 0});
      const int32_t rowEnd = std::min({top + m.blackBoxHeight, y + lineHeight, textureHeight});
      const int32_t columns = std::min(m.blackBoxWidth, textureWidth - x);
      const size_t sourcePitch = plat::GlyphPitch(m.blackBoxWidth);
      for (int32_t row = rowFirst; row < rowEnd; ++row) {
        const uint8_t* src = bits + static_cast<size_t>(row - top) * sourcePitch;
        uint32_t* dst = pixels + static_cast<size_t>(row) * pitch + x;
        for (int32_t c = 0; c < columns; ++c)
          dst[c] = kLevelTexels.texel[std::min<uint32_t>(src[c], plat::kGlyphMaxLevel)];
      }
    }

    MOGlyphInfo& info = infos[n];
    info.x = x;
    info.y = y;
    info.originX = m.originX;
    // The cell holds the box stored without its bearing: its width is the
    // advance less the bearing, unless the box would not fit in that.
    if (advance < m.blackBoxWidth) advance = m.blackBoxWidth;
    const int32_t cell = advance - m.originX;
    x += cell >= m.blackBoxWidth ? cell : advance;
    info.width = x - info.x;
    info.height = lineHeight;
    info.widthFactor = bytes == 2 ? 1.0f : 0.5f;
    info.noLineStart = bytes == 2 && IsNoLineStart(code) ? 1 : 0;
  }
}
