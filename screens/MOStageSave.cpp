#include "screens/MOStageSave.h"

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "platform/MessageQueue.h"

namespace {

constexpr int32_t kBoxOverwrite = 6;

}  // namespace

MOStageSave::MOStageSave() = default;

int32_t MOStageSave::TitleFromCode() const {
  return GetPreviousStage() == kStagePlay ? kFromSaveOfPlay : kFromSaveOfCard;
}

bool MOStageSave::Update() {
  switch (state_) {
    case kBuild:
      Enter("spSave", "spSaveButton", 10);
      [[fallthrough]];
    case kIdle:
      HoverInfo();
      break;
    case kSaveRequested:
      state_ = kWriteNow;
      break;
    case kWriteNow: {
      const int32_t n = awaiting_;
      awaiting_ = -1;
      const bool written = WriteSlot(n);
      state_ = kIdle;
      // The overwrite box, answered before the write, goes with its lock.
      Refresh();
      lastHovered_ = -1;
      // After a write that worked the focus is on its slot (a box may have
      // held it), whose picture stays with 「保存しました」 until the page is
      // drawn again.
      if (written) focus_ = selection_ = lastHovered_ = 24 + n % 10;
      g_userInterface.Update(focus_);
      DrawPage();
      if (written) {
        ShowLabel(n);
        ShowBanner();
      }
      break;
    }
    default:
      break;
  }
  return false;
}

void MOStageSave::BuildScreen() {
  ClearScreen();
  if (GetPreviousStage() != kStageTitle)
    g_userInterface.AddButton(35, 732, 706, 258, 38, 2, 309, atlas_, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(37, 383, 706, 258, 38, 2, 229, atlas_, -1, -1, -1, nullptr, 0, 1.0, 0);
  MOStageSLBase::BuildScreen();
}

bool MOStageSave::WriteSlot(int32_t n) {
  if (n < 0 || n >= MOSysSave::kSlotCount) return false;
  MOSaveSlot& slot = g_sysSave.GetSlots()[n];
  const MOSaveSlot before = slot;
  if (!g_sysSave.SaveSlot(n)) {
    // Nothing on disk: the page shows what the file holds, the mark stays.
    slot = before;
    TellNotWritten();
    return false;
  }
  g_sysMain.GetSystemData()->lastSaveSlot = n;
  g_sysConfig.Save();
  g_sysMain.SaveThumbnail(n);
  ShowThumbnail(n);
  ShowLabel(n);
  // Input that arrived during the write is dropped; close and the music
  // timer stay.
  plat::MessageQueue::Main().RemoveInput();
  return true;
}

void MOStageSave::Close() {
  LeaveTo(GetPreviousStage(), kStageSave);
  g_sysMain.ResumeMovie();
}

void MOStageSave::SwitchScreen() { LeaveTo(kStageLoad, TitleFromCode()); }

void MOStageSave::Decide() {
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t id = focus_;
  if (!DecideCommon(id, 10)) {
    if (id >= 24 && id <= 33) {
      const int32_t n = GetPage() * 10 + id - 24;
      awaiting_ = n;
      HideBanner();  // an earlier save's
      if (!g_sysSave.IsSlotUsed(n)) {
        state_ = kSaveRequested;
      } else if (!AskConfirm(kBoxOverwrite, kOverwriteBox)) {
        DoConfirmed();
      }
    } else if (id == 35) {
      SwitchScreen();
    } else if (id == 36) {
      Close();
    }
  }
  g_inputControl.ClearKey();
}

void MOStageSave::OnInput(int32_t code) { ListInput(code, 10, false); }
