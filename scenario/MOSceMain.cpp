#include "scenario/MOSceMain.h"

#include <cstdio>

MOSceMain g_sceMain;

MOSceMain::MOSceMain() {
  for (int i = 0; i < kDebugLineCount; ++i) lineControls_[i] = kDebugFirstLineControl + i;
}

MOSceMain::~MOSceMain() = default;

bool MOSceMain::CheckFlagNumber(const uint16_t* number) { return number && *number < kSceFlagLimit; }

void MOSceMain::EmptyHook() {}
bool MOSceMain::EmptySlot(int32_t) { return false; }

void MOSceMain::Reset() {
  reserved_[0] = 0;
  reserved_[1] = 0;
}

bool MOSceMain::EmptyHookFalse() { return false; }
bool MOSceMain::EmptyHookTrue(int32_t) { return true; }
bool MOSceMain::FillScreen(uint8_t, uint8_t, uint8_t) { return true; }

bool MOSceMain::SetOption(uint8_t option) {
  option_ = option;
  return true;
}

uint8_t MOSceMain::GetOption() { return option_; }

void MOSceMain::Rewind() { code_.Seek(static_cast<int32_t>(MOSceImage::kCodeStart)); }

bool MOSceMain::Seek(uint32_t offset) {
  code_.Seek(offset > code_.GetSize() ? static_cast<int32_t>(code_.GetSize()) : static_cast<int32_t>(offset));
  return true;
}

uint8_t MOSceMain::ReadU8() { return code_.ReadU8(); }
uint16_t MOSceMain::ReadU16() { return code_.ReadU16(); }
uint32_t MOSceMain::ReadU32() { return code_.ReadU32(); }

const char* MOSceMain::GetText(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(texts_.size()) ? texts_[i].c_str() : "";
}

const char* MOSceMain::GetLabelName(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(labels_.size()) ? labels_[i].name.c_str() : "";
}

uint32_t MOSceMain::GetLabelOffset(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(labels_.size()) ? labels_[i].offset : 0;
}

const char* MOSceMain::GetSourceLine(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(sourceLines_.size()) ? sourceLines_[i].c_str() : nullptr;
}

bool MOSceMain::LoadScenario(const char*, MODebugMode) { return false; }
bool MOSceMain::ReadTables() { return true; }
void MOSceMain::ClearTables() {}
void MOSceMain::ResetForTests() {}

bool MOSceMain::Compile(const char*) { return false; }
bool MOSceMain::EmitOp(uint8_t) { return false; }
bool MOSceMain::CompileU8() { return false; }
bool MOSceMain::CompileU16() { return false; }
bool MOSceMain::CompileU32() { return false; }
bool MOSceMain::AddText(const char*, bool, int32_t) { return false; }
bool MOSceMain::DefineLabel(const char*) { return false; }
bool MOSceMain::AddJumpRef(const char*) { return false; }
const char* MOSceMain::NextSystemLabel() {
  std::snprintf(sysLabel_, sizeof sysLabel_, "_SYSLABEL_%05d", sysLabelCounter_++);
  return sysLabel_;
}
void MOSceMain::OpenCompileLog() {}
void MOSceMain::AppendLineRef(GString&) {}
bool MOSceMain::CompileIf() { return false; }
bool MOSceMain::CompileOperand(const char*, bool) { return false; }
bool MOSceMain::IsFlagOperand(const char* token, bool leftSide) {
  return leftSide || (token && (token[0] == 'g' || token[0] == 'f'));
}
