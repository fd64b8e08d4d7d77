// The running game's record and the 200 save slots, stored whole, scrambled,
// in "morvelin_save.dat" in the program directory (MOGraphicsHost::GetBasePath).
// Slots 0..99 are the player's, 100..109 the auto-save ring, 101..199 also the
// flow chart's node snapshots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/MODataFile.h"
#include "graphics/MOSaveSlot.h"

struct MOSystemData;

class MOSysSave {
 public:
  static constexpr const char* kFileName = "morvelin_save.dat";
  static constexpr int32_t kSlotCount = 200;

  // The current record and every slot zeroed (empty).
  MOSysSave();
  virtual ~MOSysSave();

  // The current record and the slot array, for direct field access.
  MOSaveSlot* GetGameData();
  MOSaveSlot* GetSlots();

  // A new game: the current record zeroed, the ten character zooms 1.0 and
  // the ten choice switches 1.
  void ResetCurrent();
  // Zeroes slot n (0..199) without writing the file; false for other n.
  bool ClearSlot(int32_t n);
  // Stamps the current record with the local time, copies it into slot n as
  // used and rewrites the save file. False for n outside 0..199 or when the
  // file could not be written; slot n is then as it was.
  bool SaveSlot(int32_t n);
  // Reads the save file again and copies slot n over the current record.
  // False, with nothing copied, for n outside 0..199, when the file cannot be
  // read, or when slot n is not in use.
  bool CopySlotToCurrent(int32_t n);
  // Slot n (0..199) holds a save; false for other n.
  bool IsSlotUsed(int32_t n) const;
  // At start, once the slots and the system data are loaded. An auto-save
  // moves the ring past its slot in the system file before it writes the
  // slot, and names the slot the last auto-save only after, so the ring
  // always goes on past the newest auto-save and is kept as it is, whatever
  // the slots' dates. Left to decide is a game ended between the slot and the
  // system file's last write: the last auto-save names an older slot than the
  // one the ring passed last. When that slot is in use and dated no earlier
  // than the last auto-save (or there is none) it was written and becomes the
  // last auto-save; otherwise it still holds an older save. A system file
  // with no ring of its own (the ring at 0, no last auto-save: missing, kept
  // aside as damaged, or none auto-saved yet) has only the dates to go by:
  // the ring goes on after the latest dated auto-save slot (of several in one
  // second, the last of them in the ring's order), which becomes the last
  // auto-save; ten of one date leave it at 0.
  void ContinueAutoSaveRing(MOSystemData* system) const;
  // Rebuilds the game from slot n and resumes the scenario (the game's
  // restore, through MOAppHost). False, with nothing cleared, when slot n
  // cannot be restored.
  bool LoadSlot(int32_t n);

  // Writes the 200 slots (temporary file, flush, rename). False, with a line
  // on standard error and the old file untouched, when it fails or the file
  // is not to be written in this run (see MODataFile).
  bool Save();
  // Reads the save file over the slots; false when it is missing, damaged
  // (then kept aside) or unreadable, the slots unchanged. A shorter file fills
  // the first slots. A file without the check is damaged unless it is well
  // formed (see IsWellFormed). The loaded slots are then made safe to use
  // (see Sanitize).
  bool Load();

  // The first `size` bytes of the slots hold only values the game writes:
  // each used byte 0 or 1, and in a used slot the time of saving (all zero
  // when the clock could not be read), the gosub depth, the camera, band and
  // loop flags, the flow-node count, the persistent shake's type, the replayed
  // scene and the scenario index within their ranges. An empty slot's bytes
  // are never read and may hold anything.
  static bool IsWellFormed(const uint8_t* data, size_t size);

  // Makes a record read from a file safe without changing the layout: a NUL
  // in each text field's last byte, gosub depth at most 10, flow-node count
  // 0..100, scenario index at most 2.
  static void Sanitize(MOSaveSlot* slot);

 private:
  MOSaveSlot current_{};
  MOSaveSlot slots_[kSlotCount]{};
  MODataFile file_{kFileName, sizeof(MOSaveSlot) * kSlotCount, &IsWellFormed};
};

extern MOSysSave g_sysSave;
