// Movie requests and display-mode switches of the stage manager.
#include "app/MOSysMain.h"

void MOSysMain::RequestMovie(const char* path, int32_t loop, int32_t layerMode) {}
void MOSysMain::RequestStopMovie() {}
void MOSysMain::PlayMovie(const char* path, int32_t loop, int32_t layerMode) {}
void MOSysMain::StopMovie() {}
void MOSysMain::PauseMovie() {}
void MOSysMain::ResumeMovie() {}
void MOSysMain::StopMovieForReset() {}
void MOSysMain::RestartMovieAfterReset() {}
void MOSysMain::SetMovieVolume(int32_t volume) {}
void MOSysMain::FindMovieDir() {}
void MOSysMain::SetWideFullScreen(bool skipMovie) {}
void MOSysMain::SetFullScreen(bool skipMovie) {}
void MOSysMain::SetWindowed(bool skipMovie) {}
void MOSysMain::ApplyScreenMode(bool skipMovie) {}
