// The music room (stage 5): six tracks, a loop toggle, stop and back.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

class MOStageMusic : public MOStage {
 public:
  // kBuild and kBuild1 are handled alike: the next Update builds the screen and goes to kIdle.
  enum : int32_t { kBuild = 0, kBuild1 = 1, kLeaving = 3, kIdle = 4 };

  void Reset() override { state_ = kBuild; }
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  void BuildScreen() override;
  void OnDisplayModeChanged() override;
  void OnMouseMove() override;
  void OnInput(int32_t code) override;

  void ActivateFocused();
  int32_t GetState() const { return state_; }
  int32_t GetSelection() const { return selection_; }
  int32_t GetTrack() const { return track_; }
  int32_t GetLoop() const { return loop_; }

 private:
  void SetFocus(int32_t id);
  void Back();

  int32_t state_ = kBuild;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  // Button id of the playing track, 0 to 5, or -1 when none was started or it was stopped.
  int32_t track_ = -1;
  // 0 or 1, as passed to PlayBgm.
  int32_t loop_ = 0;
};
