// A stand-in screen for tests: a plain picture in a shade of its id.
// Left click or Enter goes on (logo to title, title to the in-game screen,
// any other back to the title); right click or Esc goes back to the title,
// and from the logo or the title quits; E, F and W switch the display mode. It keeps the switch protocol: being
// left (SetState, or SetSubState for the in-game id) frees its picture and
// the next entry shows it again.
#pragma once

#include "app/MOStage.h"

class MOStagePlaceholder : public MOStage {
 public:
  explicit MOStagePlaceholder(int32_t id);

  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override;
  void SetSubState(int32_t value) override;
  void OnInput(int32_t code) override;

  int32_t GetId() const { return id_; }
  int32_t GetUpdateCount() const { return updates_; }
  int32_t GetLastSubState() const { return subState_; }

 private:
  enum : int32_t { kEntering = 0, kShown = 1, kLeaving = 2 };

  int32_t id_;
  int32_t state_ = kEntering;
  int32_t subState_ = -1;
  int32_t updates_ = 0;
};
