// Flow, flag and game-state instructions: jumps and calls, flag arithmetic
// and tests, unlocks, queries, saving, waits and leaving the in-game screen.
#include <climits>
#include <cstring>
#include <string>

#include "app/MOSysSave.h"
#include "scenario/MOSceOpcode.h"
#include "scenario/MOSceOperand.h"
#include "scenario/MOSceRunContext.h"

namespace {

constexpr int kReturnStackSize = 10;
constexpr int kLabelNameMax = 999;
// "GOSUBで飛べる限界を超えました"
constexpr const char* kGosubLimitText =
    "GOSUB\x82\xc5\x94\xf2\x82\xd7\x82\xe9\x8c\xc0\x8a\x45\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd";
// "オートセーブを「%s」に書き込めませんでした。\n今回はこのあと失敗してもお知らせしません。"
constexpr char kAutoSaveFailedText[] = "\x83\x49\x81\x5b\x83\x67\x83\x5a\x81\x5b\x83\x75\x82\xf0\x81\x75";
constexpr char kAutoSaveFailedRest[] =
    "\x81\x76\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n"
    "\x8d\xa1\x89\xf1\x82\xcd\x82\xb1\x82\xcc\x82\xa0\x82\xc6\x8e\xb8\x94\x73\x82\xb5\x82\xc4\x82\xe0"
    "\x82\xa8\x92\x6d\x82\xe7\x82\xb9\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// A flag operand as an instruction writes it: the kind byte, then the payload
// of that kind; only the two flag kinds with a number below 800 name a flag.
struct FlagRef {
  uint8_t kind = 0;
  uint16_t number = 0;
  int32_t* flag = nullptr;
};

FlagRef ReadFlag(MOSceRunContext& c) {
  FlagRef f;
  f.kind = c.sce.ReadU8();
  switch (f.kind) {
    case kOperandLocalFlag:
    case kOperandGlobalFlag:
      f.number = c.sce.ReadU16();
      if (c.sce.CheckFlagNumber(&f.number)) {
        f.flag = f.kind == kOperandGlobalFlag ? &c.system->globalFlags[f.number] : &c.record->localFlags[f.number];
      }
      break;
    case kOperandImmediate:
      c.sce.ReadU32();
      break;
    case kOperandC:
    case kOperandV:
      c.sce.ReadU16();
      break;
    default:
      break;
  }
  return f;
}

// After an instruction wrote a flag: the flag window, and the system file for a global one.
void FlagWritten(MOSceRunContext& c, const FlagRef& f, bool saveGlobal) {
  c.sce.NotifyFlagChanged(f.kind, f.number);
  if (saveGlobal && f.kind == kOperandGlobalFlag) c.host.SaveSystemData();
}

int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

bool Arithmetic(uint8_t opcode, int32_t* f, int32_t v) {
  const uint32_t a = static_cast<uint32_t>(*f);
  const uint32_t b = static_cast<uint32_t>(v);
  switch (opcode) {
    case kOpFlagAdd: *f = static_cast<int32_t>(a + b); return true;
    case kOpFlagSub: *f = static_cast<int32_t>(a - b); return true;
    case kOpFlagMul: *f = static_cast<int32_t>(a * b); return true;
    case kOpFlagSet: *f = v; return true;
    case kOpFlagDiv:
    case kOpFlagExc:
      // No result for a division by 0 or of the smallest int by -1: the flag stays.
      if (v == 0 || (*f == INT_MIN && v == -1)) return false;
      *f = opcode == kOpFlagDiv ? *f / v : *f % v;
      return true;
    default: return false;
  }
}

bool Compare(int test, int32_t f, int32_t v) {
  switch (test) {
    case 0: return f == v;
    case 1: return f != v;
    case 2: return f < v;
    case 3: return f > v;
    case 4: return f <= v;
    default: return f >= v;
  }
}

void Jump(MOSceRunContext& c) { c.sce.Seek(c.sce.ReadU32()); }

// A call: the return offset is just after the label operand. With ten
// returns held the limit box is shown and the label is passed over.
void Call(MOSceRunContext& c) {
  int depth = c.record->gosubDepth;
  if (depth > kReturnStackSize) depth = kReturnStackSize;
  if (depth >= kReturnStackSize) {
    c.record->gosubDepth = static_cast<uint8_t>(depth);
    c.host.ShowMessageBox(kGosubLimitText);
    c.sce.ReadU32();
    return;
  }
  c.record->gosubReturn[depth] = static_cast<int32_t>(c.sce.GetCursor() + 4);
  c.record->gosubDepth = static_cast<uint8_t>(depth + 1);
  Jump(c);
}

void Return(MOSceRunContext& c) {
  int depth = c.record->gosubDepth;
  if (depth > kReturnStackSize) depth = kReturnStackSize;
  if (depth == 0) return;
  --depth;
  c.record->gosubDepth = static_cast<uint8_t>(depth);
  c.sce.Seek(static_cast<uint32_t>(c.record->gosubReturn[depth]));
}

// A label's name from the code: read to its NUL (or the code end), keeping
// at most 999 bytes.
void ReadLabelName(MOSceRunContext& c, char* name) {
  int n = 0;
  while (c.sce.GetCursor() < c.sce.GetCodeEnd()) {
    const char ch = static_cast<char>(c.sce.ReadU8());
    if (ch == '\0') break;
    if (n < kLabelNameMax) name[n++] = ch;
  }
  name[n] = '\0';
}

void MarkSeen(MOSceRunContext& c, int32_t* table, int32_t index) {
  if (index < 0 || table[index] != 0) return;
  table[index] = 1;
  c.host.SaveSystemData();
}

void FlagCheck(MOSceRunContext& c, int test, bool call) {
  FlagRef f = ReadFlag(c);
  const int32_t v = c.sce.ReadOperand();
  if (!c.Acts() || !f.flag || !Compare(test, *f.flag, v)) {
    c.sce.ReadU32();
    return;
  }
  if (call) {
    Call(c);
  } else {
    Jump(c);
  }
}

// A scene replay keeps the player's auto-saves as they are.
void AutoSave(MOSceRunContext& c) {
  if (c.record->replayScene > 0) return;
  c.host.CaptureThumbnail();
  c.record->resumeOffset = static_cast<int32_t>(c.sce.GetCursor());
  const uint32_t counter = c.system->autoSaveRing % 10;
  const int32_t slot = 100 + static_cast<int32_t>(counter);
  // The ring passes the slot in the system file before the slot is written,
  // and the last auto-save names it only after: a game ended between any two
  // of the writes starts again with the ring past this slot and the newest
  // auto-save kept, whatever the clock says (see ContinueAutoSaveRing).
  c.system->autoSaveRing = (counter + 1) % 10;
  c.host.SaveSystemDataNow();
  // The picture and the last auto-save move on only once the slot is on
  // disk; the ring goes back, in the system file too.
  if (!c.host.SaveSlot(slot)) {
    c.system->autoSaveRing = counter;
    c.host.SaveSystemData();
    if (c.sce.FirstAutoSaveFailure())
      c.host.ShowMessageBox((kAutoSaveFailedText + std::string(MOSysSave::kFileName) + kAutoSaveFailedRest).c_str());
    return;
  }
  c.host.SaveThumbnail(slot);
  c.system->lastAutoSaveSlot = slot;
  c.host.SaveSystemData();
}

}  // namespace

