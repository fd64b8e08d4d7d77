// The owner of every texture made from a picture file or as a blank drawing
// surface: 1,000 slots, each a texture with its name, key and reference count.
// Pictures are named without folder or extension and read from "cg" under the
// program directory: the scrambled ".gax" file first, then the ".png" file.
// Callers hold handles (MOTextureHandle); a handle whose texture has been
// given back names nothing, so releasing or drawing it again does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/MOGlyphCache.h"
#include "graphics/MOGlyphInfo.h"
#include "graphics/MOTextureHandle.h"
#include "platform/Font.h"
#include "platform/GfxDevice.h"

class MOTextureControl {
 public:
  static constexpr int kSlotCount = 1000;

  MOTextureControl();
  virtual ~MOTextureControl();
  MOTextureControl(const MOTextureControl&) = delete;
  MOTextureControl& operator=(const MOTextureControl&) = delete;

  // The texture of a picture: by key when key is not 0, else by name (letter
  // case and Shift-JIS aware). A hit counts one more reference; a miss reads
  // the picture into a free slot. A picture that cannot be read gives none
  // and, with warn 1, a warning box, once per name. The device argument is
  // not used. Every texture returned must be given back with Release.
  MOTextureHandle Load(plat::gfx::Device* device, const char* name, int32_t key, uint8_t warn);
  // Gives one reference back; the last one frees the texture and its slot.
  // No texture, or one that is gone, does nothing.
  void Release(MOTextureHandle texture);
  // A new zero-filled A8R8G8B8 texture named "FONT_TEX", never found by name.
  // None (after the box "LOC_OVER") when every slot holds a texture.
  MOTextureHandle CreateBlankTexture(plat::gfx::Device* device, uint32_t width, uint32_t height);
  // Whether Load can read the picture, judged from the file's headers
  // without decoding its pixels.
  bool ImageExists(const char* name);
  // Frees every texture at once (shutdown).
  void ReleaseAll();

  // The live texture of a handle, else null. The cache keeps the reference.
  plat::gfx::Texture* GetTexture(MOTextureHandle texture) const;
  // References held on a live texture; 0 for none.
  int32_t GetRefCount(MOTextureHandle texture) const;
  // Textures alive in the cache.
  int32_t GetTextureCount() const;

  // Tests: every texture freed, next slot 0, no name warned about. Handles
  // given out before stay dead.
  void ResetForTests();

  // --- glyph rasteriser (MOTextureControlText.cpp) ---
  // Glyph strings are Shift-JIS without markup. The layout packs one glyph
  // after the other into rows of a 512-pixel-wide texture, one font height
  // apart from row 0, and fills one MOGlyphInfo per character, at most
  // MOGlyphInfo::kMaxGlyphs (CountGlyphs). Fonts come from the process-wide
  // font library: the face name (null for "ＭＳ ゴシック") at the font height
  // as cell height and the font width as half-width advance.
  static constexpr int kTextTextureSize = 512;

  // Lays the string out and writes each glyph's box into the texture as white
  // with the coverage as alpha; every write is clipped to the glyph's line
  // and to the texture. At font height 32 it also measures the quote advance.
  // Returns false, with the layout made all the same, when the texture is
  // missing or cannot be locked. The device argument is not used.
  bool RenderText(plat::gfx::Device* device, const char* glyphs, MOTextureHandle texture, MOGlyphInfo* infos,
                  int32_t fontWidth, int32_t fontHeight, const char* faceName);
  // The same layout without pixels; always measures the quote advance. The
  // device and the third argument are not used.
  void MeasureText(plat::gfx::Device* device, const char* glyphs, const void* unused, MOGlyphInfo* infos,
                   int32_t fontWidth, int32_t fontHeight, const char* faceName);
  // Advance of "「" at the size of the last layout that measured it: the
  // indent of the lines after a speaker's name.
  int32_t GetQuoteWidth() const { return quoteWidth_; }
  // Glyphs of a glyph string that a layout fills infos for.
  static int CountGlyphs(const char* glyphs);
  // Drops the rendered glyphs kept for later layouts.
  void ClearGlyphCache() { glyphCache_.Clear(); }

 private:
  struct Slot {
    plat::gfx::Texture* texture = nullptr;
    std::string name;
    bool hasName = false;
    bool blank = false;   // a "FONT_TEX" drawing surface
    int32_t count = 0;
    int32_t key = 0;
    uint64_t serial = 0;  // of the creation that filled the slot
  };

  bool IsFree(int slot) const { return !slots_[slot].texture && slots_[slot].key == 0; }
  int Find(MOTextureHandle texture) const;
  // Moves next slot to the first free slot; a box when there is none.
  void FindFreeSlot();
  // The slot a creation writes into: next slot when free, else the first
  // free one (which becomes next slot); -1 when every slot is taken.
  int ClaimSlot();
  MOTextureHandle Fill(int slot, plat::gfx::Texture* texture, const char* name, int32_t key, bool blank);
  void Empty(int slot);
  void Warn(const char* name);

  const plat::Font* SetUpFont(int32_t fontWidth, int32_t fontHeight, const char* faceName);
  void LayOutGlyphs(const char* glyphs, MOGlyphInfo* infos, const plat::Font* font, int32_t lineHeight,
                    uint32_t* pixels, int32_t pitch, int32_t textureWidth, int32_t textureHeight);
  // The advance of a character.
  int32_t GetGlyphAdvance(const plat::Font& font, unsigned code);
  static unsigned SjisToCode(const unsigned char* p) { return static_cast<unsigned>(p[0]) * 256u + p[1]; }

  Slot slots_[kSlotCount];
  int nextSlot_ = 0;
  inline static uint64_t serial_ = 0;  // serial of the last creation, never reused
  std::vector<std::string> warned_;
  int32_t quoteWidth_ = 0;
  MOGlyphCache glyphCache_;
};

extern MOTextureControl g_textureControl;
