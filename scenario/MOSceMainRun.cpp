// The interpreter core: one step, a pass, the case search, operands, read
// marks and the scenario window's lines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/SjisText.h"
#include "scenario/MOSceImage.h"
#include "scenario/MOSceOpcode.h"
#include "scenario/MOSceRunContext.h"

namespace {

// "シナリオの" N "行目のあたりで、待ちのない繰り返しが終わりません。\nタイトルに戻ります。"
constexpr char kRunawayLine1[] = "\x83\x56\x83\x69\x83\x8a\x83\x49\x82\xcc";
constexpr char kRunawayLine2[] =
    "\x8d\x73\x96\xda\x82\xcc\x82\xa0\x82\xbd\x82\xe8\x82\xc5\x81\x41\x91\xd2\x82\xbf\x82\xcc\x82\xc8\x82\xa2"
    "\x8c\x4a\x82\xe8\x95\xd4\x82\xb5\x82\xaa\x8f\x49\x82\xed\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"
    "\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42";
// "シナリオで、待ちのない繰り返しが終わりません。\nタイトルに戻ります。"
constexpr char kRunawayText[] =
    "\x83\x56\x83\x69\x83\x8a\x83\x49\x82\xc5\x81\x41\x91\xd2\x82\xbf\x82\xcc\x82\xc8\x82\xa2\x8c\x4a\x82\xe8"
    "\x95\xd4\x82\xb5\x82\xaa\x8f\x49\x82\xed\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"
    "\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xc9\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42";

bool IsEffectWait(int32_t mode) { return mode == 8 || mode == 9 || mode == 11; }

// The line-map entry of the instruction whose opcode ends at `after` (the
// entries hold the offset just after each opcode), searched from the first
// up to the first unused one; null when there is none.
const MOSceDebugEntry* FindMapEntry(const MOSceDebugEntry* map, int32_t count, uint32_t after) {
  for (int32_t i = 0; i < count; ++i) {
    const MOSceDebugEntry& entry = map[i];
    if (entry.offset == 0) return nullptr;
    if (entry.offset == after) return &entry;
  }
  return nullptr;
}

// The scenario window: the 26 source lines around the line of the
// instruction just read, its own line in row 12.
void ShowDebugLines(MOSceMain& sce, MOSceHost& host) {
  const MOSceDebugEntry* entry = FindMapEntry(sce.GetLineMap(), sce.GetLineMapCount(), sce.GetCursor());
  if (!entry) return;
  // Any line number a damaged map holds: computed wide.
  const int64_t first = int64_t{entry->line} - 11;
  for (int32_t k = 0; k < MOSceMain::kDebugLineCount; ++k) {
    const int64_t line = first + k;
    if (line < 0 || line >= MOSceMain::kMaxSourceLines) continue;
    const char* text = sce.GetSourceLine(static_cast<int32_t>(line));
    host.SetScenarioLine(sce.GetDebugDialog(), MOSceMain::kDebugFirstLineControl + k, text ? text : " ");
  }
}

}  // namespace

bool MOSceCopyText(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return false;
  if (!src) src = "";
  const size_t n = std::strlen(src);
  const size_t cut = plat::SjisPrefixLength(src, n, size - 1);
  std::memcpy(dst, src, cut);
  dst[cut] = '\0';
  return cut == n;
}

namespace {
// The picture-seen and movie-seen marks of the system data bound the indices.
constexpr int32_t kCGSeenCount = 800;
constexpr int32_t kMovieSeenCount = 200;

bool SameName(const char* entry, const char* name) { return entry && name && plat::StrCmpI(entry, name) == 0; }
}  // namespace

int32_t MOSceFindCG(MOSceHost& host, const char* name) {
  const int32_t count = std::min(host.GetCGCount(), kCGSeenCount);
  for (int32_t i = 0; i < count; ++i) {
    if (SameName(host.GetCGName(i), name)) return i;
  }
  return -1;
}

int32_t MOSceFindMV(MOSceHost& host, const char* name) {
  const int32_t count = std::min(host.GetMVCount(), kMovieSeenCount);
  for (int32_t i = 0; i < count; ++i) {
    if (SameName(host.GetMVName(i), name)) return i;
  }
  return -1;
}

uint8_t MOSceMain::Step(int32_t mode, int32_t skipBusyTest) {
  MOSceHost& host = MOSceHost::Get();
  MOSaveSlot* record = host.GetGameRecord();
  MOSystemData* system = host.GetSystemData();
  MOStage* stage = host.GetPlayStage();
  if (!record || !system) return kSceResultPassEnd;
  if (skipBusyTest != 1 && stage && IsEffectWait(stage->GetMode())) return kSceResultPassEnd;
  record->cardResumeOffset = 0;

  // No code at the cursor (the end opcode, or outside the code): the story
  // has run off its code, and ends as Program does for the title. The pass
  // ends and the cursor stays; a case search only stops here.
  const uint32_t offset = GetCursor();
  if (offset < MOSceImage::kCodeStart || offset >= GetCodeEnd() || code_.GetBuffer()[offset] == kOpEnd) [[unlikely]] {
    if (mode == kSceModeRun) EndOfCode();
    return kSceResultPassEnd;
  }

  MOSceRunContext c{*this, host, record, system, stage, mode, ReadU8(), offset, 0};
  c.result = c.opcode;
  if (debugFlag_ == 1 && debugDialog_) ShowDebugLines(*this, host);

  if (c.opcode == kOpAnimeStage || c.opcode == kOpAnimeStageEnd) {
    if (c.Acts()) {
      if (c.opcode == kOpAnimeStage) {
        keptMode_ = c.PlayMode();
        c.Request(17);
      } else {
        c.Request(keptMode_);
      }
    }
  } else if (c.opcode == kOpCase) {
    const uint8_t number = ReadU8();
    if (mode == kSceModeSearch && number == caseTarget_) c.result = kSceResultCaseFound;
  } else {
    MOSceExecute(c);
  }
  return c.result;
}

