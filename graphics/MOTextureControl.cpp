/*
 * Reads pictures from disk into a fixed table of textures and shares each one among its callers by
 * counting references. Load first looks for a filled slot that matches, and only on a miss reads
 * the picture, claims a slot and passes both to Fill; blank surfaces take the same claim and fill
 * path. Each handle carries the serial Fill gave the slot, and Find checks it before a lookup or
 * release touches the slot. Empty undoes Fill when the count runs out or ReleaseAll sweeps the
 * table, which makes the slot claimable again.
 */
#include "graphics/MOTextureControl.h"

#include <string>

#include "framework/GFileMem.h"
#include "framework/GSecretFile.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/MessageBox.h"
#include "platform/PictureFile.h"
#include "platform/SjisText.h"

using namespace plat::gfx;


namespace {

// Shared by all blank surfaces, so the slot's blank flag, not this name, keeps them out of name
// lookups; a picture file of the same name can still load.
constexpr const char* kBlankName = "FONT_TEX";

// "画像ファイル「" name "」は存在しません。" CR LF CR LF
// "正常にインストールされていない可能性などがあるので、連絡をおねがいします。"
constexpr const char* kMissingBefore = "\x89\xE6\x91\x9C\x83\x74\x83\x40\x83\x43\x83\x8B\x81\x75";
constexpr const char* kMissingAfter =
    "\x81\x76\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42"
    "\r\n\r\n"
    "\x90\xB3\x8F\xED\x82\xC9\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x82\xB3\x82\xEA\x82\xC4\x82\xA2"
    "\x82\xC8\x82\xA2\x89\xC2\x94\x5C\x90\xAB\x82\xC8\x82\xC7\x82\xAA\x82\xA0\x82\xE9\x82\xCC\x82\xC5\x81\x41"
    "\x98\x41\x97\x8D\x82\xF0\x82\xA8\x82\xCB\x82\xAA\x82\xA2\x82\xB5\x82\xDC\x82\xB7\x81\x42";
// "すべてに空きはない"
constexpr const char* kNoFreeSlot = "\x82\xB7\x82\xD7\x82\xC4\x82\xC9\x8B\xF3\x82\xAB\x82\xCD\x82\xC8\x82\xA2";
constexpr const char* kLocOver = "LOC_OVER";
constexpr const char* kSystemCaption = "SYSTEM";

// The picture whose path without extension is `base`: the ".gax" container
// when it reads, restores and decodes; otherwise the ".png" file. A container
// that fails to restore or decode counts as missing. With `headerOnly` only
// the headers are read (the container's and the picture's), no pixel decoded.
bool ReadPicture(const std::string& base, Picture* out, bool headerOnly = false) {
  GFileMem packed;
  if (packed.LoadFromFile((base + ".gax").c_str(), 0) == kFileOk) {
    GFileMem plain;
    GSecretFile secret;
    if (secret.DecodeMem(&packed, &plain) == kFileOk && plain.GetBuffer()) {
      const Result r = headerOnly ? ProbePicture(plain.GetBuffer(), plain.GetSize(), out)
                                  : DecodePicture(plain.GetBuffer(), plain.GetSize(), out);
      if (r == Result::Ok) return true;
    }
  }
  const std::string png = base + ".png";
  return (headerOnly ? ProbePictureFile(png.c_str(), out) : ReadPictureFile(png.c_str(), out)) == Result::Ok;
}

bool ProbePictureAt(const std::string& base) {
  Picture picture;
  return ReadPicture(base, &picture, true);
}

std::string PictureBase(const char* name) {
  std::string base = MOGraphicsHost::Get().GetBasePath();
  base += "cg\\";
  if (name) base += name;
  return base;
}

}  // namespace

MOTextureControl::MOTextureControl() = default;

MOTextureControl::~MOTextureControl() { ReleaseAll(); }

MOTextureHandle MOTextureControl::Load(Device*, const char* name, int32_t key, uint8_t warn) {
  const bool named = name && *name;
  if (key == 0 && !named) return {};
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& s = slots_[i];
    if (!s.texture) continue;
    // With a key the name is not compared, so one picture loaded under two keys takes two slots.
    // Without one, a picture that was loaded under a key is still found by its name.
    const bool hit = key != 0 ? s.key == key : (s.hasName && !s.blank && plat::StrCmpI(s.name.c_str(), name) == 0);
    if (hit) {
      ++s.count;
      return MOTextureHandle::Make(s.serial, i);
    }
  }
  Picture picture;
  Texture* texture = nullptr;
  if (ReadPicture(PictureBase(name), &picture)) CreateTextureFromPicture(std::move(picture), &texture);
  if (!texture) {
    if (warn == 1) Warn(named ? name : "");
    return {};
  }
  const int slot = ClaimSlot();
  if (slot < 0) {
    // A slot would have owned this reference; with none free it must be dropped here or the
    // texture leaks.
    texture->Release();
    return {};
  }
  return Fill(slot, texture, named ? name : nullptr, key, false);
}

