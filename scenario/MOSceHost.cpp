// The interpreter's calls, forwarded to the game's service objects.
#include "scenario/MOSceHost.h"

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/Window.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysFlagWindow.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"

namespace {
// MOSceHost has no data members, so this one instance carries no state between calls; what changes
// is in the service objects.
MOSceHost g_baseHost;
// Not owned: a registered host must outlive its use here, so Register(nullptr) has to come before
// it is destroyed.
MOSceHost* g_registeredHost = nullptr;
}  // namespace

// Chooses at each call, so a reference kept across a Register still names the earlier host.
MOSceHost& MOSceHost::Get() { return g_registeredHost ? *g_registeredHost : g_baseHost; }
// Keeps just the latest host; a nested registration has to put the earlier one back itself, since
// null leads to the base.
void MOSceHost::Register(MOSceHost* host) { g_registeredHost = host; }

MOSaveSlot* MOSceHost::GetGameRecord() { return g_sysSave.GetGameData(); }
MOSystemData* MOSceHost::GetSystemData() { return g_sysConfig.GetData(); }
// Gives no result; a caller that must know whether the data reached the disk needs
// SaveSystemDataNow.
void MOSceHost::SaveSystemData() { g_sysConfig.Save(); }
bool MOSceHost::SaveSystemDataNow() { return g_sysConfig.SaveNow(); }
bool MOSceHost::SaveSlot(int32_t slot) { return g_sysSave.SaveSlot(slot); }

// Asks the stage manager anew on each call and caches nothing here; test the result for null
// before use.
MOStage* MOSceHost::GetPlayStage() { return g_sysMain.GetStage(kStagePlay); }
// The destination comes first and both stages are int32_t, so swapped arguments would compile
// unnoticed.
void MOSceHost::ChangeStage(int32_t to, int32_t from, bool immediate) { g_sysMain.ChangeStage(to, from, immediate); }
void MOSceHost::SetWaitDeadline(uint32_t ms) { g_sysMain.SetWaitDeadline(ms); }
void MOSceHost::CaptureThumbnail() { g_sysMain.CaptureThumbnail(); }
void MOSceHost::SaveThumbnail(int32_t slot) { g_sysMain.SaveThumbnail(slot); }
const char* MOSceHost::GetTitle() { return g_sysMain.GetTitle(); }

void MOSceHost::PlayVoice(const char* name, int32_t loop) { g_sysMain.PlayVoice(name, loop); }
void MOSceHost::PlayBgm(int32_t number, int32_t loop, int32_t remember) { g_sysMain.PlayBgm(number, loop, remember); }
void MOSceHost::StopBgm(bool forget) { g_sysMain.StopBgm(forget); }
// The fade time is in seconds, unlike the millisecond times of the picture calls: 2 here means
// what 2000 means there.
void MOSceHost::FadeOutBgm(int32_t seconds, bool forget) { g_sysMain.FadeOutBgm(seconds, forget); }
void MOSceHost::PlaySe(const char* name) { g_sysMain.PlaySe(name); }
void MOSceHost::StopSe() { g_sysMain.StopSe(); }
void MOSceHost::PlayAmbient(const char* name, int32_t channel) { g_sysMain.PlayAmbient(name, channel); }
void MOSceHost::StopAmbient(int32_t channel) { g_sysMain.StopAmbient(channel); }
const char* MOSceHost::GetMovieDir() { return g_sysMain.GetMovieDir(); }

bool MOSceHost::CanOpenFile(const char* path) {
  plat::File file;
  // OpenExisting makes a missing file fail instead of creating it, so the probe leaves no file
  // behind.
  if (!file.Open(path, plat::FileAccess::Read, plat::FileOpen::OpenExisting)) return false;
  // Closed before returning, so no handle from the probe is still open when the caller uses the
  // file.
  file.Close();
  return true;
}

void MOSceHost::PlayMovie(const char* path, int32_t loop, int32_t layerMode) {
  g_sysMain.PlayMovie(path, loop, layerMode);
}
void MOSceHost::SetMovieVolume(int32_t volume) { g_sysMain.SetMovieVolume(volume); }
void MOSceHost::StopMovie() { g_sysMain.StopMovie(); }

void MOSceHost::ShowMessage(const char* voice, const char* name, const char* text, int32_t start) {
  g_sysMessage.ShowMessage(voice, name, text, start);
}
void MOSceHost::ShowWindow(bool show) { g_sysMessage.ShowWindow(show); }
void MOSceHost::CreateWindowButtons() { g_sysMessage.CreateWindowButtons(); }
void MOSceHost::AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t kind) {
  g_sysMessage.AddBacklogEntry(voice, name, text, kind);
}
void MOSceHost::SetChoiceCounts(int32_t shown, int32_t total) { g_sysSelect.SetCounts(shown, total); }
void MOSceHost::AddChoice(int32_t choiceId, int32_t index, const char* caption) {
  g_sysSelect.AddChoice(choiceId, index, caption);
}
void MOSceHost::ShowChoices() { g_sysSelect.ShowChoices(); }
void MOSceHost::DisableAllHitRects() { g_inputControl.DisableAllHitRects(); }
void MOSceHost::RemoveAllWidgets() { g_userInterface.RemoveAll(); }

int32_t MOSceHost::GetCGCount() { return g_sceSystem.GetCGCount(); }
const char* MOSceHost::GetCGName(int32_t index) { return g_sceSystem.GetCGName(index); }
int32_t MOSceHost::GetMVCount() { return g_sceSystem.GetMVCount(); }
const char* MOSceHost::GetMVName(int32_t index) { return g_sceSystem.GetMVName(index); }
void MOSceHost::ApplySaveComment(const char* label) { g_sceSystem.ApplySaveComment(label); }

void MOSceHost::FlagChanged(uint8_t kind, int32_t n) { g_sysFlagWindow.FlagChanged(kind, n); }
void MOSceHost::SetStatusLine(int32_t line, const char* text) { g_sysFlagWindow.SetStatusLine(line, text); }
void MOSceHost::SetScenarioLine(plat::WindowHandle dialog, int32_t controlId, const char* text) {
  g_sysFlagWindow.SetScenarioLine(dialog, controlId, text);
}

bool MOSceHost::IsCtrlHeld() { return plat::IsKeyHeld(plat::kVkControl); }
// A 32-bit millisecond count wraps after about 49.7 days, so measure spans by unsigned
// subtraction: from 0xFFFFFFF0 to 0x00000010 gives 32 ms.
uint32_t MOSceHost::TimeMs() { return plat::TimeMs(); }
int32_t MOSceHost::Random() { return plat::Random(); }
// GetTitle is a virtual call, so a host that overrides it alone changes this caption too.
void MOSceHost::ShowMessageBox(const char* text) { plat::ShowMessageBox(text, GetTitle(), plat::kBoxOk); }
