// The in-game screen (stage 6): steps the interpreter each frame and carries
// out every wait the script asks for, the skip and auto reading modes, the
// ducking of ambient loops under the voice, choices, the backlog views, the
// bar buttons of the message window and the exit and back-to-title boxes.
//
// The interpreter changes the mode only through SetState, whose request
// filter decides what a request does in the current mode.
#pragma once

#include <cstdint>

#include "app/MOStage.h"
#include "graphics/MOPlayMode.h"


// Requests that leave skip and auto; never a mode.
constexpr int32_t kPlaySkipStopRequest = 14;
constexpr int32_t kPlayAutoStopRequest = 15;

class MOStagePlay : public MOStage {
 public:
  MOStagePlay();
  ~MOStagePlay() override;

  void Reset() override;
  bool Update() override;
  int32_t GetMode() override { return mode_; }
  int32_t GetSubState() override { return subState_; }
  void SetSubState(int32_t value) override;
  // The request filter.
  void SetState(int32_t request) override;
  void OnDisplayModeChanged() override;
  void OnMouseMove() override;
  void OnInput(int32_t code) override;
  void OnRelease() override;

  // Actions.
  void StartSkip();
  void StartAuto();
  void Advance();
  void ToggleWindow();
  void ChooseFocused();
  void OpenSave();
  void OpenLoad();
  void OpenConfig();
  void OpenSound();
  void GoToTitle();
  void OpenBacklogList();
  void OpenBacklogPages();
  void CloseBacklog();
  void AskExitGame();
  void AskBackToTitle();
  void ConfirmYes();
  void ConfirmNo();

  void StartAutoTimer();
  // The deadline has passed (wrap-safe); clears the armed flag then.
  bool AutoTimerDue();

  int32_t GetFocus() const { return focus_; }
  int32_t GetSelection() const { return selection_; }
  void SetFocus(int32_t id) { focus_ = selection_ = id; }
  int32_t GetPageEntry() const { return pageEntry_; }
  int32_t GetPageCount() const { return pageCount_; }
  bool IsAutoTimerArmed() const { return autoTimerRunning_ != 0; }
  uint32_t GetAutoDeadline() const { return autoDeadline_; }

 protected:
  void StoreConfirmState(int32_t state) override { subState_ = state; }

 private:
  void ModeWork();
  void AutoStep();
  void DuckAmbient();
  void SkipInputStep();
  void OpenMenu(int32_t stage, bool forgetCursor);
  void OpenBacklog();
  void ReplayNewestVoice();
  void ShowPageEntry();
  void DisplayModeKey(int32_t code);
  void HoverUnderCursor();
  void SetHover();
  bool IsWindowVisible() const;
  bool InReplay() const;

  void OnKeyNormal(int32_t code);
  void OnKeyRunningOn(int32_t code);
  void OnKeyChoice(int32_t code);
  void OnKeyConfirm(int32_t code);
  void OnKeyBacklogList(int32_t code);
  void OnKeyBacklogPages(int32_t code);
  void ActivateFocused();

  int32_t subState_ = kSubStart;
  int32_t mode_ = kPlayRun;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  uint8_t autoTimerRunning_ = 0;
  uint32_t autoDeadline_ = 0;
  int32_t scrollDrag_ = 0;
  int32_t pageEntry_ = 0;
  int32_t pageCount_ = 0;
};
