// What the settings screen and the sound volume screen share: the focus and
// selection, slider dragging, the yes/no box keys, the display mode keys and
// the steps of leaving.
#pragma once

#include <cstdint>
#include <span>

#include "app/MOStage.h"

class MOStageSettingsPage : public MOStage {
 public:
  static constexpr int32_t kStateLeaving = 4;

  // A label's button, 24 high: its focus shows the label's help strip.
  struct Hotspot {
    int32_t id;
    float x, y;
    int32_t width;
  };

  void SetState(int32_t value) override { state_ = value; }
  void OnDisplayModeChanged() override { BuildScreen(); }
  void OnMouseMove() override;
  void OnInput(int32_t code) override;
  void OnRelease() override;

  int32_t GetState() const { return state_; }
  int32_t GetFocus() const { return focus_; }
  int32_t GetSelection() const { return selection_; }
  void SetFocus(int32_t id) { focus_ = selection_ = id; }

 protected:
  // idleState: the state a closed yes/no box goes back to.
  explicit MOStageSettingsPage(int32_t idleState) : idleState_(idleState) {}

  // True while keys go to a box (OnKeyConfirm) rather than to OnKey.
  virtual bool IsConfirming() const = 0;
  virtual bool IsSlider(int32_t id) const = 0;
  virtual void StoreSlider(int32_t id) = 0;
  virtual void ActivateFocused() = 0;
  virtual void OnKey() = 0;

  void OnDrag();
  void OnKeyConfirm();
  // Changes to `stage`, then drops the focus, the key and the cursor.
  void Leave(int32_t stage, int32_t from);
  // Whether the screen before this one counts as the title's side.
  bool OpenedFromTitle() const { return previousStage_ == kStageTitle || previousStage_ == 2; }
  // With nothing selected, the focus goes to what is under the cursor.
  void FocusUnderCursor();
  // The focus follows the selection and is lit.
  void FocusSelection();
  static void DisplayModeKey(int32_t code);
  // The hotspots, each drawn with the sheet cell at (sheetX, sheetY).
  static void AddHotspots(std::span<const Hotspot> spots, float sheetX, float sheetY, const char* sheet);

  int32_t state_ = 0;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  int32_t previousSelection_ = -1;
  int32_t dragging_ = 0;
  char pictureName_[260] = {};

 private:
  const int32_t idleState_;
};
