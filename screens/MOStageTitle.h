// The title screen (stage 1): three new games, load, settings, sound, the
// gallery, the scene replay list and quitting, over the title music.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

class MOStageTitle : public MOStage {
 public:
  enum : int32_t { kBuild = 0, kShown = 1, kExitBox = 2, kLeaving = 3, kWait1 = 4, kWait2 = 5 };

  MOStageTitle();
  ~MOStageTitle() override;

  void Reset() override;
  bool Update() override;
  void SetState(int32_t value) override;
  void BuildScreen() override;
  void OnDisplayModeChanged() override;
  void OnMouseMove() override;
  void OnInput(int32_t code) override;

  void ActivateFocused();
  int32_t GetState() const { return state_; }
  int32_t GetFocus() const { return focus_; }
  int32_t GetSelection() const { return selection_; }

 private:
  void ScenarioPicture();
  void NewGame(int32_t scenario);
  void Open(int32_t stage);
  void AskExit();
  void Exit();
  void SetFocus(int32_t id);

  int32_t state_ = kWait1;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  // The scenario picture put up last (-1 none).
  static constexpr int32_t kNoScenario = -2;
  int32_t shownScenario_ = kNoScenario;
};
