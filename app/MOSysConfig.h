// The system data: settings and progress that outlive a game, kept in memory
// for the whole run and stored whole, scrambled, in "morvelin_system.dat" in
// the program directory (MOGraphicsHost::GetBasePath).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/MODataFile.h"
#include "graphics/MOSystemData.h"

class MOFontNames;

class MOSysConfig {
 public:
  static constexpr const char* kFileName = "morvelin_system.dat";
  static constexpr int32_t kChoiceMarkCount = 300;

  // Zeroed block, the defaults, volume preset 0 and its stored copy; both
  // last-slot fields -1, auto-save ring position 0.
  MOSysConfig();
  virtual ~MOSysConfig();

  // The block, for direct reading and writing of its fields.
  MOSystemData* GetData();

  // Options, text speed, auto wait, opacity, font face and choice marks back
  // to their defaults; volumes, flags, unlocks, read marks, the last-slot
  // fields and the ring position are left alone.
  void SetDefaults();
  // 0..3: a volume preset (channel 8 and the mutes kept); 4: the stored copy
  // back over volumes and mutes, and the stored keep-voice setting. Other
  // values do nothing.
  void ApplyVolumePreset(int32_t n);
  // The font face becomes the default face unless an installed font name
  // matches it, ignoring case.
  void ValidateFontName();
  // The installed font names ValidateFontName checks against (not owned;
  // null: none known).
  void SetFontNames(const MOFontNames* names);

  // Choice marks by choice id 0..299; other ids are refused (false, nothing
  // written) and read as -1 (never taken).
  bool SetChoiceMark(int32_t id, int32_t mark);
  int32_t GetChoiceMark(int32_t id) const;

  // Writes the system file whole (temporary file, flush, rename). False, with
  // a line on standard error and the old file untouched, when it fails or the
  // file is not to be written in this run (see MODataFile); the first failure
  // after a write that worked (or after the start) is told in a box.
  // Between BeginCoalescedSaves and EndCoalescedSaves it only marks the file
  // to be written and answers true.
  bool Save();
  // Writes the file at once, inside a bracket too (a save asked for in it is
  // then written with it); the result as for Save outside a bracket.
  bool SaveNow();
  // The main loop brackets each pass (its messages and its frame) with these,
  // so a pass that changes many global flags writes the file once: End writes
  // it when a Save was asked for inside the bracket (its result; true when
  // none was). Saves outside a bracket, such as the one at exit, write at once.
  void BeginCoalescedSaves();
  bool EndCoalescedSaves();
  // A Save was asked for inside the current bracket and not yet written.
  bool IsSavePending() const;
  // Reads the system file over the block: a missing, damaged (then kept
  // aside) or unreadable file leaves the block unchanged (false); a shorter
  // one fills its start. A file without the check is damaged unless it is
  // well formed (see IsWellFormed).
  // The loaded fields are then made safe to use (see Sanitize).
  bool Load();

  // The first `size` bytes of a block hold only values the game writes: the
  // display mode, the options, the last-slot fields, volumes and mutes (also
  // in the stored copy), text speed, auto wait, the unlock and read marks,
  // the ring position, backlog style, keep-voice and choice marks within
  // their ranges. Flags, opacity, the font face and the bytes no part reads
  // may hold anything.
  static bool IsWellFormed(const uint8_t* data, size_t size);

  // Makes fields read from a file safe without changing the layout: a NUL in
  // the font face's last byte, volumes at most 100, the ring position mod 10,
  // last-slot fields outside their ranges -1.
  void Sanitize();

 private:
  MOSystemData data_{};
  MODataFile file_{kFileName, sizeof(MOSystemData), &IsWellFormed};
  const MOFontNames* fontNames_ = nullptr;
  bool coalescing_ = false;
  bool savePending_ = false;
  bool failureTold_ = false;  // a failed write was told; reset by one that works

  bool WriteFile();
};

extern MOSysConfig g_sysConfig;
