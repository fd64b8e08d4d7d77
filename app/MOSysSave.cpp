#include "app/MOSysSave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/MOAppHost.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/LocalTime.h"

namespace {

constexpr size_t kSlotsSize = sizeof(MOSaveSlot) * MOSysSave::kSlotCount;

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
  const MOSaveSlot before = slots_[n];
  slots_[n] = current_;
  slots_[n].used = 1;
  if (Save()) return true;
  slots_[n] = before;
  return false;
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
  plain.Alloc(kSlotsSize);
  std::memcpy(plain.GetBuffer(), slots_, kSlotsSize);
  if (file_.Write(&plain)) return true;
  std::fprintf(stderr, "morvelin: could not write the save file %s%s\n", MOGraphicsHost::Get().GetBasePath(),
               kFileName);
  return false;
}

bool MOSysSave::Load() {
  GFileMem plain;
  if (!file_.Read(&plain)) return false;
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
