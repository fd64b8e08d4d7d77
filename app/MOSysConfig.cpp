/*
 * Keeps the settings block in memory and moves it to and from the system file as one piece. Load
 * copies the file's bytes over the block and then forces the risky fields into range. Save either
 * writes at once or, between BeginCoalescedSaves and EndCoalescedSaves, only sets a flag that the
 * end call turns into a single write. Save, SaveNow and EndCoalescedSaves all reach the disk
 * through WriteFile, which clears that flag. The stored volumes are handled as a raw byte run, so
 * that part depends on the field order of MOSystemData.
 */
#include "app/MOSysConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/MOFontNames.h"
#include "app/MORecordFields.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"

namespace {

// 「morvelin_system.dat」に設定と記録を保存できませんでした。
constexpr char kNotWrittenText[] =
    "\x81\x75%s\x81\x76\x82\xc9\x90\xdd\x92\xe8\x82\xc6\x8b\x4c\x98\x5e\x82\xf0\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// "ＭＳ ゴシック"
constexpr char kDefaultFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

constexpr uint8_t kDefaultsPattern[20] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

// Volumes of channels 0..18 by preset; channel 8 (-1) keeps its value.
constexpr int8_t kPresets[4][kVolumeChannelCount] = {
    {100, 70, 100, 80, 64, 64, 70, 70, -1, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
    {100, 70, 100, 0, 80, 90, 0, 0, -1, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
    {100, 70, 100, 60, 90, 70, 60, 60, -1, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
    {100, 70, 100, 80, 80, 80, 80, 80, -1, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80},
};

// The stored copy is a raw image of the bytes that begin at volume. A field moved or inserted in
// that run changes what the copy means, also in files already saved.
constexpr size_t kStoredOffset = offsetof(MOSystemData, storedVolumes);
constexpr size_t kStoredSource = offsetof(MOSystemData, volume);
constexpr size_t kStoredSize = sizeof(MOSystemData::storedVolumes);
// Keep-voice takes the last four bytes of the copy: index 200 when the copy spans bytes 16 to 219.
constexpr size_t kStoredKeepVoice = kStoredSize - sizeof(uint32_t);

}  // namespace

// The order matters. Zeroing comes first because SetDefaults and the preset leave fields alone
// (channel 8 stays 0 here), and the copy comes after the preset so that it holds preset 0.
MOSysConfig::MOSysConfig() {
  std::memset(&data_, 0, sizeof data_);
  SetDefaults();
  ApplyVolumePreset(0);
  auto* bytes = reinterpret_cast<uint8_t*>(&data_);
  std::memcpy(bytes + kStoredOffset, bytes + kStoredSource, kStoredSize);
  // -1 means no slot; 0 would not do, since Sanitize accepts 0 to 99 as real slots.
  data_.lastSaveSlot = -1;
  data_.lastAutoSaveSlot = -1;
  data_.autoSaveRing = 0;
}

MOSysConfig::~MOSysConfig() = default;

MOSystemData* MOSysConfig::GetData() { return &data_; }

void MOSysConfig::SetDefaults() {
  data_.displayMode = 0;
  data_.effectSpeed = 0;
  data_.skipUnread = 0;
  data_.skipAfterChoice = 0;
  data_.reserved4 = 0;
  data_.confirmations = 1;
  data_.movies = 1;
  data_.globalFlags[5] = 0;
  data_.backlogStyle = 0;
  data_.textSpeed = 30;
  // 50 is also the highest auto wait IsWellFormed accepts, so a larger default needs that range
  // widened too.
  data_.autoWait = 50;
  std::fill(std::begin(data_.reserved64468), std::end(data_.reserved64468), 1u);
  std::memcpy(data_.defaultsPattern, kDefaultsPattern, sizeof kDefaultsPattern);
  data_.windowOpacity = 178;
  std::memset(data_.reserved657, 0, sizeof data_.reserved657);
  data_.reserved660 = 0;
  // The whole field is cleared first, so no tail of a longer name stays behind the new one and
  // goes into the file.
  std::memset(data_.fontFace, 0, sizeof data_.fontFace);
  std::memcpy(data_.fontFace, kDefaultFace, sizeof kDefaultFace);
  std::fill(std::begin(data_.choiceMarks), std::end(data_.choiceMarks), -1);
}

void MOSysConfig::ApplyVolumePreset(int32_t n) {
  if (n >= 0 && n < 4) {
    // Negative entries are skipped before the cast to uint8_t, which would turn -1 into 255.
    // Preset 1 thus sets channel 3 to 0 but leaves channel 8 as it was.
    for (int c = 0; c < kVolumeChannelCount; ++c)
      if (kPresets[n][c] >= 0) data_.volume[c] = static_cast<uint8_t>(kPresets[n][c]);
    return;
  }
  if (n == 4) {
    auto* bytes = reinterpret_cast<uint8_t*>(&data_);
    std::memcpy(bytes + kStoredSource, bytes + kStoredOffset, kStoredSize);
    std::memcpy(&data_.keepVoice, data_.storedVolumes + kStoredKeepVoice, sizeof data_.keepVoice);
  }
}

void MOSysConfig::ValidateFontName() {
  // Terminated before the comparison, which needs a string that ends inside the field.
  data_.fontFace[sizeof data_.fontFace - 1] = '\0';
  // With no list, an empty list or no match, control falls through to the default face.
  if (fontNames_) {
    int32_t count = fontNames_->GetFontNameCount();
    for (int32_t i = 0; i < count; ++i) {
      const char* name = fontNames_->GetFontName(i);
      if (name && plat::StrCmpI(data_.fontFace, name) == 0) return;
    }
  }
  std::memset(data_.fontFace, 0, sizeof data_.fontFace);
  std::memcpy(data_.fontFace, kDefaultFace, sizeof kDefaultFace);
}

void MOSysConfig::SetFontNames(const MOFontNames* names) { fontNames_ = names; }

bool MOSysConfig::SetChoiceMark(int32_t id, int32_t mark) {
  if (id < 0 || id >= kChoiceMarkCount) return false;
  data_.choiceMarks[id] = mark;
  return true;
}

int32_t MOSysConfig::GetChoiceMark(int32_t id) const {
  if (id < 0 || id >= kChoiceMarkCount) return -1;
  return data_.choiceMarks[id];
}

bool MOSysConfig::Save() {
  // True here means only that the write was noted; its real result comes from EndCoalescedSaves.
  if (coalescing_) {
    savePending_ = true;
    return true;
  }
  return WriteFile();
}

// WriteFile clears the pending flag, so the closing EndCoalescedSaves does not write the same data
// again.
bool MOSysConfig::SaveNow() { return WriteFile(); }

void MOSysConfig::BeginCoalescedSaves() { coalescing_ = true; }

bool MOSysConfig::EndCoalescedSaves() {
  coalescing_ = false;
  if (!savePending_) return true;
  return WriteFile();
}

bool MOSysConfig::IsSavePending() const { return savePending_; }

bool MOSysConfig::WriteFile() {
  // Cleared before the attempt, so a failed write is not repeated until another Save asks for it.
  savePending_ = false;
  GFileMem plain;
  plain.Alloc(sizeof data_);
  std::memcpy(plain.GetBuffer(), &data_, sizeof data_);
  if (file_.Write(&plain)) {
    failureTold_ = false;
    return true;
  }
  const std::string shown = plat::NativePath((std::string(MOGraphicsHost::Get().GetBasePath()) + kFileName).c_str());
  std::fprintf(stderr, "morvelin: could not write the system file %s\n", shown.c_str());
  // The player hears of it once, not at every later change; a file not
  // written in this run was told of already.
  if (!failureTold_ && file_.IsWritable()) {
    char text[128];
    std::snprintf(text, sizeof text, kNotWrittenText, kFileName);
    plat::ShowMessageBox(text, MOGraphicsHost::Get().GetTitle(), plat::kBoxOk | plat::kBoxIconWarning);
  }
  // Set even when the box was skipped, so later failures stay silent until a write succeeds.
  failureTold_ = true;
  return false;
}

bool MOSysConfig::Load() {
  GFileMem plain;
  if (!file_.Read(&plain)) return false;
  // A shorter file leaves the later fields at their present values; a longer one is cut to the
  // block's size.
  size_t n = std::min<size_t>(sizeof data_, plain.GetSize());
  std::memcpy(&data_, plain.GetBuffer(), n);
  Sanitize();
  return true;
}

void MOSysConfig::Sanitize() {
  data_.fontFace[sizeof data_.fontFace - 1] = '\0';
  for (uint8_t& v : data_.volume) v = std::min<uint8_t>(v, 100);
  for (int c = 0; c < kVolumeChannelCount; ++c) data_.storedVolumes[c] = std::min<uint8_t>(data_.storedVolumes[c], 100);
  // A position of 13 becomes 3.
  data_.autoSaveRing %= 10;
  if (data_.lastSaveSlot < -1 || data_.lastSaveSlot > 99) data_.lastSaveSlot = -1;
  // -1 is tested apart because it lies outside 100 to 109.
  if (data_.lastAutoSaveSlot != -1 && (data_.lastAutoSaveSlot < 100 || data_.lastAutoSaveSlot > 109))
    data_.lastAutoSaveSlot = -1;
}

// Rejects where Sanitize repairs: a volume of 101 fails here but is lowered to 100 there.
bool MOSysConfig::IsWellFormed(const uint8_t* data, size_t size) {
  using D = MOSystemData;
  const MORecordFields f(data, size);
  auto bytes01 = [&](size_t offset, size_t count) { return f.Within<uint8_t>(offset, 0, 1, count); };
  // Takes a size in bytes, so callers can pass sizeof of an array; 40 bytes are checked as 10
  // values.
  auto ints01 = [&](size_t offset, size_t bytes) { return f.Within<int32_t>(offset, 0, 1, bytes / 4); };
  auto u32_01 = [&](size_t offset) { return f.Within<uint32_t>(offset, 0, 1); };
  // The stored copy mirrors bytes 16..219; its last four hold the keep-voice.
  constexpr size_t kStoredMutes = kStoredOffset + offsetof(D, mute) - kStoredSource;
  int32_t lastAuto = -1;
  f.Get(offsetof(D, lastAutoSaveSlot), &lastAuto);
  return f.Within<uint8_t>(offsetof(D, displayMode), 0, 2) && f.OneOf<uint8_t>(offsetof(D, effectSpeed), {0, 2}) &&
         bytes01(offsetof(D, skipUnread), 2) && bytes01(offsetof(D, confirmations), 2) &&
         f.Within<int32_t>(offsetof(D, lastSaveSlot), -1, 99) &&
         (lastAuto == -1 || (lastAuto >= 100 && lastAuto <= 109)) &&
         f.Within<uint8_t>(offsetof(D, volume), 0, 100, kVolumeChannelCount) &&
         bytes01(offsetof(D, mute), kVolumeChannelCount) &&
         f.Within<uint8_t>(kStoredOffset, 0, 100, kVolumeChannelCount) && bytes01(kStoredMutes, kVolumeChannelCount) &&
         u32_01(kStoredOffset + kStoredKeepVoice) && f.Within<uint32_t>(offsetof(D, textSpeed), 0, 200) &&
         f.Within<uint32_t>(offsetof(D, autoWait), 0, 50) && ints01(offsetof(D, pictureSeen), sizeof D::pictureSeen) &&
         ints01(offsetof(D, sceneUnlocked), sizeof D::sceneUnlocked) &&
         ints01(offsetof(D, movieSeen), sizeof D::movieSeen) &&
         bytes01(offsetof(D, readMarks), sizeof D::readMarks) && f.Within<uint32_t>(offsetof(D, autoSaveRing), 0, 9) &&
         u32_01(offsetof(D, backlogStyle)) && u32_01(offsetof(D, keepVoice)) &&
         f.OneOf<int32_t>(offsetof(D, choiceMarks), {-1, 1}, kChoiceMarkCount);
}
