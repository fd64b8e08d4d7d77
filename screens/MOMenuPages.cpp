/*
 * Runs a paged thumbnail screen: it lays out the buttons, follows mouse and keys, and turns a
 * click into a page, a filter, the way back or an item. Mouse and arrow keys both write focus_ and
 * selection_, and ActivateFocused acts on focus_. A change of page or filter goes through the
 * derived class's BuildScreen, which is also called when the display mode changes. Derived classes
 * supply the item action and the arrow walk, for which MoveInTabsOrSlots covers the tabs and the
 * thumbnail grid.
 */
#include "screens/MOMenuPages.h"

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayerGroup.h"
#include "screens/MOMenuLayers.h"

namespace {

constexpr int32_t kBigDigitBase = 2300;

}  // namespace

void MOMenuPages::AddTabButtons() {
  const int32_t tabs = TabCount();
  // The tab's number doubles as its button id, which is why ActivateFocused can take the id as the
  // page. The picture cell repeats after ten tabs: t = 11 uses column 1, at sheet x = 51.
  for (int32_t t = 0; t < tabs; ++t)
    g_userInterface.AddButton(t, static_cast<float>(224 + 55 * t), 24, 47, 47, static_cast<float>((t % 10) * 49 + 2),
                              2, layout_.sheet, t == page_ ? 1 : 0, 0, -1, nullptr, 0, 1.0, 0);
}

void MOMenuPages::AddFilterButtons() {
  const float filterX[4] = {488, 608, 729, 849};
  for (int32_t f = 0; f < 4; ++f)
    g_userInterface.AddButton(layout_.filterFirst + f, filterX[f], 695, 96, 38, static_cast<float>(426 + 98 * f), 302,
                              layout_.filterSheet, f == filter_ ? 1 : 0, 4, -1, nullptr, 0, 1.0, 0);
  g_userInterface.Update(-1);
  g_userInterface.AddButton(layout_.back, 34, 706, 258, 38, 2, 149, layout_.sheet, -1, -1, -1, nullptr, 0, 1.0, 0);
}

// Atlas cells lie four to a row: cell 5 is column 1, row 1, cut at (204, 306). The locked picture
// is 10 pixels larger each way, so it starts 5 pixels further up and left to stay centred on the
// slot.
void MOMenuPages::AddThumbnail(int32_t s, bool unlocked, const char* atlas, int32_t cell) {
  const int32_t id = layout_.slotFirst + s;
  if (unlocked)
    g_userInterface.AddButton(id, SlotX(s), SlotY(s), 200, 150, static_cast<float>(202 * (cell % 4) + 2),
                              static_cast<float>(304 * (cell / 4) + 2), atlas, -1, -1, -1, nullptr, 0, 1.0, 150);
  else
    g_userInterface.AddButton(id, SlotX(s) - 5, SlotY(s) - 5, 210, 160, 2, 770, layout_.picture, -1, -1, -1, nullptr,
                              0, 1.0, 150);
}

bool MOMenuPages::ShowHoverCell(int32_t lastId) {
  const MOLayer* frame = g_layerControl.GetLayer(layout_.hoverLayer);
  if (focus_ >= layout_.slotFirst && focus_ <= lastId) {
    const int32_t h = focus_ - layout_.slotFirst;
    // Put up again only over another slot, or when the frame has gone.
    if (!MOMenuLayers::StillShown(layout_.hoverLayer, layout_.hoverGroup, h, hoverShown_)) {
      g_layerControl.FreeGroup(layout_.hoverGroup);
      // The frame starts 5 pixels left of and above the slot: for h = 5 it sits at (299, 283),
      // with the thumbnail at (304, 288).
      MOMenuLayers::ShowCell(layout_.hoverLayer, layout_.hoverGroup, static_cast<float>(83 + 216 * (h % 4)),
                             static_cast<float>(117 + 166 * (h / 4)), 210, 160, layout_.sheet, 214, 302);
      hoverShown_ = h;
    }
    return true;
  }
  // Forgetting the slot makes the next hover put the frame up again, even over the same thumbnail.
  hoverShown_ = -1;
  if (frame->inUse) g_layerControl.FadeOutLayer(layout_.hoverLayer, 100, 0);
  return false;
}

// A negative digit selects the cell at x = 2, ahead of the digits; digit 0 is at 30 and digit 3 at
// 114. The layers join the menu picture's group, so the next ShowPicture frees them too. The id is
// added to 2300, so 1 and 2 would land on the picture and help layers.
void MOMenuPages::DrawBigDigit(int32_t id, int32_t digit, float x, float y) {
  const uint32_t cellX = digit < 0 ? 2 : static_cast<uint32_t>(digit * 28 + 30);
  MOMenuLayers::ShowCell(kBigDigitBase + id, kGroupMenuPicture, x, y, 26, 44, layout_.sheet, cellX, 229);
}

