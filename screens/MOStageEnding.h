// The ending roll (stage 24): eleven credit pages of the current game's
// scenario over the dimmed background and the ending music, then a closing
// picture chosen by local flag 10; any input returns to the title.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

class MOStageEnding : public MOStage {
 public:
  static constexpr int kNameSize = 260;
  static constexpr int kPages = 11;
  enum : int32_t { kBuild = 0, kRolling = 1, kLeave = 2, kLeft = 3 };

  MOStageEnding();

  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  void OnMouseMove() override;
  void OnInput(int32_t code) override;

  int32_t GetState() const { return state_; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetPageIndex() const { return pageIndex_; }
  const char* GetName(int i) const { return names_[i]; }

 private:
  void Roll();
  void ChooseNames();
  void ShowPage(int32_t layer, const char* name, uint32_t fadeMs);

  uint32_t nextEvent_ = 0;
  int32_t phase_ = 0;
  int32_t state_ = kBuild;
  char names_[kPages + 1][kNameSize] = {};
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  int32_t pageIndex_ = 0;
};
