// The message window's questions to the application core, kept apart from the
// drawing code.
#include "app/MOStage.h"
#include "app/MOSysMain.h"
#include "graphics/MOSaveSlot.h"
#include "scenario/MOSysMessage.h"

// The current stage is fetched anew on each call and never kept, so the answer follows a screen
// change at once.
int32_t MOSysMessage::StageMode() {
  MOStage* stage = g_sysMain.GetCurrentStage();
  return stage ? stage->GetMode() : -1;
}

int32_t MOSysMessage::StageSubState() {
  MOStage* stage = g_sysMain.GetCurrentStage();
  return stage ? stage->GetSubState() : -1;
}

// Yields 0 both without a game record and for a record whose replayScene is 0, so a caller cannot
// tell these apart.
int32_t MOSysMessage::ReplayScene() {
  const MOSaveSlot* record = g_sysMain.GetGameRecord();
  return record ? record->replayScene : 0;
}

const char* MOSysMessage::WindowTitle() { return g_sysMain.GetTitle(); }

void MOSysMessage::PlayVoice(const char* voice) { g_sysMain.PlayVoice(voice, 0); }

void MOSysMessage::ReleaseThumbnail() { g_sysMain.ReleaseThumbnail(); }
