// The application's answers to the graphics services: the stage manager's
// paths, title and movie, the settings and the running game's record, the
// message window's text measuring and the in-game screen's mode.
#pragma once

#include "graphics/MOGraphicsHost.h"

class MOAppGraphicsHost : public MOGraphicsHost {
 public:
  const char* GetBasePath() override;
  const char* GetTitle() override;
  MOSystemData* GetSystemData() override;
  MOSaveSlot* GetGameRecord() override;
  int GetMovieLayerId() override;
  bool IsMovieOpen() override;
  void StopMovieForReset() override;
  void RestartMovieAfterReset() override;
  bool IsMeasuringText() override;
  void AddMeasuredLines(int32_t lines) override;
  void SetLastTextLines(int32_t lines) override;
  // The in-game screen's GetMode; run (0) without an in-game screen.
  int32_t GetPlayMode() override;
};

extern MOAppGraphicsHost g_appGraphicsHost;
