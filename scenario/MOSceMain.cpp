/*
 * Holds the engine's small parts: the code cursor, the index-checked reads of the loaded tables
 * and the slots that have no effect. Rewind or Seek places the cursor, and the Read calls take
 * values from there. An index outside a table gives an empty text or offset 0, while a source line
 * gives null, which tells a missing line from an empty one.
 */
#include "scenario/MOSceMain.h"

#include <cstdio>

MOSceMain::MOSceMain() {
  for (int i = 0; i < kDebugLineCount; ++i) lineControls_[i] = kDebugFirstLineControl + i;
}

MOSceMain::~MOSceMain() = default;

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

bool MOSceMain::FirstAutoSaveFailure() {
  const bool first = !autoSaveFailureTold_;
  autoSaveFailureTold_ = true;
  return first;
}

void MOSceMain::Rewind() { code_.Seek(static_cast<int32_t>(MOSceImage::kCodeStart)); }

bool MOSceMain::Seek(uint32_t offset) {
  // The offset is cut to the image size before the cast, because 0xFFFFFFFF would otherwise reach
  // the cursor as -1.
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


