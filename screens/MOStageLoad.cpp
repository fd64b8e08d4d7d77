/*
 * Shows the save slots for loading and turns a chosen one into a pending load. Decide maps the
 * focused button to a slot, Load checks it against the save file, and Close then returns to the
 * previous stage with the slot number already set. The list drawing and the common buttons come
 * from MOStageSLBase.
 */
#include "screens/MOStageLoad.h"

#include <memory>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "platform/MessageBox.h"

namespace {

// "このデータはロードできません。"
constexpr const char kNotLoadableText[] =
    "\x82\xb1\x82\xcc\x83\x66\x81\x5b\x83\x5e\x82\xcd\x83\x8d\x81\x5b\x83\x68\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    "\x81\x42";

}  // namespace

// Reads the file into a separate MOSysSave, so the answer reflects what is stored and g_sysSave is
// left untouched. A number out of range or a failed read gives false.
bool MOStageLoad::SlotOnDisk(int32_t n) {
  if (n < 0 || n >= MOSysSave::kSlotCount) return false;
  auto probe = std::make_unique<MOSysSave>();
  return probe->Load() && probe->IsSlotUsed(n);
}

void MOStageLoad::ReportNotLoadable() {
  plat::ShowMessageBox(kNotLoadableText, g_sysMain.GetTitle(), plat::kBoxIconError);
}

MOStageLoad::MOStageLoad() = default;

int32_t MOStageLoad::TitleFromCode() const {
  return GetPreviousStage() == kStagePlay ? kFromLoadOfPlay : kFromLoadOfCard;
}

bool MOStageLoad::Update() {
  switch (state_) {
    case kBuild:
      Enter("spLoad", "spLoadButton", 11);
      break;
    case kIdle:
      HoverInfo();
      break;
    default:
      break;
  }
  return false;
}

void MOStageLoad::BuildScreen() {
  ClearScreen();
  if (!FromTitle()) {
    g_userInterface.AddButton(35, 732, 706, 258, 38, 2, 309, atlas_, -1, -1, -1, nullptr, 0, 1.0, 0);
    g_userInterface.AddButton(37, 383, 706, 258, 38, 2, 229, atlas_, -1, -1, -1, nullptr, 0, 1.0, 0);
  }
  g_userInterface.AddButton(10, 719, 24, 80, 47, 402, 317, atlas_, 0, 0, -1, nullptr, 0, 1.0, 0);
  MOStageSLBase::BuildScreen();
}

void MOStageLoad::Close() {
  LeaveTo(GetPreviousStage(), kStageLoad);
  g_sysMain.ResumeMovie();
}

void MOStageLoad::SwitchScreen() { LeaveTo(kStageSave, TitleFromCode()); }

void MOStageLoad::Load(int32_t n) {
  // A slot the file does not hold (a failed write, a deleted file) stays.
  if (!SlotOnDisk(n)) {
    ReportNotLoadable();
    g_inputControl.ClearKey();
    return;
  }
  // The slot has to be pending before Close asks for the stage change.
  g_sysMain.SetPendingLoadSlot(n);
  Close();
}

void MOStageLoad::Decide() {
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t id = focus_;
  if (DecideCommon(id, 11)) return;
  if (id >= 24 && id <= 33) {
    // Ten slots to a page: button 27 on page 2 is slot 23. A slot unused in memory is ignored
    // without a message; Load reports one missing from the file.
    const int32_t n = GetPage() * 10 + id - 24;
    if (g_sysSave.IsSlotUsed(n)) Load(n);
  } else if (id == 35) {
    SwitchScreen();
  } else if (id == 36) {
    Close();
  }
}

void MOStageLoad::OnInput(int32_t code) { ListInput(code, 11, true); }
