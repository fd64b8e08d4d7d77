// The choices of the scenario's current Select: up to five full-width
// buttons (ids 12 to 16) with centred captions, white for a choice never
// taken and pink for one taken before (the marks live in the system data).
//
// One global instance; user-interface thread only.
#pragma once

#include <cstdint>

struct MOSaveSlot;

// One offered case.
struct MOChoice {
  static constexpr int kCaptionSize = 300;

  int32_t choiceId = -1;  // index of the seen mark, or negative for none
  int32_t reserved = 0;   // 53, not read
  int32_t y = 0;          // top of the button
  char caption[kCaptionSize] = {};
};

class MOSysSelect {
 public:
  static constexpr int kRecordCount = 6;
  static constexpr int kMaxShown = 5;
  static constexpr int kChoiceMarkCount = 300;
  static constexpr int32_t kFirstButtonId = 12;
  static constexpr int32_t kLastHitRect = 17;

  MOSysSelect();
  // Does nothing: the input control may already be gone at exit (see Release).
  virtual ~MOSysSelect();
  MOSysSelect(const MOSysSelect&) = delete;
  MOSysSelect& operator=(const MOSysSelect&) = delete;

  // Stores both counts; (-1, -1) resets. More than five shown cases: the
  // first five are shown.
  void SetCounts(int32_t shown, int32_t total);
  // -1 when no Select is active, else the cases on screen.
  int32_t GetShownCount() const { return shownCount_; }
  int32_t GetTotalCount() const { return totalCount_; }
  // Fills record k (0 <= k < shown count); a null caption is ignored. Ids
  // outside 0 to 299 are stored as no id.
  void AddChoice(int32_t choiceId, int32_t k, const char* caption);
  // Buttons and captions of all shown cases (slot 112 is drawn afresh).
  void ShowChoices();
  // Record k's caption; "" for k outside the shown cases.
  const char* GetChoiceText(int32_t k) const;
  // The seen mark of record k's choice id becomes 1 (nothing for k outside
  // the shown cases or a case without id).
  void MarkChoiceSeen(int32_t k);
  // The application core's teardown: disables hit rectangles 12 to 17.
  void Release();

  // The one rule for offering and deciding cases: the record's ten choice
  // switches cover cases 0 to 9, any later case is always offered.
  static bool IsCaseOffered(const MOSaveSlot& record, int32_t i);
  // The case (0-based among `total`) that shown button k (0-based) leads
  // to: the (k + 1)-th offered case; 0 when there is none.
  static int32_t CaseOfShown(const MOSaveSlot& record, int32_t total, int32_t k);
  // Button top of case k for a shown count; -1 outside the table.
  static int32_t RowY(int32_t shown, int32_t k);
  // Read-only view of record k (0 to 5).
  const MOChoice& GetChoice(int32_t k) const { return choices_[k]; }

 private:
  MOChoice choices_[kRecordCount];
  int32_t shownCount_ = -1;
  int32_t totalCount_ = -1;
};

extern MOSysSelect g_sysSelect;
