// The stage manager: construction, screens, frame and screen switch.
#include "app/MOSysMain.h"

#include "graphics/MOGraphicsHost.h"

MOSysMain g_sysMain;

MOSysMain::MOSysMain() {}

MOSysMain::~MOSysMain() { Release(); }

bool MOSysMain::Init(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand) {
  return true;
}

void MOSysMain::Release() {}

MOStage* MOSysMain::GetStage(int32_t id) const {
  if (id < 0 || id >= kStageCount) return nullptr;
  return stages_[id];
}

void MOSysMain::SetBasePath(const char* path) {}

void MOSysMain::SetWaitDeadline(uint32_t ms) {}
bool MOSysMain::IsBeforeDeadline() const { return false; }

bool MOSysMain::RunFrame() { return GetCurrentStage() != nullptr; }
void MOSysMain::ChangeStage(int32_t to, int32_t from, bool immediate) {}
void MOSysMain::DoStageSwitch() {}
void MOSysMain::SetStage(int32_t id, MOStage* stage) {}
void MOSysMain::DeleteThumbnailFile() {}

MOSaveSlot* MOSysMain::GetGameRecord() { return MOGraphicsHost::Get().GetGameRecord(); }
MOSystemData* MOSysMain::GetSystemData() { return MOGraphicsHost::Get().GetSystemData(); }