void MOTextureControl::Release(MOTextureHandle texture) {
  const int i = Find(texture);
  if (i < 0) return;
  if (--slots_[i].count <= 0) Empty(i);
}

MOTextureHandle MOTextureControl::CreateBlankTexture(Device*, uint32_t width, uint32_t height) {
  const int slot = ClaimSlot();
  if (slot < 0) {
    plat::ShowMessageBox(kLocOver, kSystemCaption, plat::kBoxOk);
    return {};
  }
  Texture* texture = nullptr;
  if (Texture::Create(width, height, Format::A8R8G8B8, &texture) != Result::Ok || !texture) return {};
  // A claimed slot has key 0, so a keyed Load can never hit a blank surface.
  return Fill(slot, texture, kBlankName, slots_[slot].key, true);
}

bool MOTextureControl::ImageExists(const char* name) {
  if (!name || !*name) return false;
  for (const Slot& s : slots_)
    if (s.texture && s.hasName && !s.blank && plat::StrCmpI(s.name.c_str(), name) == 0) return true;
  return ProbePictureAt(PictureBase(name));
}

void MOTextureControl::ReleaseAll() {
  for (int i = 0; i < kSlotCount; ++i)
    if (slots_[i].texture) Empty(i);
}

Texture* MOTextureControl::GetTexture(MOTextureHandle texture) const {
  const int i = Find(texture);
  return i < 0 ? nullptr : slots_[i].texture;
}

int32_t MOTextureControl::GetRefCount(MOTextureHandle texture) const {
  const int i = Find(texture);
  return i < 0 ? 0 : slots_[i].count;
}

int32_t MOTextureControl::GetTextureCount() const {
  int32_t n = 0;
  for (const Slot& s : slots_) n += s.texture != nullptr;
  return n;
}

void MOTextureControl::ResetForTests() {
  ReleaseAll();
  for (Slot& s : slots_) s.key = 0;
  nextSlot_ = 0;
  warned_.clear();
}

int MOTextureControl::Find(MOTextureHandle texture) const {
  if (!texture) return -1;
  const int i = texture.Slot();
  // The slot field has 10 bits and can hold up to 1023, so the index is checked against the 1,000
  // slots before use. The serial then rejects a handle whose slot has been refilled.
  if (i >= kSlotCount || !slots_[i].texture || slots_[i].serial != texture.Serial()) return -1;
  return i;
}

void MOTextureControl::FindFreeSlot() {
  for (int i = 0; i < kSlotCount; ++i)
    if (IsFree(i)) {
      nextSlot_ = i;
      return;
    }
  // Reached when the creation just made took the last slot; that creation still succeeds, and
  // nextSlot_ stays on the full slot, which is why ClaimSlot tests it again.
  plat::ShowMessageBox(kNoFreeSlot, kSystemCaption, plat::kBoxOk);
}

int MOTextureControl::ClaimSlot() {
  // Fill leaves nextSlot_ on the lowest free slot, and Release does not move it. With slots 0 to 4
  // full and nextSlot_ 5, freeing slot 2 still sends the next creation to 5; the search after that
  // one finds 2.
  if (IsFree(nextSlot_)) return nextSlot_;
  for (int i = 0; i < kSlotCount; ++i)
    if (IsFree(i)) return nextSlot_ = i;
  return -1;
}

MOTextureHandle MOTextureControl::Fill(int slot, Texture* texture, const char* name, int32_t key, bool blank) {
  Slot& s = slots_[slot];
  s.texture = texture;
  s.count = blank ? s.count + 1 : 1;
  s.key = key;
  s.hasName = name != nullptr;
  s.name = name ? name : "";
  s.blank = blank;
  // Counting up before use makes the first serial 1, so even slot 0 yields a nonzero handle:
  // serial 1 in slot 0 is 1 << 10 = 1024.
  s.serial = ++serial_;
  FindFreeSlot();
  return MOTextureHandle::Make(s.serial, slot);
}

void MOTextureControl::Empty(int slot) {
  Slot& s = slots_[slot];
  if (s.texture) s.texture->Release();
  s.texture = nullptr;
  s.name.clear();
  s.hasName = false;
  s.blank = false;
  s.count = 0;
  s.key = 0;
}

void MOTextureControl::Warn(const char* name) {
  for (const std::string& w : warned_)
    if (plat::StrCmpI(w.c_str(), name) == 0) return;
  warned_.emplace_back(name);
  std::string text = kMissingBefore;
  text += name;
  text += kMissingAfter;
  plat::ShowMessageBox(text.c_str(), MOGraphicsHost::Get().GetTitle(), plat::kBoxIconWarning);
}
