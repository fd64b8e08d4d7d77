// A screen that is not built yet: black, it leaves for the title on a click,
// Enter or Esc (the title placeholder quits), and keeps the switch protocol
// (state from SetState, previous stage from SetPreviousStage).
#pragma once

#include "app/MOStage.h"

class MOStagePlaceholder : public MOStage {
 public:
  explicit MOStagePlaceholder(int32_t id);

  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  void OnInput(int32_t code) override;

  int32_t GetId() const { return id_; }
  int32_t GetState() const { return state_; }
  int32_t GetUpdateCount() const { return updates_; }

 private:
  int32_t id_;
  int32_t state_ = 0;
  int32_t updates_ = 0;
};
