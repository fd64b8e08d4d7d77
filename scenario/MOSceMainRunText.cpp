// Text and choice instructions: message lines, text blocks, the message
// window's visibility, choice lists and their switches.
#include <string>

#include "scenario/MOSceOpcode.h"
#include "scenario/MOSceRunContext.h"
#include "scenario/MOSysSelect.h"

namespace {

constexpr int kSwitchCount = 10;
// "選択"
constexpr const char* kChoiceBacklogName = "\x91\x49\x91\xf0";

void Message(MOSceRunContext& c) {
  const uint8_t op = c.opcode;
  // Stores the offset of the opcode byte, not the cursor behind it, so a resume there runs the
  // whole instruction again.
  if (c.mode != kSceModeSkip) c.record->resumeOffset = static_cast<int32_t>(c.offset);
  const bool hasVoice = op == kOpMessageVoiceName || op == kOpMessageVoice;
  const bool hasName = op == kOpMessageVoiceName || op == kOpMessageName;
  const char* voice = hasVoice ? c.Text() : nullptr;
  const char* name = hasName ? c.Text() : nullptr;
  const char* text = c.Text();
  const int32_t serial = c.ReadI32();
  if (c.mode == kSceModeSkip) return;
  // Case search gets this far too: the line counts as read although it is not shown.
  c.sce.MarkTextRead(serial);
  if (!c.Acts()) return;
  c.host.ShowMessage(voice, name, text, 0);
  c.Request(1);
  if (hasVoice) c.host.PlayVoice(voice, 0);
}

// All lines of the block go to the message window in one step; any other
// instruction inside it is read over without acting.
void TextBlock(MOSceRunContext& c) {
  // A block start nested in another block arrives here in skip mode and returns at once. The outer
  // loop then reads the nested lines as its own, and the first kOpTextEnd ends the outer block.
  if (c.mode == kSceModeSkip) return;
  c.record->resumeOffset = static_cast<int32_t>(c.offset);
  MOSceMain& sce = c.sce;
  int32_t start = 0;
  for (;;) {
    const uint32_t at = sce.GetCursor();
    // kOpEnd is only looked at, not consumed, so the cursor still stands on it for the caller.
    if (at >= sce.GetCodeEnd() || sce.GetCode().GetBuffer()[at] == kOpEnd) return;
    const uint8_t op = sce.ReadU8();
    if (op == kOpTextEnd) return;
    if (op == kOpMessageName) {
      const char* name = c.Text();
      const char* text = c.Text();
      sce.MarkTextRead(c.ReadI32());
      if (c.Acts()) c.host.ShowMessage(nullptr, name, text, start);
      // A start time holds for one line: after 500 the next line gets 500 and the one after it 0.
      // The value -1 stays in force until another start time replaces it.
      if (start != -1) start = 0;
    } else if (op == kOpTextStartTime) {
      start = c.ReadI32();
    } else {
      // The copy keeps the changed mode, opcode and offset out of the caller's context, while the
      // shared engine reference still moves the one cursor past the operands.
      MOSceRunContext inner = c;
      inner.mode = kSceModeSkip;
      inner.opcode = op;
      inner.offset = at;
      MOSceExecute(inner);
    }
  }
}

void Select(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  const int count = sce.ReadU8();
  if (!c.Acts()) {
    for (int i = 0; i < count; ++i) {
      // Each case is two 32-bit operands, id and caption, passed over unread.
      sce.ReadU32();
      sce.ReadU32();
    }
    return;
  }
  c.record->resumeOffset = static_cast<int32_t>(c.offset);
  c.record->cardResumeOffset = 0;
  c.host.CreateWindowButtons();
  // At most five offered cases are shown.
  auto offered = [&](int i) { return MOSysSelect::IsCaseOffered(*c.record, i); };
  int shown = 0;
  // Counted in a pass of its own, because the host is told the number shown before the first
  // choice is added.
  for (int i = 0; i < count; ++i) {
    if (offered(i)) ++shown;
  }
  if (shown > MOSysSelect::kMaxShown) shown = MOSysSelect::kMaxShown;
  c.host.SetChoiceCounts(shown, count);
  std::string backlog;
  int k = 0;
  for (int i = 0; i < count; ++i) {
    int32_t id = c.ReadI32();
    const char* caption = c.Text();
    // Tested after both operands are read, so cases that are not offered, or come after the fifth,
    // still move the cursor on.
    if (!offered(i) || k >= MOSysSelect::kMaxShown) continue;
    if (id < 0 || id >= static_cast<int32_t>(MOSceMain::kChoiceIdLimit)) id = -1;
    c.host.AddChoice(id, k, caption);
    // Numbers follow the shown position, not the case index: with case 1 left out, cases 0 and 2
    // give "1. A@n2. B@n".
    backlog += std::to_string(k + 1);
    backlog += ". ";
    backlog += caption;
    backlog += "@n";
    ++k;
  }
  c.host.ShowChoices();
  c.host.AddBacklogEntry(nullptr, kChoiceBacklogName, backlog.c_str(), 0);
  c.Request(3);
}

}  // namespace

bool MOSceRunText(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  switch (c.opcode) {
    case kOpMessageVoiceName:
    case kOpMessageName:
    case kOpMessageVoice:
    case kOpMessage:
      Message(c);
      return true;
    case kOpTextSet:
      TextBlock(c);
      return true;
    case kOpTextEnd:
      return true;
    case kOpTextStartTime:
      sce.ReadU32();
      return true;
    case kOpShowWindow: {
      const uint8_t show = sce.ReadU8();
      if (!c.Acts()) return true;
      if (show == 1) {
        c.host.ShowWindow(true);
      } else {
        c.host.ShowWindow(false);
        c.host.DisableAllHitRects();
        c.host.RemoveAllWidgets();
      }
      return true;
    }
    case kOpClearText:
      sce.ReadU32();
      return true;
    case kOpSelect:
      Select(c);
      return true;
    case kOpSelectSwitch: {
      const uint8_t number = sce.ReadU8();
      const uint8_t value = sce.ReadU8();
      // Switches are numbered from 1 in the code and stored from 0; other numbers are read and
      // dropped.
      if (c.Acts() && number >= 1 && number <= kSwitchCount) c.record->choiceSwitch[number - 1] = value;
      return true;
    }
    default:
      return false;
  }
}
