// The card-select target.
#include "app/MOStageCard.h"

#include "app/MOSysMain.h"

void MOStageCard::Reset() { state_ = kEnterFresh; }

bool MOStageCard::Update() {
  if (state_ == kWaiting) return false;
  // After a load the game resumes from the restored record, otherwise from
  // where the scenario asked for the card select.
  const int32_t resume = state_ == kEnterAfterLoad ? kSubResumeLoad : kSubResumeMenu;
  state_ = kWaiting;
  g_sysMain.ChangeStage(kStagePlay, kStageCard, false);
  if (MOStage* play = g_sysMain.GetStage(kStagePlay)) play->SetSubState(resume);
  return false;
}
