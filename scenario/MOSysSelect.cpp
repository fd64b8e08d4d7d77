/*
 * Holds the captions, button rows and seen-mark ids of the current choice list, and puts them on
 * screen as buttons with text. SetCounts must come first: AddChoice drops any record at or beyond
 * the shown count and takes the button's row from that count. ShowChoices then draws from the
 * stored records, and GetChoiceText and MarkChoiceSeen answer for the button picked. CaseOfShown
 * translates a button position back to the scenario's own case number, which differs as soon as a
 * case is switched off.
 */
#include "scenario/MOSysSelect.h"

#include <cstring>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOUserInterface.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOSaveSlot.h"
#include "platform/SjisText.h"
#include "scenario/MOSysMessage.h"

namespace {

constexpr int32_t kChoiceSlot = 112;

// Button tops by shown count (1 to 5).
constexpr int32_t kRows[MOSysSelect::kMaxShown][MOSysSelect::kMaxShown] = {
    {256},
    {170, 300},
    {115, 245, 375},
    {48, 178, 308, 438},
    {18, 128, 238, 348, 458},
};

// Copies src into dst (size bytes, NUL included), cut on a character boundary.
void CopyCaption(char* dst, size_t size, const char* src) {
  // One byte is held back for the NUL. A double-byte character that would straddle the limit is
  // dropped whole, so the copy may end a byte earlier.
  const size_t i = plat::SjisPrefixLength(src, std::strlen(src), size - 1);
  std::memcpy(dst, src, i);
  dst[i] = '\0';
}

}  // namespace

MOSysSelect::MOSysSelect() {}

MOSysSelect::~MOSysSelect() {}

void MOSysSelect::Release() {
  for (int32_t id = kFirstButtonId; id <= kLastHitRect; ++id) g_inputControl.DisableHitRect(id);
}

int32_t MOSysSelect::RowY(int32_t shown, int32_t k) {
  if (shown < 1 || shown > kMaxShown || k < 0 || k >= shown) return -1;
  return kRows[shown - 1][k];
}

// The range test must stay first: it keeps a case number past the switch array from being used as
// an index.
bool MOSysSelect::IsCaseOffered(const MOSaveSlot& record, int32_t i) {
  constexpr int32_t kSwitches = sizeof record.choiceSwitch / sizeof record.choiceSwitch[0];
  return i >= kSwitches || record.choiceSwitch[i] == 1;
}

// The counter advances only on offered cases. With switches 1, 0, 1, 1 and total 4, button k = 1
// skips case 1 and leads to case 2. The fallback 0 is also a real case number, so callers cannot
// recognise a miss from it.
int32_t MOSysSelect::CaseOfShown(const MOSaveSlot& record, int32_t total, int32_t k) {
  for (int32_t i = 0, offered = 0; i < total; ++i) {
    if (IsCaseOffered(record, i) && offered++ == k) return i;
  }
  return 0;
}

void MOSysSelect::SetCounts(int32_t shown, int32_t total) {
  // Only the shown count is clamped; the total is stored as given.
  if (shown > kMaxShown) shown = kMaxShown;
  if (shown < -1) shown = -1;
  shownCount_ = shown;
  totalCount_ = total;
}

void MOSysSelect::AddChoice(int32_t choiceId, int32_t k, const char* caption) {
  if (k < 0 || k >= shownCount_ || !caption) return;
  MOChoice& c = choices_[k];
  // An id outside the mark table becomes -1 here, and ShowChoices relies on that when it looks up
  // the mark with only a sign test.
  c.choiceId = choiceId >= 0 && choiceId < kChoiceMarkCount ? choiceId : -1;
  c.reserved = 53;
  c.y = RowY(shownCount_, k);
  CopyCaption(c.caption, sizeof c.caption, caption);
}

void MOSysSelect::ShowChoices() {
  // Each showing draws the captions afresh.
  g_fontControl.ReleaseTextSlot(kChoiceSlot);
  // All captions share the one slot released above, so the release belongs before the loop; inside
  // it, each caption would wipe the previous ones. A count of 0 or -1 draws nothing.
  for (int32_t k = 0; k < shownCount_; ++k) {
    const MOChoice& c = choices_[k];
    const int32_t id = kFirstButtonId + k;
    g_userInterface.Remove(id);
    g_userInterface.AddButton(id, 2, static_cast<float>(c.y), 1022, 90, 2, 2, "spSelect", -1, -1, -1, nullptr, 0, 1.0,
                              0);
    const int32_t seen = c.choiceId >= 0 ? g_sysConfig.GetChoiceMark(c.choiceId) : 0;
    const int32_t length = static_cast<int32_t>(std::strlen(c.caption));
    // Centres the caption at 16 pixels a byte: 20 bytes are 320 pixels wide and start at x = 352.
    // Beyond 64 bytes x turns negative.
    g_sysMessage.DrawChoiceCaption(seen, c.caption, static_cast<float>((1024 - 16 * length) / 2),
                                   static_cast<float>(c.y + 60));
  }
}

const char* MOSysSelect::GetChoiceText(int32_t k) const {
  if (k < 0 || k >= shownCount_) return "";
  return choices_[k].caption;
}

void MOSysSelect::MarkChoiceSeen(int32_t k) {
  if (k < 0 || k >= shownCount_) return;
  const int32_t id = choices_[k].choiceId;
  if (id >= 0 && id < kChoiceMarkCount) g_sysConfig.SetChoiceMark(id, 1);
}
