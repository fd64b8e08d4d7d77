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

#include "graphics/MOTextureHandle.h"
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
  // Whether Load can read the picture.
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

  Slot slots_[kSlotCount];
  int nextSlot_ = 0;
  inline static uint64_t serial_ = 0;  // serial of the last creation, never reused
  std::vector<std::string> warned_;
};

extern MOTextureControl g_textureControl;
