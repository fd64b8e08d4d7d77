// Sound routing of the stage manager (bodies come with the routing service).
#include "app/MOSysMain.h"

void MOSysMain::InitVoicePack() {}
char MOSysMain::FindDiscDrive() { return 0; }
bool MOSysMain::IsDriveType(char letter, int32_t type) { return false; }
bool MOSysMain::FindBgmFile(GString* outPath, const char* fileName) { return false; }
bool MOSysMain::IsVoiceEnabled(const char* name) { return false; }
int32_t MOSysMain::GetVoiceVolume(const char* name) { return 100; }
void MOSysMain::PlayVoice(const char* name, int32_t loop) {}
bool MOSysMain::VoiceExists(const char* name) { return false; }
void MOSysMain::StopVoice() {}
void MOSysMain::PlaySe(const char* name) {}
void MOSysMain::StopSe() {}
GSoundHandle MOSysMain::GetAmbientChannel(int32_t type) { return 0; }
void MOSysMain::PlayAmbient(const char* name, int32_t type) {}
void MOSysMain::StopAmbient(int32_t type) {}
void MOSysMain::SetAmbientVolume(int32_t type, GSoundHandle channel) {}
void MOSysMain::SetChannelVolume(GSoundHandle channel, int32_t volume) {}
void MOSysMain::SetTestChannelVolume(GSoundHandle channel, int32_t volume) {}
void MOSysMain::PlayBgm(int32_t number, int32_t loop, int32_t remember) {}
void MOSysMain::UpdateBgm(bool force) {}
void MOSysMain::StopBgm(bool forget) {}
void MOSysMain::FadeOutBgm(int32_t seconds, bool forget) {}
void MOSysMain::PlaySampleBgm(const char* name, bool forget) {}
void MOSysMain::StopBgmAndAmbient() {}
void MOSysMain::RestoreSoundFromSave() {}
void MOSysMain::OnSoundTimer() {}
void MOSysMain::PlayTestSound(const char* name, GSoundHandle channel, int32_t volume) {}
void MOSysMain::PlayTestSe(const char* name) {}
void MOSysMain::StopChannel(GSoundHandle channel) {}
int32_t MOSysMain::IsChannelPlaying(GSoundHandle handle) { return 0; }
void MOSysMain::SilenceBgm() {}