void MOMenuPages::Back() {
  // Set before the stage change so that OnMouseMove ignores the mouse from here on.
  state_ = layout_.leaving;
  focus_ = selection_ = previousSelection_ = -1;
  g_inputControl.ClearKey();
  g_sysMain.ChangeStage(kStageTitle, layout_.stage, false);
  g_inputControl.ResetCursor();
}

void MOMenuPages::DisplayModeKey(int32_t key) {
  if (key == 'E') g_sysMain.SetWideFullScreen(layout_.keepMovie);
  if (key == 'F') g_sysMain.SetFullScreen(layout_.keepMovie);
  if (key == 'W') g_sysMain.SetWindowed(layout_.keepMovie);
}

void MOMenuPages::OnMouseMove() {
  if (state_ == layout_.leaving) return;
  void* window = g_sysMain.GetWindow();
  // A resting cursor must not take the selection back from the arrow keys.
  if (!g_inputControl.HasCursorMoved(window)) return;
  focus_ = selection_ = g_inputControl.HitTest(window);
  g_userInterface.Update(focus_);
}

void MOMenuPages::OnListKey(int32_t key) {
  switch (key) {
    case kInputLeft: case kInputEnter: ActivateFocused(); return;
    case kInputRight: case kInputEsc: Back(); return;
    case kInputWheelUp: case kInputWheelDown:
      // With no pages the page stays 0.
      focus_ = -1;
      // Wraps at both ends: wheel up on page 0 of 5 gives page 4.
      if (pageCount_ > 0) page_ = MOMenuLayers::Wrap(page_ + (key == kInputWheelUp ? -1 : 1), pageCount_);
      BuildScreen();
      g_inputControl.ClearKey();
      return;
    case 'E': case 'F': case 'W': DisplayModeKey(key); return;
    case kInputLeftArrow: case kInputUp: case kInputRightArrow: case kInputDown:
      // Stored before the move, so it names the button being left, and a MoveSelection that reads
      // it sees that value.
      previousSelection_ = selection_;
      selection_ = MoveSelection(selection_, key);
      focus_ = selection_;
      g_userInterface.Update(selection_);
      return;
    default:
      // With nothing selected, any other key picks up the button under the cursor.
      if (selection_ < 0) focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
      return;
  }
}

void MOMenuPages::ActivateFocused() {
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t id = focus_;
  // Both limits are needed: ids at or above maxTabs belong to other buttons, and ids at or above
  // the page count have no page.
  if (id >= 0 && id < layout_.maxTabs && id < pageCount_) {
    page_ = id;
    BuildScreen();
  } else if (id >= layout_.filterFirst && id <= layout_.filterFirst + 3) {
    // Choosing a filter starts again at the first page, even if the same filter is chosen.
    page_ = 0;
    filter_ = id - layout_.filterFirst;
    BuildScreen();
  } else if (id == layout_.back) {
    Back();
  } else {
    ActivateItem(id);
  }
}

bool MOMenuPages::MoveInTabsOrSlots(int32_t s, int32_t key, const int32_t below[4], int32_t* to) const {
  const bool up = key == kInputUp, down = key == kInputDown, left = key == kInputLeftArrow;
  const int32_t tabs = TabCount();
  // A page beyond the last tab has no button of its own, so going up from the top row then leads
  // to tab 0.
  const int32_t tab = page_ < tabs ? page_ : 0;
  const int32_t first = layout_.slotFirst;
  if (s >= 0 && s < tabs) {
    *to = up ? layout_.back : down ? first : MOMenuLayers::Wrap(s + (left ? -1 : 1), tabs);
    return true;
  }
  if (s >= first && s < first + layout_.slots) {
    // Left and right stay within the row: from slot 7 (row 1, column 3), right wraps to slot 4.
    // With 12 slots, down from slot 7 gives slot 11, and down from there gives below[3]. Any key
    // other than up, down or left counts as right.
    const int32_t row = (s - first) / 4, col = (s - first) % 4;
    if (up)
      *to = row == 0 ? tab : s - 4;
    else if (down)
      *to = row < layout_.slots / 4 - 1 ? s + 4 : below[col];
    else
      *to = first + row * 4 + MOMenuLayers::Wrap(col + (left ? -1 : 1), 4);
    return true;
  }
  return false;
}
