// What the save and load screens share: ten pages of ten slot rows with the
// date of each save, the thumbnail and scenario label of the hovered slot, a
// mark on the newest save, deleting one or all slots, the back-to-title box,
// and one current page for both screens.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

class MOStageSLBase : public MOStage {
 public:
  static constexpr int kNameSize = 260;
  enum : int32_t {
    kBuild = 0,
    kIdle = 1,
    kDeleteAllBox = 2,
    kOverwriteBox = 3,
    kDeleteBox = 4,
    kTitleBox = 5,
    kSaveRequested = 7,
    kWriteNow = 8,
    kLeaving = 9,
  };

  MOStageSLBase();
  ~MOStageSLBase() override;

  void Reset() override { state_ = kBuild; }
  void SetState(int32_t value) override { state_ = value; }
  void BuildScreen() override;
  void OnDisplayModeChanged() override;
  void OnMouseMove() override;

  virtual void Close() = 0;
  virtual void Decide() = 0;
  // Writes the current game into slot n; false when it could not be written.
  virtual bool WriteSlot(int32_t n) { return false; }

  void DrawPage();
  void HoverInfo();
  void ShowThumbnail(int32_t n);
  void ShowLabel(int32_t n);
  void DoConfirmed();

  static int32_t GetPage() { return page_; }
  static void SetPage(int32_t page) { page_ = page; }
  int32_t GetState() const { return state_; }
  int32_t GetFocus() const { return focus_; }
  int32_t GetSelection() const { return selection_; }
  int32_t GetAwaiting() const { return awaiting_; }
  void SetFocus(int32_t id);

 protected:
  // The entry work both screens share; the page count is 10 or 11.
  void Enter(const char* background, const char* atlas, int32_t pages);
  // The other screen was opened from the title: the load screen's reduced
  // set of buttons.
  bool FromTitle() const { return previousStage_ == 1 || previousStage_ == 2; }
  // The from-code of the request for the title (and for the other screen).
  virtual int32_t TitleFromCode() const = 0;
  // Disables the hit rectangles, forgets the cursor, removes the widgets.
  void ClearScreen();
  void BoxKeys(int32_t code);
  // OnInput of both screens: the box keys while a box is open, else the
  // slot list's keys; `load` picks the load screen's key S and its buttons.
  void ListInput(int32_t code, int32_t pages, bool load);
  // Opens the other of the two screens.
  virtual void SwitchScreen() = 0;
  void ArrowKey(int32_t code, bool load);
  void WheelPage(int32_t step, int32_t pages);
  // Decide's shared part: true when the id was handled.
  bool DecideCommon(int32_t id, int32_t pages);
  void LeaveTo(int32_t stage, int32_t from);
  // 「保存しました」 over the page, until the next page redraw or HideBanner.
  void ShowBanner();
  void HideBanner();
  void HideThumbnail();
  void CloseBox();
  // 「セーブデータを書き込めませんでした。」 in a box; input that came during
  // it is dropped.
  static void TellNotWritten();
  void AddPageTabs(int32_t pages);

  int32_t state_ = kBuild;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  int32_t lastHovered_ = -1;
  int32_t awaiting_ = -1;
  char background_[kNameSize] = {};
  int32_t digits_ = 0;
  char atlas_[kNameSize] = {};

 private:
  void SmallDigit(int32_t d, float x, float y);
  void LargeDigit(int32_t d, float x, float y, bool lit);
  // The page with no row hovered, no thumbnail and no label.
  void ShowPlainPage();
  // A display-mode key, or else the first key press picks what the cursor is on.
  void OtherKey(int32_t key);
  // Clears `count` slots from `first` and writes the save file. When the file
  // does not take it the slots are put back, as the file still holds them,
  // and the player is told (false).
  bool DeleteSlots(int32_t first, int32_t count);

  static int32_t page_;
  // The focus the page was drawn for by ShowPlainPage, while nothing else
  // has been drawn since.
  static constexpr int32_t kNoPlainPage = INT32_MIN;
  int32_t plainFocus_ = kNoPlainPage;
};
