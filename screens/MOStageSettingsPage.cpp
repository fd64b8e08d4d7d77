/*
 * Gives the settings screens their common handling of mouse, keys and slider drags, while derived
 * pages supply the actions through virtual hooks. A key code goes through g_inputControl first and
 * then to the drag, box or page handler, in that order of preference. Once Leave has run, the
 * leaving state makes mouse moves and input return at once, so a page takes no more input until
 * its state is set again.
 */
#include "screens/MOStageSettingsPage.h"

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"

void MOStageSettingsPage::OnMouseMove() {
  if (state_ == kStateLeaving) return;
  void* window = g_sysMain.GetWindow();
  if (!g_inputControl.HasCursorMoved(window)) return;
  // During a drag the focus stays on the slider, so a cursor that strays off the bar neither ends
  // the drag nor lights another button.
  if (!dragging_) focus_ = selection_ = g_inputControl.HitTest(window);
  g_userInterface.Update(focus_);
}

void MOStageSettingsPage::OnInput(int32_t code) {
  if (state_ == kStateLeaving) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  if (code == kInputDrag)
    OnDrag();
  else if (IsConfirming())
    OnKeyConfirm();
  else
    OnKey();
}

void MOStageSettingsPage::OnRelease() {
  if (!dragging_) return;
  dragging_ = 0;
  focus_ = selection_ = previousSelection_ = -1;
  g_userInterface.Update(-1);
}

void MOStageSettingsPage::OnDrag() {
  // Cleared first and set again only for a slider, so a drag over anything else leaves no drag
  // running for OnRelease to end.
  dragging_ = 0;
  const int32_t key = g_inputControl.GetKey();
  if ((key == kInputLeft || key == kInputDrag) && IsSlider(focus_)) {
    StoreSlider(focus_);
    dragging_ = 1;
  }
}

void MOStageSettingsPage::OnKeyConfirm() {
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case kInputLeft: case kInputEnter:
      // While a box is up only its own buttons answer.
      if (focus_ == MOInputControl::kHitYes || focus_ == MOInputControl::kHitNo) ActivateFocused();
      return;
    case kInputRight: case kInputEsc:
      g_systemMessageBox.Close();
      state_ = idleState_;
      Refresh();
      return;
    case kInputLeftArrow: case kInputRightArrow:
      previousSelection_ = selection_;
      // Left and right do the same. With neither button selected, as with -1, the first arrow
      // press lands on Yes.
      selection_ = selection_ == MOInputControl::kHitYes ? MOInputControl::kHitNo : MOInputControl::kHitYes;
      FocusSelection();
      return;
    case 'E': case 'F': case 'W': DisplayModeKey(key); return;
    default: FocusUnderCursor(); return;
  }
}

void MOStageSettingsPage::Leave(int32_t stage, int32_t from) {
  g_sysMain.ChangeStage(stage, from, false);
  state_ = kStateLeaving;
  focus_ = selection_ = previousSelection_ = -1;
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
}

void MOStageSettingsPage::FocusUnderCursor() {
  // An existing selection is kept, so an unrelated key cannot pull the focus away from what the
  // arrow keys chose.
  if (selection_ < 0) focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
}

void MOStageSettingsPage::FocusSelection() {
  focus_ = selection_;
  g_userInterface.Update(selection_);
}

void MOStageSettingsPage::DisplayModeKey(int32_t code) {
  if (code == 'E') g_sysMain.SetWideFullScreen(true);
  if (code == 'F') g_sysMain.SetFullScreen(true);
  if (code == 'W') g_sysMain.SetWindowed(true);
}

void MOStageSettingsPage::AddHotspots(std::span<const Hotspot> spots, float sheetX, float sheetY,
                                      const char* sheet) {
  for (const Hotspot& h : spots)
    g_userInterface.AddButton(h.id, h.x, h.y, h.width, 24, sheetX, sheetY, sheet, -1, -1, -1, nullptr, 0, 1.0, 0);
}
