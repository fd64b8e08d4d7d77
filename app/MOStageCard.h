// The card-select target the scenario asks for. No card picture exists in
// this game: the screen goes straight back to the in-game screen, which
// resumes from the stored resume position; left for the save screen (5) it
// waits to be entered again, after a load (1) it hands over to the game.
#pragma once

#include "app/MOStage.h"

class MOStageCard : public MOStage {
 public:
  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  int32_t GetState() const { return state_; }

 private:
  int32_t state_ = 0;
};
