// The paged thumbnail list the gallery and the scene replay list share: page
// tabs, category filters, a back button, thumbnails four to a row, the
// hover frame, the list keys and the walk between the buttons.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

class MOMenuPages : public MOStage {
 public:
  struct Layout {
    int32_t slots;        // thumbnails a page
    int32_t slotFirst;    // button id of the first thumbnail
    int32_t filterFirst;  // button id of the first of the four filters
    int32_t back;
    int32_t maxTabs;
    int32_t leaving;      // the state once the screen is left
    MOStageId stage;      // this screen, handed on when going back
    bool keepMovie;       // handed to the display-mode switches
    const char* sheet;    // tabs, back, hover frame and big digits
    const char* filterSheet;
    const char* picture;  // the locked thumbnail
    int32_t hoverLayer;
    int32_t hoverGroup;
  };

  void Reset() override { state_ = 0; }
  void SetState(int32_t value) override { state_ = value; }
  void OnDisplayModeChanged() override { BuildScreen(); }
  void OnMouseMove() override;

  int32_t GetState() const { return state_; }
  int32_t GetFocus() const { return focus_; }
  int32_t GetSelection() const { return selection_; }
  void SetFocus(int32_t id) { focus_ = selection_ = id; }
  int32_t GetPage() const { return page_; }
  int32_t GetPageCount() const { return pageCount_; }
  int32_t GetFilter() const { return filter_; }

 protected:
  explicit MOMenuPages(const Layout& layout) : layout_(layout) {}

  static float SlotX(int32_t s) { return static_cast<float>(88 + 216 * (s % 4)); }
  static float SlotY(int32_t s) { return static_cast<float>(122 + 166 * (s / 4)); }
  int32_t TabCount() const { return pageCount_ < layout_.maxTabs ? pageCount_ : layout_.maxTabs; }

  void AddTabButtons();
  // The four filters, then the back button.
  void AddFilterButtons();
  void AddThumbnail(int32_t s, bool unlocked, const char* atlas, int32_t cell);
  // The frame over a focused slot up to `lastId`; true when it is drawn,
  // else the frame fades out.
  bool ShowHoverCell(int32_t lastId);
  void DrawBigDigit(int32_t id, int32_t digit, float x, float y);
  void Back();
  void DisplayModeKey(int32_t key);
  void OnListKey(int32_t key);
  // A click on the focused button: tabs, filters and back here, the rest to
  // ActivateItem.
  void ActivateFocused();
  virtual void ActivateItem(int32_t id) = 0;
  virtual int32_t MoveSelection(int32_t s, int32_t key) const = 0;
  // The arrow step from a tab or a slot into `*to`; down from the last row
  // goes to below[column]. False for any other button.
  bool MoveInTabsOrSlots(int32_t s, int32_t key, const int32_t below[4], int32_t* to) const;

  const Layout layout_;
  int32_t state_ = 0;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  int32_t previousSelection_ = -1;
  int32_t page_ = 0;
  int32_t pageCount_ = 0;
  int32_t filter_ = 0;

 private:
  int32_t hoverShown_ = -1;  // the slot the hover frame was put up over
};
