// Movie requests and display-mode switches of the stage manager.
#include <cstring>
#include <string>

#include "app/MODisplayMode.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace {
constexpr uint32_t kSettleAfterResetMs = 100;
constexpr uint32_t kModeCurtainMs = 400;
constexpr uint32_t kWideWidth = 1280;
}  // namespace

// Stores the request and raises its flag; nothing is played here. A refused path leaves path,
// loop, layer mode and flag as they were, so an earlier request stays intact.
void MOSysMain::RequestMovie(const char* path, int32_t loop, int32_t layerMode) {
  // A path that does not fit the request is refused, never cut.
  if (!path || std::strlen(path) >= sizeof(requestedMoviePath_)) return;
  // The terminator is copied too: a 9-character path moves 10 bytes, which the length check above
  // has shown to fit.
  std::memcpy(requestedMoviePath_, path, std::strlen(path) + 1);
  requestedLoop_ = loop;
  requestedLayerMode_ = layerMode;
  movieRequest_ = 1;
}

void MOSysMain::RequestStopMovie() { stopMovieRequest_ = 1; }

void MOSysMain::PlayMovie(const char* path, int32_t loop, int32_t layerMode) {
  g_dshow.Open(window_);
  g_dshow.Play(path, loop);
  // A negative mode means the one used last. Mode 1 moves the movie from its normal layer to the
  // high one, with every colour component at 255.
  if (layerMode < 0) layerMode = movieLayerMode_;
  if (layerMode == 1) {
    if (const MOLayer* movie = g_layerControl.GetLayer(kLayerMovie)) {
      // The layer is copied before FreeLayer, so SetLayer does not depend on a pointer to a freed
      // layer.
      MOLayer high = *movie;
      high.id = kLayerMovieHigh;
      for (float& c : high.color) c = 255.0f;
      g_layerControl.FreeLayer(kLayerMovie);
      g_layerControl.SetLayer(&high);
    }
  }
  movieLayerMode_ = layerMode;
}

// Clearing the recorded path makes this stop final, because ResumeMovie and RestartMovieAfterReset
// replay only what is recorded. PauseMovie leaves the path in place and can be undone.
void MOSysMain::StopMovie() {
  GetGameRecord()->movie[0] = '\0';
  g_dshow.Stop(0);
  g_layerControl.FreeLayer(kLayerMovieHigh);
}

void MOSysMain::PauseMovie() { g_dshow.Stop(0); }

void MOSysMain::ResumeMovie() {
  MOSaveSlot* record = GetGameRecord();
  if (GetSystemData()->movies == 1) {
    if (record->movie[0] != '\0') ReplayRecordedMovie();
  } else {
    // With movies switched off, resuming becomes a full stop that also forgets the path, so
    // switching them on later does not bring this movie back.
    StopMovie();
  }
}

void MOSysMain::StopMovieForReset() { g_dshow.Stop(0); }

void MOSysMain::RestartMovieAfterReset() {
  MOSaveSlot* record = GetGameRecord();
  if (currentStage_ != kStagePlay || record->movie[0] == '\0') return;
  ReplayRecordedMovie();
}

void MOSysMain::ReplayRecordedMovie() {
  // The record supplies only the path. Loop flag and layer mode are those of the last playback,
  // and the volume is applied again after each start.
  PlayMovie(GetGameRecord()->movie, g_dshow.GetLoopFlag(), movieLayerMode_);
  SetMovieVolume(GetSystemData()->volume[1]);
}

// Looks for op.mpg in the program's movie folder, then on the disc. If neither has it, movieDir_
// becomes the base path itself, without a movie subfolder.
void MOSysMain::FindMovieDir() {
  std::string dir = std::string(GetBasePath()) + "\\movie\\";
  if (plat::FileExists((dir + "op.mpg").c_str())) {
    movieDir_.Assign(dir.c_str());
    return;
  }
  // No disc gives an empty root: never a path at the file-system root.
  const GString root = GetDiscRoot();
  if (root.GetLength() > 0) {
    std::string disc = std::string(root.GetBuffer()) + "setup\\movie\\";
    if (plat::FileExists((disc + "op.mpg").c_str())) {
      movieDir_.Assign(disc.c_str());
      return;
    }
  }
  movieDir_.Assign(GetBasePath());
}

void MOSysMain::SetWideFullScreen(bool skipMovie) {
  // The thumbnail is parked as a file and its texture released before ApplyScreenMode resets the
  // device.
  StashThumbnail();
  MOSystemData* data = GetSystemData();
  if (data->displayMode == kDisplayWide) return;
  // The result of the switch decides the stored mode: anything but 1 means the wide mode was not
  // obtained and plain full screen is recorded.
  data->displayMode = SetFullScreenMode(0, 0) == 1 ? kDisplayWide : kDisplayFull;
  ApplyScreenMode(skipMovie);
  if (MOStage* stage = GetCurrentStage()) stage->OnDisplayModeChanged();
  g_systemMessageBox.CreateButtons();
}

void MOSysMain::SetFullScreen(bool skipMovie) {
  StashThumbnail();
  MOSystemData* data = GetSystemData();
  if (data->displayMode == kDisplayFull) return;
  data->displayMode = kDisplayFull;
  SetFullScreenMode(screenWidth_, screenHeight_);
  ApplyScreenMode(skipMovie);
  if (MOStage* stage = GetCurrentStage()) stage->OnDisplayModeChanged();
  g_systemMessageBox.CreateButtons();
}

void MOSysMain::SetWindowed(bool skipMovie) {
  StashThumbnail();
  MOSystemData* data = GetSystemData();
  if (data->displayMode == kDisplayWindow) return;
  data->displayMode = kDisplayWindow;
  SetWindowedMode();
  ApplyScreenMode(skipMovie);
  if (MOStage* stage = GetCurrentStage()) stage->OnDisplayModeChanged();
  g_systemMessageBox.CreateButtons();
}

void MOSysMain::ApplyScreenMode(bool skipMovie) {
  g_dshow.Stop(0);  // a movie the curtain stopped keeps its position
  const int32_t mode = GetDisplayMode();
  // A mode outside this range skips the resize and reset, but the curtain fade, the movie and the
  // new frame still follow.
  if (mode >= kDisplayWindow && mode <= kDisplayWide) {
    const uint32_t width = mode == kDisplayWide ? kWideWidth : static_cast<uint32_t>(screenWidth_);
    const uint32_t height = static_cast<uint32_t>(screenHeight_);
    g_graSystem.SetScreenSize(static_cast<int>(width), static_cast<int>(height));
    plat::gfx::PresentParams* params = g_graSystem.GetPresentParams();
    // The parameters must be complete before ResetDevice. Only the width depends on the wide mode;
    // the height is the same in each mode.
    params->backBufferWidth = width;
    params->backBufferHeight = height;
    params->windowed = mode == kDisplayWindow;
    // The window follows the reset: windowed it is centred with a client
    // area of the back-buffer size, full screen it covers the desktop.
    g_graSystem.ResetDevice();
    plat::SleepMs(kSettleAfterResetMs);
  }
  g_layerControl.FadeOutGroup(kGroupModeCurtain, kModeCurtainMs, 0, 0);
  if (!skipMovie) {
    // Replay waits until the reset is over. With skipMovie the movie stays stopped, but its path
    // remains recorded.
    if (GetGameRecord()->movie[0] != '\0') ReplayRecordedMovie();
  }
  g_graSystem.BeginFrame();
}
