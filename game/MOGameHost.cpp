/*
 * Forwards the application core's requests to the stage factory, the message window and the save
 * loader, keeping no state.
 */
#include "game/MOGameHost.h"

#include "game/MOStageFactory.h"
#include "game/MOSysSaveLoad.h"
#include "scenario/MOSysMessage.h"

MOStage* MOGameHost::CreateStage(int32_t id) { return MOCreateStage(id); }
void MOGameHost::ShowMessageWindow(bool show) { g_sysMessage.ShowWindow(show); }
void MOGameHost::RedrawMessageWindow() { g_sysMessage.Redraw(); }
bool MOGameHost::LoadSlot(int32_t n) { return MOLoadSaveSlot(n); }
