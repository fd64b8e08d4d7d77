/*
 * Answers the graphics services from values held in the object: the setters overwrite them, and
 * Reset, which the constructor also runs, puts the starting ones back. System data and game record
 * are handed out as pointers to the members, so callers read and change the host's own copies.
 */
#include "graphics/MODefaultGraphicsHost.h"

#include "graphics/GDShow.h"
#include "graphics/MOLayerId.h"

MODefaultGraphicsHost::MODefaultGraphicsHost() { Reset(); }

MODefaultGraphicsHost::~MODefaultGraphicsHost() = default;

const char* MODefaultGraphicsHost::GetBasePath() { return basePath_.c_str(); }
const char* MODefaultGraphicsHost::GetTitle() { return title_.c_str(); }
MOSystemData* MODefaultGraphicsHost::GetSystemData() { return &systemData_; }
MOSaveSlot* MODefaultGraphicsHost::GetGameRecord() { return &record_; }

int MODefaultGraphicsHost::GetMovieLayerId() { return movieLayerMode_ == 1 ? kLayerMovieHigh : kLayerMovie; }
bool MODefaultGraphicsHost::IsMovieOpen() { return movieOpen_ || g_dshow.IsVideoOpen(); }
void MODefaultGraphicsHost::StopMovieForReset() {}
void MODefaultGraphicsHost::RestartMovieAfterReset() {}
int32_t MODefaultGraphicsHost::GetPlayMode() { return playMode_; }

MODefaultGraphicsHost& MODefaultGraphicsHost::Instance() {
  static MODefaultGraphicsHost host;
  return host;
}

// A null path becomes the empty one, since a std::string must not be assigned from a null pointer.
void MODefaultGraphicsHost::SetBasePath(const char* path) { basePath_ = path ? path : ""; }
void MODefaultGraphicsHost::SetTitle(const char* title) { title_ = title ? title : ""; }
void MODefaultGraphicsHost::SetMovieLayerMode(int mode) { movieLayerMode_ = mode; }
void MODefaultGraphicsHost::SetMovieOpen(bool open) { movieOpen_ = open; }
void MODefaultGraphicsHost::SetPlayMode(int32_t mode) { playMode_ = mode; }

void MODefaultGraphicsHost::Reset() {
  basePath_.clear();
  title_ = "morvelin";
  // Assigned in place, so pointers handed out earlier stay valid and now show the default values.
  systemData_ = MOSystemData{};
  record_ = MOSaveSlot{};
  movieLayerMode_ = 0;
  movieOpen_ = false;
  playMode_ = 0;
}
