/*
 * Keeps the running game's record and the table of save slots in memory, and moves the whole table
 * to and from a single save file. Saving stamps the current record, copies it into a slot and
 * writes every slot; loading reads the file back and limits its fields before a slot becomes the
 * current record. A separate check judges raw bytes without changing them. The auto-save ring is
 * continued from the slots in memory, so they must be loaded first.
 */
#include "app/MOSysSave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/MOAppHost.h"
#include "app/MORecordFields.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOSystemData.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

namespace {

// The save data is the raw memory image of the slot array, so changing the layout of MOSaveSlot
// changes the format.
constexpr size_t kSlotsSize = sizeof(MOSaveSlot) * MOSysSave::kSlotCount;

bool ValidSlot(int32_t n) { return n >= 0 && n < MOSysSave::kSlotCount; }

template <size_t N>
void Terminate(char (&text)[N]) {
  // Taking the array by reference gives its true size; a plain pointer would not compile.
  text[N - 1] = '\0';
}

// The local time of saving as the clock gives it, or all zero when it could
// not be read.
bool StampWellFormed(const MORecordFields& f) {
  uint16_t year = 0;
  uint8_t t[5];
  // Fields that cannot be fetched do not fail the record. The five bytes from month on are read
  // together as month, day, hour, minute and second.
  if (!f.Get(offsetof(MOSaveSlot, year), &year) || !f.Get(offsetof(MOSaveSlot, month), &t)) return true;
  if (year == 0 && t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0 && t[4] == 0) return true;
  return t[0] >= 1 && t[0] <= 12 && t[1] >= 1 && t[1] <= 31 && t[2] <= 23 && t[3] <= 59 && t[4] <= 60;
}

// The auto-save ring: ten slots written in turn.
constexpr int32_t kFirstAutoSave = 100;
constexpr uint32_t kAutoSaveCount = 10;

// The time of saving as one number that orders as the time does; 0 for an
// empty slot or one saved when the clock could not be read.
int64_t StampOf(const MOSaveSlot& s) {
  if (!s.used) return 0;
  // Each factor is one above the field's highest value, so a smaller unit cannot outweigh a larger
  // one. Seconds use 61 because 60 is accepted: minute 1, second 0 counts 61, just above minute 0,
  // second 60.
  return ((((int64_t{s.year} * 13 + s.month) * 32 + s.day) * 24 + s.hour) * 60 + s.minute) * 61 + s.second;
}

// A replayed scene is one of those the system data can unlock.
constexpr int32_t kLastScene = static_cast<int32_t>(sizeof MOSystemData::sceneUnlocked / sizeof(int32_t)) - 1;

bool SlotWellFormed(const MORecordFields& f) {
  using S = MOSaveSlot;
  uint8_t used = 0;
  if (!f.Get(offsetof(S, used), &used)) return true;
  if (used > 1) return false;
  // An unused slot passes without further checks, as its other fields carry no meaning.
  if (used == 0) return true;
  return StampWellFormed(f) && f.Within<uint8_t>(offsetof(S, gosubDepth), 0, 10) &&
         f.Within<uint8_t>(offsetof(S, animeLowBand), 0, 1) && f.Within<int32_t>(offsetof(S, movieLoops), 0, 1) &&
         f.Within<int32_t>(offsetof(S, replayScene), 0, kLastScene) &&
         f.Within<int32_t>(offsetof(S, flowNodeCount), 0, 100) &&
         f.OneOf<int32_t>(offsetof(S, shake) + offsetof(MOTransition, type), {0, kTransShake}) &&
         f.Within<uint8_t>(offsetof(S, cameraZoomActive), 0, 1) && f.Within<uint32_t>(offsetof(S, scenarioIndex), 0, 2);
}

}  // namespace

MOSysSave::MOSysSave() = default;

MOSysSave::~MOSysSave() = default;

MOSaveSlot* MOSysSave::GetGameData() { return &current_; }
MOSaveSlot* MOSysSave::GetSlots() { return slots_; }

