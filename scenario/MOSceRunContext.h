// The state of one interpreter step, shared by the instruction families
// (MOSceMainRun*.cpp): the engine and its host, the running game's record,
// the system data, the in-game screen, the stepping mode and the opcode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/MOStage.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"

// Stepping modes: run, case search, and consume-only (instructions met inside
// a text block: operands read, nothing else done, no line marked read).
enum MOSceStepMode : int32_t {
  kSceModeRun = 0,
  kSceModeSearch = 1,
  kSceModeSkip = 2,
};

// Step results besides the opcode itself.
constexpr uint8_t kSceResultPassEnd = 145;   // busy, or no code at the cursor
constexpr uint8_t kSceResultCaseFound = 192;
constexpr uint8_t kSceResultGoOn = 0;        // the pass continues (restart)

struct MOSceRunContext {
  MOSceMain& sce;
  MOSceHost& host;
  MOSaveSlot* record;
  MOSystemData* system;
  MOStage* stage;      // the in-game screen; null when there is none
  int32_t mode;
  uint8_t opcode;
  uint32_t offset;     // of the opcode byte
  uint8_t result;      // what the step returns: the opcode unless an instruction changes it

  bool Acts() const { return mode == kSceModeRun; }
  void Request(int32_t request) const {
    if (stage) stage->SetState(request);
  }
  void SetSubState(int32_t value) const {
    if (stage) stage->SetSubState(value);
  }
  int32_t PlayMode() const { return stage ? stage->GetMode() : 0; }
  bool Skipping() const { return PlayMode() == 13; }
  const char* Text() const { return sce.GetText(static_cast<int32_t>(sce.ReadU32())); }
  int32_t ReadI32() const { return static_cast<int32_t>(sce.ReadU32()); }
};

// Executes the opcode of the context (already read) in its mode.
void MOSceExecute(MOSceRunContext& c);
// Leaves the in-game screen for the title (1) or the ending (24) as Program
// does: the switch, the skip or auto indicator stopped, skip left, sub-state 5.
void MOSceLeavePlay(MOSceRunContext& c, int32_t stage);

// The instruction families: true when the opcode is theirs.
bool MOSceRunFlow(MOSceRunContext& c);
bool MOSceRunText(MOSceRunContext& c);
bool MOSceRunPicture(MOSceRunContext& c);
bool MOSceRunSound(MOSceRunContext& c);

// Copies src into a field of `size` bytes, cut so that it never ends inside a
// double-byte character; false when it had to be cut.
bool MOSceCopyText(char* dst, size_t size, const char* src);
// Index of the first name of the definitions' picture (or movie) table that
// equals the name, ignoring case; -1 when none does.
int32_t MOSceFindCG(MOSceHost& host, const char* name);
int32_t MOSceFindMV(MOSceHost& host, const char* name);
