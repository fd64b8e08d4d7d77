#include "app/MOSysSave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/MOAppHost.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/LocalTime.h"

namespace {

constexpr size_t kSlotsSize = sizeof(MOSaveSlot) * MOSysSave::kSlotCount;

std::string SaveFilePath() { return std::string(MOGraphicsHost::Get().GetBasePath()) + MOSysSave::kFileName; }

bool ValidSlot(int32_t n) { return n >= 0 && n < MOSysSave::kSlotCount; }

template <size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

}  // namespace

MOSysSave::MOSysSave() = default;

MOSysSave::~MOSysSave() = default;

MOSaveSlot* MOSysSave::GetGameData() { return &current_; }
MOSaveSlot* MOSysSave::GetSlots() { return slots_; }

void MOSysSave::ResetCurrent() {
  current_ = MOSaveSlot{};
  std::fill(std::begin(current_.characterZoom), std::end(current_.characterZoom), 1.0);
  std::fill(std::begin(current_.choiceSwitch), std::end(current_.choiceSwitch), 1);
}

bool MOSysSave::ClearSlot(int32_t n) {
  if (!ValidSlot(n)) return false;
  slots_[n] = MOSaveSlot{};
  return true;
}

bool MOSysSave::SaveSlot(int32_t n) {
  if (!ValidSlot(n)) return false;
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  current_.year = static_cast<uint16_t>(now.year);
  current_.month = static_cast<uint8_t>(now.month);
  current_.day = static_cast<uint8_t>(now.day);
  current_.hour = static_cast<uint8_t>(now.hour);
  current_.minute = static_cast<uint8_t>(now.minute);
  current_.second = static_cast<uint8_t>(now.second);
  slots_[n] = current_;
  slots_[n].used = 1;
  return Save();
}

bool MOSysSave::CopySlotToCurrent(int32_t n) {
  if (!ValidSlot(n)) return false;
  if (!Load()) return false;
  if (slots_[n].used == 0) return false;
  current_ = slots_[n];
  return true;
}

bool MOSysSave::IsSlotUsed(int32_t n) const { return ValidSlot(n) && slots_[n].used != 0; }

bool MOSysSave::LoadSlot(int32_t n) { return MOAppHost::Get().LoadSlot(n); }

bool MOSysSave::Save() {
  GFileMem plain;
  GFileMem packed;
  std::string path = SaveFilePath();
  bool ok = plain.Alloc(kSlotsSize) == kFileOk;
  if (ok) {
    std::memcpy(plain.GetBuffer(), slots_, kSlotsSize);
    ok = secret_.EncodeMem(&plain, &packed) == kFileOk && packed.SaveToFile(path.c_str(), 0) == kFileOk;
  }
  if (!ok) std::fprintf(stderr, "morvelin: could not write the save file %s\n", path.c_str());
  return ok;
}

bool MOSysSave::Load() {
  GFileMem packed;
  GFileMem plain;
  std::string path = SaveFilePath();
  if (packed.LoadFromFile(path.c_str(), 0) != kFileOk) return false;
  if (secret_.DecodeMem(&packed, &plain) != kFileOk || !plain.GetBuffer()) return false;
  size_t n = std::min<size_t>(kSlotsSize, plain.GetSize());
  std::memcpy(static_cast<void*>(slots_), plain.GetBuffer(), n);
  for (MOSaveSlot& slot : slots_) Sanitize(&slot);
  return true;
}

void MOSysSave::Sanitize(MOSaveSlot* slot) {
  if (!slot) return;
  Terminate(slot->caption);
  Terminate(slot->background);
  for (auto& name : slot->character) Terminate(name);
  for (auto& name : slot->anime) Terminate(name);
  Terminate(slot->movie);
  for (auto& name : slot->ambient) Terminate(name);
  slot->gosubDepth = std::min<uint8_t>(slot->gosubDepth, 10);
  slot->flowNodeCount = std::clamp<int32_t>(slot->flowNodeCount, 0, 100);
  slot->scenarioIndex = std::min<uint32_t>(slot->scenarioIndex, 2);
}