void MOSceLeavePlay(MOSceRunContext& c, int32_t stage) {
  c.host.ChangeStage(stage, 6, false);
  c.host.StopAnime(90);
  c.Request(14);
  c.SetSubState(5);
}

bool MOSceRunFlow(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  const uint8_t op = c.opcode;
  switch (op) {
    case kOpLabel: {
      char name[kLabelNameMax + 1];
      ReadLabelName(c, name);
      if (c.Acts()) c.host.ApplySaveComment(name);
      return true;
    }
    case kOpGoto:
      if (c.Acts()) {
        Jump(c);
      } else {
        sce.ReadU32();
      }
      return true;
    case kOpGosub:
      if (c.Acts()) {
        Call(c);
      } else {
        sce.ReadU32();
      }
      return true;
    case kOpReturn:
      if (c.Acts()) Return(c);
      return true;
    case kOpSkipStop:
    case kOpAutoStop:
      if (c.Acts()) c.Request(op);
      return true;
    case kOpSaveStatus: {
      const char* text = c.Text();
      if (c.Acts()) MOSceCopyText(c.record->caption, sizeof c.record->caption, text);
      return true;
    }
    case kOpAutoSave:
      if (c.Acts()) AutoSave(c);
      return true;
    case kOpFlagAdd:
    case kOpFlagSub:
    case kOpFlagMul:
    case kOpFlagDiv:
    case kOpFlagExc:
    case kOpFlagSet: {
      FlagRef f = ReadFlag(c);
      const int32_t v = sce.ReadOperand();
      if (!c.Acts() || !f.flag) return true;
      Arithmetic(op, f.flag, v);
      FlagWritten(c, f, true);
      return true;
    }
    case kOpFlagGetMovie: {
      FlagRef f = ReadFlag(c);
      if (!c.Acts() || !f.flag) return true;
      *f.flag = c.system->movies;
      FlagWritten(c, f, true);
      return true;
    }
    case kOpFlagRand: {
      FlagRef f = ReadFlag(c);
      const int32_t low = c.ReadI32();
      const int32_t high = c.ReadI32();
      if (!c.Acts() || !f.flag) return true;
      int64_t span = static_cast<int64_t>(high) - low;
      if (span <= 0) span = 1;
      span += 1;
      *f.flag = Wrap(static_cast<int64_t>(low) + c.host.Random() % span);
      FlagWritten(c, f, true);
      return true;
    }
    case kOpFlagCg: {
      const char* name = c.Text();
      if (c.Acts()) MarkSeen(c, c.system->pictureSeen, MOSceFindCG(c.host, name));
      return true;
    }
    case kOpFlagAnime: {
      const char* name = c.Text();
      if (c.Acts()) MarkSeen(c, c.system->movieSeen, MOSceFindMV(c.host, name));
      return true;
    }
    case kOpVideoStart: {
      const uint8_t n = sce.ReadU8();
      if (c.Acts() && n < 200) MarkSeen(c, c.system->sceneUnlocked, n);
      return true;
    }
    case kOpVideoEnd:
      if (c.Acts() && c.record->replayScene > 0) {
        c.host.ChangeStage(4, 6, false);
        c.SetSubState(5);
        c.result = kSceResultPassEnd;
      }
      return true;
    case kOpTimeGet:
    case kOpSkipGet:
    case kOpCtrlGet:
    case kOpMemoryGet: {
      FlagRef f = ReadFlag(c);
      if (!c.Acts() || !f.flag) return true;
      int32_t value = 0;
      if (op == kOpTimeGet) value = static_cast<int32_t>(c.host.TimeMs());
      if (op == kOpSkipGet) value = c.Skipping() ? 1 : 0;
      if (op == kOpCtrlGet) value = c.host.IsCtrlHeld() ? 1 : 0;
      if (op == kOpTimeGet || op == kOpCtrlGet) sce.NoteWorldRead();
      if (op == kOpMemoryGet) value = c.record->replayScene;
      *f.flag = value;
      FlagWritten(c, f, false);
      return true;
    }
    case kOpF2FRand:
      ReadFlag(c);
      sce.ReadU32();
      sce.ReadOperand();
      return true;
    case kOpWordInit:
      sce.ReadU32();
      return true;
    case kOpGetSePlayNow:
      ReadFlag(c);
      return true;
    case kOpWait: {
      const uint32_t ms = sce.ReadU32();
      if (!c.Acts()) return true;
      c.host.SetWaitDeadline(ms);
      if (!c.host.IsCtrlHeld()) c.Request(12);
      return true;
    }
    case kOpKeyWait:
      if (c.Acts()) {
        c.record->resumeOffset = static_cast<int32_t>(c.offset);
        c.Request(2);
      }
      return true;
    case kOpKeyWaitMovie:
      if (c.Acts()) c.Request(7);
      return true;
    case kOpCardSelectLoad:
      if (c.Acts()) {
        c.record->cardResumeOffset = static_cast<int32_t>(c.offset);
        c.host.ChangeStage(23, 6, false);
        c.SetSubState(5);
      }
      return true;
    case kOpProgram: {
      const uint32_t target = sce.ReadU32();
      sce.ReadU32();
      if (!c.Acts()) return true;
      if (target == 0) MOSceLeavePlay(c, 1);
      if (target == 2) MOSceLeavePlay(c, 24);
      if (target == 1) {
        // The story starts again from its first instruction within this pass.
        sce.Rewind();
        c.result = kSceResultGoOn;
      }
      return true;
    }
    default:
      break;
  }
  if (op >= kOpFlagCheckEq && op <= kOpFlagCheckGe) {
    FlagCheck(c, op - kOpFlagCheckEq, false);
    return true;
  }
  if (op >= kOpIfEq && op <= kOpIfGe) {
    FlagCheck(c, op - kOpIfEq, false);
    return true;
  }
  if (op >= kOpFlagCheckGEq && op <= kOpFlagCheckGGe) {
    FlagCheck(c, op - kOpFlagCheckGEq, true);
    return true;
  }
  return false;
}
