// The card-select target the scenario asks for. This game has no card
// picture: entered, the screen hands straight back to the in-game screen
// behind the curtain (resuming after a load when a slot was loaded while it
// was open, else where the scenario asked for it). Left for the save screen
// (5) or elsewhere (2), it does the same when entered again.
#pragma once

#include "app/MOStage.h"

class MOStageCard : public MOStage {
 public:
  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  int32_t GetState() const { return state_; }

 private:
  enum : int32_t { kEnterFresh = 0, kEnterAfterLoad = 1, kWaiting = 3 };

  int32_t state_ = kEnterFresh;
};
