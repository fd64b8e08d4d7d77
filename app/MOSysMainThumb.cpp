// Save thumbnails of the stage manager: the capture of the last presented
// frame into a 1024x1024 texture, the parked copy across display-mode
// changes, and one PNG per save slot in the program's "cg" folder, written
// only after the slot itself was.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/MOSysMain.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOTextureControl.h"
#include "platform/FileSystem.h"
#include "platform/GfxDevice.h"
#include "platform/GfxTexture.h"
#include "platform/MessageBox.h"

namespace {

constexpr uint32_t kThumbSize = 1024;
constexpr uint32_t kCanvasRows = 768;
constexpr char kParkedName[] = "pSaveThumbChange";
constexpr char kSystemCaption[] = "SYSTEM";
// "元をロックすることができません"
constexpr char kSourceLockText[] =
    "\x8C\xB3\x82\xF0\x83\x8D\x83\x62\x83\x4E\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1";
// "先をロックすることができません"
constexpr char kTargetLockText[] =
    "\x90\xE6\x82\xF0\x83\x8D\x83\x62\x83\x4E\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1";

// "セーブの画像「」を書き込めませんでした。\n今回はこのあと失敗してもお知らせしません。"
constexpr char kPictureFailedText[] = "\x83\x5a\x81\x5b\x83\x75\x82\xcc\x89\xe6\x91\x9c\x81\x75";
constexpr char kPictureFailedRest[] =
    "\x81\x76\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n"
    "\x8d\xa1\x89\xf1\x82\xcd\x82\xb1\x82\xcc\x82\xa0\x82\xc6\x8e\xb8\x94\x73\x82\xb5\x82\xc4\x82\xe0"
    "\x82\xa8\x92\x6d\x82\xe7\x82\xb9\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42";

std::string CgPath(const char* basePath, const std::string& file) {
  return (basePath ? std::string(basePath) : std::string()) + "cg\\" + file;
}

// "pSaveThumbNNN.png" or the parked "pSaveThumbChange.png", in any letter case.
bool IsPictureFile(const std::string& name) {
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string folded = lower(name), stem = "psavethumb", parked = lower(kParkedName) + ".png";
  if (folded == parked) return true;
  return folded.size() == stem.size() + 7 && folded.compare(0, stem.size(), stem) == 0 &&
         folded.compare(stem.size() + 3, 4, ".png") == 0 &&
         std::all_of(folded.begin() + stem.size(), folded.begin() + stem.size() + 3,
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string SlotFile(int32_t slot) {
  char file[32];
  std::snprintf(file, sizeof file, "pSaveThumb%03d.png", slot);
  return file;
}

}  // namespace

void MOSysMain::DeleteThumbnailFile() {
  plat::RemoveFile(CgPath(GetBasePath(), std::string(kParkedName) + ".png").c_str());
}

void MOSysMain::RemoveStaleThumbnailTemporaries() {
  plat::RemoveStaleTemporaries(CgPath(GetBasePath(), "").c_str(), IsPictureFile);
}

void MOSysMain::CaptureThumbnail() {
  // A capture supersedes a picture parked by an earlier display-mode change,
  // and a new moment ends the retake of the last one saved.
  DeleteThumbnailFile();
  retakeSlot_ = -1;

  plat::gfx::Device* device = g_graSystem.GetDevice();
  if (!device) return;
  if (!thumbnail_) thumbnail_ = g_textureControl.CreateBlankTexture(device, kThumbSize, kThumbSize);
  plat::gfx::Texture* texture = g_textureControl.GetTexture(thumbnail_);
  if (!texture) return;

  plat::gfx::LockedRect source;
  if (device->LockBackBuffer(&source, plat::gfx::kLockReadOnly) != plat::gfx::Result::Ok) {
    plat::ShowMessageBox(kSourceLockText, kSystemCaption, plat::kBoxOk);
    return;
  }
  backBufferHeld_ = true;
  plat::gfx::LockedRect target;
  if (texture->Lock(&target, plat::gfx::kLockNoSysLock) != plat::gfx::Result::Ok) {
    plat::ShowMessageBox(kTargetLockText, kSystemCaption, plat::kBoxOk);
    device->UnlockBackBuffer();
    backBufferHeld_ = false;
    return;
  }

  // The canvas is centred in a wider back buffer (the side panels of the
  // wide mode stay out); rows are read by each surface's own pitch.
  const uint32_t width = device->BackBufferWidth(), height = device->BackBufferHeight();
  const uint32_t offset = width > kThumbSize ? (width - kThumbSize) / 2 : 0;
  const uint32_t columns = width - offset < kThumbSize ? width - offset : kThumbSize;
  const uint32_t rows = height < kCanvasRows ? height : kCanvasRows;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(source.bits) +
                                                             static_cast<size_t>(y) * source.pitch) + offset;
    uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target.bits) + static_cast<size_t>(y) * target.pitch);
    for (uint32_t x = 0; x < columns; ++x) to[x] = from[x] | 0xFF000000u;
  }

  texture->Unlock();
  device->UnlockBackBuffer();
  backBufferHeld_ = false;
}

