// The stand-in host of the graphics services until the application core
// registers its own: it holds its own system data and game record (both
// zeroed: display mode 0), an empty base path (the working directory), the
// title "morvelin", and a movie open while the player (g_dshow) shows one.
#pragma once

#include <string>

#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOGraphicsHost.h"

class MODefaultGraphicsHost : public MOGraphicsHost {
 public:
  MODefaultGraphicsHost();
  ~MODefaultGraphicsHost() override;

  const char* GetBasePath() override;
  const char* GetTitle() override;
  MOSystemData* GetSystemData() override;
  MOSaveSlot* GetGameRecord() override;
  int GetMovieLayerId() override;
  bool IsMovieOpen() override;
  void StopMovieForReset() override;
  void RestartMovieAfterReset() override;
  int32_t GetPlayMode() override;

  // The default host itself, for tools and tests that set its values.
  static MODefaultGraphicsHost& Instance();

  void SetBasePath(const char* path);
  void SetTitle(const char* title);
  // Movie layer mode 1 puts the movie on layer 5298.
  void SetMovieLayerMode(int mode);
  // Counts as a movie open besides the player's own.
  void SetMovieOpen(bool open);
  // The in-game screen's mode it answers (0 after Reset).
  void SetPlayMode(int32_t mode);
  // Back to the values above.
  void Reset();

 private:
  std::string basePath_;
  std::string title_;
  MOSystemData systemData_;
  MOSaveSlot record_;
  int movieLayerMode_ = 0;
  bool movieOpen_ = false;
  int32_t playMode_ = 0;
};
