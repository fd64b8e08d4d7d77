/*
 * Answers the graphics layer's questions by passing each one to the global object that holds the
 * state. Nothing is cached here, so every answer is current at the time of the call, and returned
 * pointers lead to data owned elsewhere.
 */
#include "game/MOAppGraphicsHost.h"

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "graphics/GDShow.h"
#include "scenario/MOSysMessage.h"

const char* MOAppGraphicsHost::GetBasePath() { return g_sysMain.GetBasePath(); }
const char* MOAppGraphicsHost::GetTitle() { return g_sysMain.GetTitle(); }
MOSystemData* MOAppGraphicsHost::GetSystemData() { return g_sysConfig.GetData(); }
MOSaveSlot* MOAppGraphicsHost::GetGameRecord() { return g_sysSave.GetGameData(); }
int MOAppGraphicsHost::GetMovieLayerId() { return g_sysMain.GetMovieLayerId(); }
bool MOAppGraphicsHost::IsMovieOpen() { return g_dshow.IsVideoOpen(); }
void MOAppGraphicsHost::StopMovieForReset() { g_sysMain.StopMovieForReset(); }
void MOAppGraphicsHost::RestartMovieAfterReset() { g_sysMain.RestartMovieAfterReset(); }
bool MOAppGraphicsHost::IsMeasuringText() { return g_sysMessage.IsMeasuringText(); }
void MOAppGraphicsHost::AddMeasuredLines(int32_t lines) { g_sysMessage.AddMeasuredLines(lines); }
void MOAppGraphicsHost::SetLastTextLines(int32_t lines) { g_sysMessage.SetLastTextLines(lines); }

int32_t MOAppGraphicsHost::GetPlayMode() {
  // Looks the screen up by its id instead of taking the current one, so the mode is also available
  // while another screen is showing.
  MOStage* play = g_sysMain.GetStage(kStagePlay);
  return play ? play->GetMode() : 0;
}
