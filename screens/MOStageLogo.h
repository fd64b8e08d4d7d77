// The logo screen (stage 0): the logo, a warning and an attention notice in
// turn, each with its voice, in one of three matching variants; input skips
// the current wait; then the title.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

class MOStageLogo : public MOStage {
 public:
  enum : int32_t { kBuild = 0, kRunning = 1, kLeave = 2, kLeft = 3 };

  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  void OnInput(int32_t code) override;

  int32_t GetState() const { return state_; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetVariant() const { return variant_; }

 private:
  void Sequence();

  uint32_t nextEvent_ = 0;  // 0: act now
  int32_t phase_ = 0;
  int32_t state_ = kBuild;
  int32_t variant_ = 0;
};