// Two arrays do not start at zero: the zoom factors are 1.0 and the choice switches 1.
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
  // The old slot is kept until the file is written. If writing fails it is put back, so memory
  // does not show a save that was not stored. The current record keeps its new time stamp either
  // way.
  const MOSaveSlot before = slots_[n];
  slots_[n] = current_;
  slots_[n].used = 1;
  if (Save()) return true;
  slots_[n] = before;
  return false;
}

bool MOSysSave::CopySlotToCurrent(int32_t n) {
  if (!ValidSlot(n)) return false;
  // Rereads the whole file, replacing the slots in memory. If that fails or the slot is unused,
  // the current record stays unchanged.
  if (!Load()) return false;
  if (slots_[n].used == 0) return false;
  current_ = slots_[n];
  return true;
}

bool MOSysSave::IsSlotUsed(int32_t n) const { return ValidSlot(n) && slots_[n].used != 0; }

void MOSysSave::ContinueAutoSaveRing(MOSystemData* system) const {
  if (!system) return;
  auto slot = [](uint32_t k) { return kFirstAutoSave + static_cast<int32_t>(k % kAutoSaveCount); };
  const uint32_t next = system->autoSaveRing % kAutoSaveCount;
  const int32_t last = system->lastAutoSaveSlot;
  if (next != 0 || last != -1) {
    // The slot before the next one to write: a counter of 3 gives slot 102, and 0 wraps round to
    // 109. It becomes the last auto-save only if it is used and not older than the one noted.
    const int32_t passed = slot(next + kAutoSaveCount - 1);
    if (last == passed || !slots_[passed].used) return;
    if (last != -1 && StampOf(slots_[passed]) < StampOf(slots_[last])) return;
    system->lastAutoSaveSlot = passed;
    return;
  }
  int64_t latest = 0;
  uint32_t newest = kAutoSaveCount;
  for (uint32_t k = 0; k < kAutoSaveCount; ++k) {
    const int64_t stamp = StampOf(slots_[slot(k)]);
    // With no position known, the latest stamp wins. If neighbours share a stamp, the first is
    // skipped and the later one in the ring counts, also across the wrap from 109 to 100.
    if (stamp == 0 || stamp < latest || stamp == StampOf(slots_[slot(k + 1)])) continue;
    latest = stamp;
    newest = k;
  }
  if (newest == kAutoSaveCount) return;
  system->autoSaveRing = (newest + 1) % kAutoSaveCount;
  system->lastAutoSaveSlot = slot(newest);
}

bool MOSysSave::LoadSlot(int32_t n) { return MOAppHost::Get().LoadSlot(n); }

bool MOSysSave::Save() {
  GFileMem plain;
  plain.Alloc(kSlotsSize);
  std::memcpy(plain.GetBuffer(), slots_, kSlotsSize);
  if (file_.Write(&plain)) return true;
  const std::string shown = plat::NativePath((std::string(MOGraphicsHost::Get().GetBasePath()) + kFileName).c_str());
  std::fprintf(stderr, "morvelin: could not write the save file %s\n", shown.c_str());
  return false;
}

bool MOSysSave::Load() {
  GFileMem plain;
  if (!file_.Read(&plain)) return false;
  // A shorter file overwrites only the start of the table and the rest keeps what it held; surplus
  // bytes are ignored.
  size_t n = std::min<size_t>(kSlotsSize, plain.GetSize());
  std::memcpy(static_cast<void*>(slots_), plain.GetBuffer(), n);
  for (MOSaveSlot& slot : slots_) Sanitize(&slot);
  return true;
}

// Ends every text and limits the counts to the ranges SlotWellFormed accepts: a gosubDepth of 200
// becomes 10 and a flowNodeCount of -1 becomes 0.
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

bool MOSysSave::IsWellFormed(const uint8_t* data, size_t size) {
  size = std::min(size, kSlotsSize);
  // The last record may be cut short and is checked with its remaining length. Empty data passes,
  // and bytes beyond the table are not examined.
  for (size_t at = 0; at < size; at += sizeof(MOSaveSlot))
    if (!SlotWellFormed(MORecordFields(data + at, std::min(size - at, sizeof(MOSaveSlot))))) return false;
  return true;
}