void MOSysMain::ReleaseThumbnail() {
  g_textureControl.Release(thumbnail_);
  thumbnail_ = MOTextureHandle{};
}

void MOSysMain::StashThumbnail() {
  plat::gfx::Texture* texture = g_textureControl.GetTexture(thumbnail_);
  if (!texture) return;
  plat::gfx::SaveTextureToPng(texture, CgPath(GetBasePath(), std::string(kParkedName) + ".png").c_str());
  ReleaseThumbnail();
}

MOSysMain::ThumbnailWrite MOSysMain::WriteThumbnail(int32_t slot) {
  const std::string path = CgPath(GetBasePath(), SlotFile(slot));
  // A held picture that does not reach the file (a parked one that does not
  // load, too) is a failed write.
  auto write = [&path](plat::gfx::Texture* texture) {
    if (texture && plat::gfx::SaveTextureToPng(texture, path.c_str()) == plat::gfx::Result::Ok)
      return ThumbnailWrite::Written;
    std::fprintf(stderr, "morvelin: could not write the save picture %s\n", plat::NativePath(path.c_str()).c_str());
    return ThumbnailWrite::Failed;
  };
  // A picture parked across a display-mode change is the one to save.
  if (g_textureControl.ImageExists(kParkedName)) {
    const MOTextureHandle parked = g_textureControl.Load(g_graSystem.GetDevice(), kParkedName, 0, 0);
    const ThumbnailWrite result = write(g_textureControl.GetTexture(parked));
    g_textureControl.Release(parked);
    return result;
  }
  plat::gfx::Texture* held = g_textureControl.GetTexture(thumbnail_);
  return held ? write(held) : ThumbnailWrite::None;
}

bool MOSysMain::SaveThumbnail(int32_t slot) {
  retakeSlot_ = slot;
  const ThumbnailWrite result = WriteThumbnail(slot);
  if (result == ThumbnailWrite::Written) return true;
  // The slot holds a new moment now: an older picture of it would show
  // another one, so the slot shows none.
  const std::string file = SlotFile(slot);
  const std::string path = CgPath(GetBasePath(), file);
  if (plat::FileExists(path.c_str()) && !plat::RemoveFile(path.c_str()))
    std::fprintf(stderr, "morvelin: the older save picture %s could not be removed\n",
                 plat::NativePath(path.c_str()).c_str());
  if (result == ThumbnailWrite::Failed && !pictureFailureTold_) {
    pictureFailureTold_ = true;
    plat::ShowMessageBox((kPictureFailedText + ("cg/" + file) + kPictureFailedRest).c_str(), GetTitle(),
                         plat::kBoxOk | plat::kBoxIconWarning);
  }
  return false;
}

bool MOSysMain::RetakeThumbnail(int32_t slot) {
  if (slot != retakeSlot_) return false;
  CaptureThumbnail();  // also ends the retake
  // When this fails the slot keeps the picture of its own save.
  return WriteThumbnail(slot) == ThumbnailWrite::Written;
}