void MOSceExecute(MOSceRunContext& c) {
  if (MOSceRunFlow(c)) return;
  if (MOSceRunText(c)) return;
  if (MOSceRunPicture(c)) return;
  if (c.opcode == kOpCase) {
    c.sce.ReadU8();
    return;
  }
  if (c.opcode == kOpAnimeStage || c.opcode == kOpAnimeStageEnd) return;
  MOSceRunSound(c);
}

bool MOSceMain::Run(int32_t mode, int32_t skipBusyTest) {
  readWorld_ = false;
  for (int32_t step = 0; step < passSlice_; ++step) {
    const uint8_t result = Step(mode, skipBusyTest);
    if (result == kOpWait || result >= kOpPassEnd) {
      ResetRunOn();
      return result != kOpWait;
    }
  }
  slicesWithoutStop_ = std::min(slicesWithoutStop_, INT32_MAX - 1) + 1;
  slicesWithoutRead_ = readWorld_ ? 0 : std::min(slicesWithoutRead_ + 1, kRunawaySlices);
  if (slicesWithoutRead_ >= kRunawaySlices && mode == kSceModeRun) EndRunaway();
  return true;
}

void MOSceMain::ResetRunOn() {
  slicesWithoutStop_ = 0;
  slicesWithoutRead_ = 0;
}

void MOSceMain::EndOfCode() {
  MOSceHost& host = MOSceHost::Get();
  MOSceRunContext c{*this, host, host.GetGameRecord(), host.GetSystemData(), host.GetPlayStage(), kSceModeRun,
                    kOpEnd, GetCursor(), kSceResultPassEnd};
  MOSceLeavePlay(c, 1);
}

void MOSceMain::EndRunaway() {
  ResetRunOn();
  MOSceHost& host = MOSceHost::Get();
  const int32_t line = SourceLineAt(GetCursor());
  if (line > 0) {
    host.ShowMessageBox((kRunawayLine1 + std::to_string(line) + kRunawayLine2).c_str());
  } else {
    host.ShowMessageBox(kRunawayText);
  }
  MOSceRunContext c{*this, host, host.GetGameRecord(), host.GetSystemData(), host.GetPlayStage(), kSceModeRun,
                    0, GetCursor(), 0};
  MOSceLeavePlay(c, 1);
}

int32_t MOSceMain::SourceLineAt(uint32_t offset) const {
  std::vector<MOSceDebugEntry> read;
  const std::vector<MOSceDebugEntry>* map = &lineMap_;
  if (map->empty()) {
    read = ReadLineMap();
    map = &read;
  }
  const MOSceDebugEntry* entry = FindMapEntry(map->data(), static_cast<int32_t>(map->size()), offset + 1);
  if (!entry) return 0;
  // The entry holds the tokenizer's 0-based line counter minus 1.
  const int64_t line = int64_t{entry->line} + 2;
  return line > 0 && line <= INT32_MAX ? static_cast<int32_t>(line) : 0;
}

bool MOSceMain::GotoChoice(int32_t n) {
  caseTarget_ = n;
  // Each step of the search moves forward; it stops at the case, or where
  // no code is left.
  for (;;) {
    const uint8_t result = Step(kSceModeSearch, 0);
    if (result == kSceResultCaseFound || result == kSceResultPassEnd) break;
  }
  return true;
}

int32_t MOSceMain::ReadOperand() {
  const uint8_t kind = ReadU8();
  switch (kind) {
    case kOperandLocalFlag:
    case kOperandGlobalFlag: {
      const int32_t* flag = GetFlagPtr(kind);
      return flag ? *flag : 0;
    }
    case kOperandImmediate:
      return static_cast<int32_t>(ReadU32());
    case kOperandC:
    case kOperandV:
      ReadU16();
      return 0;
    default:
      return 0;
  }
}

int32_t* MOSceMain::GetFlagPtr(uint8_t kind) {
  if (kind != kOperandLocalFlag && kind != kOperandGlobalFlag) return nullptr;
  const uint16_t number = ReadU16();
  if (number >= kSceFlagLimit) return nullptr;
  MOSceHost& host = MOSceHost::Get();
  if (kind == kOperandGlobalFlag) {
    MOSystemData* system = host.GetSystemData();
    return system ? &system->globalFlags[number] : nullptr;
  }
  MOSaveSlot* record = host.GetGameRecord();
  return record ? &record->localFlags[number] : nullptr;
}

void MOSceMain::NotifyFlagChanged(uint8_t kind, uint16_t number) {
  if (debugFlag_ == 1) MOSceHost::Get().FlagChanged(kind, number);
}

void MOSceMain::MarkTextRead(int32_t serial) {
  if (serial < 0 || serial >= static_cast<int32_t>(kSerialLimit)) return;
  MOSceHost& host = MOSceHost::Get();
  MOSystemData* system = host.GetSystemData();
  if (!system) return;
  uint8_t& mark = system->readMarks[serial];
  if (mark & 1) return;
  if (system->skipUnread == 0) {
    if (MOStage* stage = host.GetPlayStage()) stage->SetState(14);
  }
  mark |= 1;
}

