/*
 * Runs the gallery as a state machine: OnInput and ActivateItem choose a CG or movie and set
 * state_, and the next Update shows it. The build methods lay out one page from page_, mode_ and
 * filter_ and note what each slot holds. Groups are not stored; each walk over the CG names finds
 * them again through IsListed, which also moves groupOrdinal_, so that field is zeroed before a
 * walk. Closing the viewer or a movie works the page out again from the item last shown.
 */
#include "screens/MOStageArt.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOTextureControl.h"
#include "platform/SjisText.h"
#include "scenario/MOSceSystem.h"
#include "screens/MOMenuLayers.h"

namespace {

constexpr const char* kPicture = "pCg";
constexpr const char* kSheet = "pCgButton";
constexpr uint32_t kCurtainMs = 400;
constexpr int32_t kStripLayer = 2302;

MOSystemData& Data() { return *g_sysConfig.GetData(); }

// Keeps the loops within 0 to kMaxNames, whatever count the scenario reports.
int32_t CgCount() {
  const int32_t n = g_sceSystem.GetCGCount();
  return n < 0 ? 0 : n > MOSceSystem::kMaxNames ? MOSceSystem::kMaxNames : n;
}
int32_t MovieCount() {
  const int32_t n = g_sceSystem.GetMVCount();
  return n < 0 ? 0 : n > MOSceSystem::kMaxNames ? MOSceSystem::kMaxNames : n;
}

// The first four bytes of a name, for the group comparison.
void Prefix(const char* name, char out[5]) {
  // Clearing all five bytes keeps the copy terminated, since strncpy adds no zero after four full
  // bytes. A null name compares as an empty one.
  std::memset(out, 0, 5);
  std::strncpy(out, name ? name : "", 4);
}

void AtlasName(char* out, size_t size, const char* stem, int32_t number) {
  std::snprintf(out, size, "%s%02d", stem, number);
}

constexpr MOMenuPages::Layout kLayout = {
    MOStageArt::kSlots, MOStageArt::kSlotFirst, MOStageArt::kFilterFirst, MOStageArt::kBack,
    MOStageArt::kMaxTabs, MOStageArt::kStateLeaving, kStageArt,
    true, kSheet, kSheet, kPicture, MOStageArt::kHoverLayer, MOStageArt::kHoverGroup};

}  // namespace

MOStageArt::MOStageArt() : MOMenuPages(kLayout) {
  std::strcpy(pictureName_, kPicture);
  // 0 is a valid movie index, so an empty slot is marked -1.
  for (int32_t& m : slotMovie_) m = -1;
}

MOStageArt::~MOStageArt() = default;

// An index outside pictureSeen counts as locked.
bool MOStageArt::IsCgUnlocked(int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(std::size(Data().pictureSeen)) && Data().pictureSeen[i] != 0;
}

bool MOStageArt::IsMovieUnlocked(int32_t i) { return i >= 0 && i < kMovieMarks && Data().movieSeen[i] != 0; }

int32_t MOStageArt::CompletionPercent() {
  const int32_t n = CgCount();
  if (n < 1) return 0;
  int32_t u = 0;
  for (int32_t i = 0; i < n; ++i) u += IsCgUnlocked(i) ? 1 : 0;
  // The division drops the fraction: 199 of 200 gives 99, and 100 needs every CG unlocked.
  return u * 100 / n;
}

bool MOStageArt::IsGroupStart(int32_t i) const {
  if (i == 0) return true;
  if (i < 0 || i >= CgCount()) return false;
  const char* before = g_sceSystem.GetCGName(i - 1);
  if (!before || !before[0]) return false;
  char a[5], b[5];
  Prefix(before, a);
  Prefix(g_sceSystem.GetCGName(i), b);
  return plat::StrCmpI(a, b) != 0;
}

bool MOStageArt::PassesCg(int32_t i) const { return filter_ == 0 || g_sceSystem.GetCGCategory(i) == filter_; }
bool MOStageArt::PassesMovie(int32_t i) const { return filter_ == 0 || g_sceSystem.GetMVCategory(i) == filter_; }

// Tells whether CG i opens a group that the filter shows, and moves groupOrdinal_ on as a side
// effect. A start hidden by the filter is counted even when count is false, so the ordinal numbers
// the groups of all categories. Walk i upwards from an ordinal of 0 and count each listed start
// once.
bool MOStageArt::IsListed(int32_t i, bool count) {
  if (filter_ != 0 && g_sceSystem.GetCGCategory(i) != filter_) {
    if (IsGroupStart(i)) ++groupOrdinal_;
    return false;
  }
  if (i == 0 || IsGroupStart(i)) {
    if (count) ++groupOrdinal_;
    return true;
  }
  return false;
}

bool MOStageArt::Update() {
  switch (state_) {
    case kStateEntered:
    case kStateSetUp: SetUp(); break;
    case kStateOpenViewer:
      // A step in the viewer comes back to this state, so each newly chosen CG is drawn here.
      ShowCg();
      state_ = kStateViewer;
      break;
    case kStateStartMovie: StartMovie(); break;
    case kStateList: ShowHoverFrame(); break;
    default: break;
  }
  return false;
}

void MOStageArt::SetUp() {
  std::strcpy(pictureName_, kPicture);
  BuildScreen();
  state_ = kStateList;
  MOMenuLayers::ShowPicture(pictureName_, kCurtainMs);
  DrawCompletion();
}

void MOStageArt::DrawCompletion() {
  const int32_t percent = CompletionPercent();
  // Digits stand 27 apart and end at x 937: 100 uses 883, 910 and 937, 45 puts the 4 at 910 and
  // the 5 at 937, and 7 draws the last one alone.
  if (percent >= 100) {
    DrawBigDigit(397, 1, 883, 28);
    DrawBigDigit(398, 0, 910, 28);
    DrawBigDigit(399, 0, 937, 28);
  } else {
    if (percent >= 10) DrawBigDigit(397, percent / 10, 910, 28);
    DrawBigDigit(398, percent % 10, 937, 28);
  }
  DrawBigDigit(400, -1, 964, 28);
}

void MOStageArt::DrawCounterDigit(int32_t digit, float x, float y) {
  // Cells are 18 apart, the one for -1 at x 2 and digit 0 at 20, so digit 3 is cut at 3 * 18 + 20
  // = 74.
  const uint32_t cellX = digit < 0 ? 2 : static_cast<uint32_t>(digit * 18 + 20);
  // Each digit takes a layer of its own, counted up from kCounterLayer; BuildCgButtons starts the
  // count again for each page.
  MOMenuLayers::ShowCell(kCounterLayer + counterDigit_, kCounterGroup, x, y, 16, 25, kSheet, cellX, 275);
  ++counterDigit_;
}

// Draws from right to left, 16 apart, so that the total ends at x + 182 whatever its length. For 3
// of 12 the 2 is at 182, the 1 at 166, the -1 cell at 150 and the 3 at 134; a total below 10 moves
// the rest 16 to the right.
void MOStageArt::DrawGroupCounter(int32_t unlocked, int32_t total, float x, float y) {
  const float cy = y + 123;
  DrawCounterDigit(total % 10, x + 182, cy);
  if (total >= 10) {
    DrawCounterDigit((total / 10) % 10, x + 166, cy);
    DrawCounterDigit(-1, x + 150, cy);
    DrawCounterDigit(unlocked % 10, x + 134, cy);
    if (unlocked >= 10) DrawCounterDigit((unlocked / 10) % 10, x + 118, cy);
  } else {
    DrawCounterDigit(-1, x + 166, cy);
    DrawCounterDigit(unlocked % 10, x + 150, cy);
    if (unlocked >= 10) DrawCounterDigit((unlocked / 10) % 10, x + 134, cy);
  }
}

void MOStageArt::BuildScreen() {
  g_layerControl.FreeGroup(MOMenuLayers::kHelpGroup);
  // The strip follows the filter in rows 66 apart: filter 2 is cut at y 2 * 66 + 464 = 596.
  MOMenuLayers::ShowCell(kStripLayer, MOMenuLayers::kHelpGroup, 460, 679, 512, 64, kSheet, 2,
                         static_cast<uint32_t>(filter_ * 66 + 464));
  if (mode_ == 1)
    BuildMovieButtons();
  else
    BuildCgButtons();
}

void MOStageArt::AddCommonButtons() {
  AddTabButtons();
  g_userInterface.AddButton(kModeCg, 209, 630, 258, 38, 310, 149, kSheet, mode_ == 0 ? 1 : 0, 3, -1, nullptr, 0, 1.0,
                            0);
  g_userInterface.AddButton(kModeMovie, 558, 630, 258, 38, 570, 149, kSheet, mode_ == 1 ? 1 : 0, 3, -1, nullptr, 0,
                            1.0, 0);
  AddFilterButtons();
}

void MOStageArt::BuildCgButtons() {
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  g_layerControl.FreeGroup(kThumbGroup);
  const int32_t n = CgCount();
  int32_t listed = 0;
  groupOrdinal_ = 0;
  for (int32_t i = 0; i < n; ++i) listed += IsListed(i, true) ? 1 : 0;
  // Rounds up: 25 groups make (25 + 11) / 12 = 3 pages, and no groups make 0. The count is settled
  // before AddCommonButtons adds the tabs.
  pageCount_ = (listed + kSlots - 1) / kSlots;
  AddCommonButtons();

  groupOrdinal_ = 0;
  int32_t i = 0;
  // Passes the groups of the earlier pages and stops just after the last skipped start. The rest
  // of that group is stepped over by the search for the next listed one.
  for (int32_t skipped = 0; i < n && skipped < page_ * kSlots; ++i) skipped += IsListed(i, true) ? 1 : 0;
  counterDigit_ = 0;
  g_layerControl.FreeGroup(kCounterGroup);
  for (int32_t& u : slotUsed_) u = 0;
  for (int32_t s = 0; s < kSlots; ++s) {
    while (i < n && !IsListed(i, true)) ++i;
    if (i >= n) break;
    const int32_t g = groupOrdinal_;
    Atlas& a = atlas_[s];
    // The ordinal starts at 1 and includes hidden groups, so a group keeps its picture under every
    // filter. Group 14 gives p_cgtn02, cell 1.
    AtlasName(a.name, sizeof a.name, "p_cgtn", (g - 1) / kSlots + 1);
    a.index = (g - 1) % kSlots;
    int32_t total = 0, unlocked = 0;
    int32_t j = i;
    // Counts this group up to the next listed start. That start is tested with count false because
    // the next slot's search meets it again and counts it then, while hidden starts passed here
    // are not met twice.
    do {
      if (PassesCg(j)) {
        ++total;
        unlocked += IsCgUnlocked(j) ? 1 : 0;
      }
      ++j;
    } while (j < n && !IsListed(j, false));
    AddThumbnail(s, unlocked > 0, a.name, a.index);
    // A group with nothing unlocked still takes its slot, but gets no counter.
    if (unlocked > 0) DrawGroupCounter(unlocked, total, SlotX(s), SlotY(s));
    slotUsed_[s] = 1;
    i = j;
  }
}

void MOStageArt::BuildMovieButtons() {
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  g_layerControl.FreeGroup(kThumbGroup);
  g_layerControl.FreeGroup(kCounterGroup);
  const int32_t n = MovieCount();
  int32_t listed = 0;
  for (int32_t i = 0; i < n; ++i) listed += PassesMovie(i) ? 1 : 0;
  pageCount_ = (listed + kSlots - 1) / kSlots;
  AddCommonButtons();
  for (int32_t& m : slotMovie_) m = -1;
  for (int32_t& u : slotUsed_) u = 0;
  int32_t seen = 0, s = 0;
  for (int32_t i = 0; i < n && s < kSlots; ++i) {
    if (!PassesMovie(i)) continue;
    if (seen++ < page_ * kSlots) continue;
    Atlas& a = atlas_[s];
    // The picture goes by the movie's own index, not by its place in the filtered list: movie 14
    // is cell 2 of p_mvtn02.
    AtlasName(a.name, sizeof a.name, "p_mvtn", i / kSlots + 1);
    a.index = i % kSlots;
    const bool unlocked = IsMovieUnlocked(i);
    AddThumbnail(s, unlocked, a.name, a.index);
    // A locked movie leaves -1 here, which ActivateItem ignores.
    if (unlocked) slotMovie_[s] = i;
    slotUsed_[s] = 1;
    ++s;
  }
}

void MOStageArt::ShowHoverFrame() { ShowHoverCell(31); }

void MOStageArt::ActivateItem(int32_t id) {
  if (id >= kSlotFirst && id < kSlotFirst + kSlots && mode_ == 0) {
    // The listed group of this slot, and its first unlocked CG.
    const int32_t n = CgCount();
    // The place counts from 0 over all pages: the third slot of page_ 1 is 12 + 2 = 14.
    const int32_t wanted = page_ * kSlots + (id - kSlotFirst);
    groupOrdinal_ = 0;
    int32_t listed = -1, first = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (IsListed(i, true) && ++listed == wanted) {
        first = i;
        break;
      }
    }
    if (first < 0) return;
    // Looks no further than this group. If it has no unlocked CG that passes the filter, state_
    // stays as it is and nothing opens.
    for (int32_t j = first; j < n && (j == first || !IsGroupStart(j)); ++j) {
      if (IsCgUnlocked(j) && PassesCg(j)) {
        viewerIndex_ = shownItem_ = j;
        state_ = kStateOpenViewer;
        g_inputControl.DisableAllHitRects();
        focus_ = selection_ = previousSelection_ = -1;
        return;
      }
    }
  } else if (id >= kSlotFirst && id < kSlotFirst + kSlots) {
    const int32_t index = slotMovie_[id - kSlotFirst];
    if (index >= 0 && index < MovieCount() && IsMovieUnlocked(index)) {
      viewerIndex_ = shownItem_ = index;
      state_ = kStateStartMovie;
      g_inputControl.DisableAllHitRects();
      focus_ = selection_ = previousSelection_ = -1;
    }
  } else if (id == kModeCg || id == kModeMovie) {
    // The other list may have fewer pages, so it opens at its first. The filter is kept.
    page_ = 0;
    mode_ = id == kModeMovie ? 1 : 0;
    BuildScreen();
  }
}

void MOStageArt::NextCg() {
  const int32_t n = CgCount();
  // Tries the other CGs in turn, wrapping at the end, and at k = n comes back to the current one.
  // With a single unlocked CG the index therefore stays put.
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = MOMenuLayers::Wrap(viewerIndex_ + k, n);
    if (IsCgUnlocked(i) && PassesCg(i)) {
      viewerIndex_ = shownItem_ = i;
      return;
    }
  }
  g_inputControl.ClearKey();
}

void MOStageArt::PrevCg() {
  const int32_t n = CgCount();
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = MOMenuLayers::Wrap(viewerIndex_ - k, n);
    if (IsCgUnlocked(i) && PassesCg(i)) {
      viewerIndex_ = shownItem_ = i;
      return;
    }
  }
  g_inputControl.ClearKey();
}

void MOStageArt::NextMovie() {
  const int32_t n = MovieCount();
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = MOMenuLayers::Wrap(viewerIndex_ + k, n);
    if (IsMovieUnlocked(i) && PassesMovie(i)) {
      viewerIndex_ = shownItem_ = i;
      return;
    }
  }
  g_inputControl.ClearKey();
}

void MOStageArt::PrevMovie() {
  const int32_t n = MovieCount();
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = MOMenuLayers::Wrap(viewerIndex_ - k, n);
    if (IsMovieUnlocked(i) && PassesMovie(i)) {
      viewerIndex_ = shownItem_ = i;
      return;
    }
  }
  g_inputControl.ClearKey();
}

void MOStageArt::ShowCg() {
  g_layerControl.FreeGroup(kViewerGroup);
  MOLayer l;
  l.id = kViewerLayer;
  l.group = kViewerGroup;
  l.inUse = 1;
  l.visible = 1;
  l.alpha = 1.0f;
  l.width = l.sourceWidth = MOSysMain::kCanvasWidth;
  l.height = l.sourceHeight = MOSysMain::kCanvasHeight;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255.0f;
  l.texture = g_textureControl.Load(g_graSystem.GetDevice(), g_sceSystem.GetCGName(shownItem_), 0, 1);
  g_layerControl.SetLayer(&l);
}

void MOStageArt::StartMovie() {
  // The two strings are joined as they are, so the directory has to bring its own separator.
  const std::string path = std::string(g_sysMain.GetMovieDir()) + g_sceSystem.GetMVName(shownItem_);
  // A step to another movie arrives here without stopping the old one, so that is done first.
  g_sysMain.RequestStopMovie();
  g_sysMain.RequestMovie(path.c_str(), 1, 1);
  state_ = kStateMovie;
}

void MOStageArt::CloseViewer() {
  state_ = kStateList;
  // The page of the last listed group starting at or before the CG shown.
  const int32_t n = CgCount();
  groupOrdinal_ = 0;
  int32_t listed = -1;
  // Ends as the group's place counted from 0: the 15th listed group gives 14, which is page 14 /
  // 12 = 1.
  for (int32_t i = 0; i < n && i <= shownItem_; ++i) listed += IsListed(i, true) ? 1 : 0;
  page_ = listed < 0 ? 0 : listed / kSlots;
  focus_ = selection_ = previousSelection_ = -1;
  BuildScreen();
  // The page is rebuilt before the viewer layer fades, so the fade uncovers a finished list.
  g_layerControl.FadeOutLayer(kViewerLayer, 600, 1);
}

void MOStageArt::CloseMovie() {
  state_ = kStateList;
  int32_t before = 0;
  // Only movies that pass the filter take up slots, so 13 of them before this one put it on page
  // 1.
  for (int32_t i = 0; i < shownItem_ && i < MovieCount(); ++i) before += PassesMovie(i) ? 1 : 0;
  page_ = before / kSlots;
  focus_ = selection_ = previousSelection_ = -1;
  g_sysMain.RequestStopMovie();
  BuildScreen();
}

void MOStageArt::OnInput(int32_t code) {
  if (state_ == kStateLeaving) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  const int32_t key = g_inputControl.GetKey();
  // kInputLeft and kInputRight are not the arrow keys: kInputLeft steps on and kInputRight closes,
  // while kInputLeftArrow steps back.
  const bool next = key == kInputLeft || key == kInputEnter || key == kInputPageDown || key == kInputRightArrow ||
                    key == kInputDown || key == kInputWheelDown;
  const bool prev = key == kInputPageUp || key == kInputLeftArrow || key == kInputUp || key == kInputWheelUp;
  const bool close = key == kInputRight || key == kInputEsc;
  if (state_ == kStateViewer) {
    if (next) {
      NextCg();
      state_ = kStateOpenViewer;
    } else if (prev) {
      PrevCg();
      state_ = kStateOpenViewer;
    } else if (close) {
      CloseViewer();
    } else if (key == 'E' || key == 'F' || key == 'W') {
      DisplayModeKey(key);
    } else if (selection_ < 0) {
      focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
    }
    g_inputControl.ClearKey();
  } else if (state_ == kStateMovie) {
    const int32_t display = Data().displayMode;
    if (next) {
      NextMovie();
      state_ = kStateStartMovie;
    } else if (prev) {
      PrevMovie();
      state_ = kStateStartMovie;
    } else if (close) {
      CloseMovie();
    } else if ((key == 'E' && display != 2) || (key == 'F' && display != 1) || (key == 'W' && display != 0)) {
      // The key of the mode already in use does not get here, so it does not restart the movie.
      // For a real change the movie stops before the switch, and kStateStartMovie plays it again
      // on the next Update.
      g_sysMain.StopMovie();
      DisplayModeKey(key);
      state_ = kStateStartMovie;
      g_inputControl.DisableAllHitRects();
    } else if (selection_ < 0) {
      focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
    }
    g_inputControl.ClearKey();
  } else if (state_ == kStateList) {
    OnListKey(key);
  }
}

int32_t MOStageArt::MoveSelection(int32_t s, int32_t key) const {
  const bool up = key == kInputUp, down = key == kInputDown, left = key == kInputLeftArrow;
  // Below the slots, the two left columns lead to kModeCg and the two right ones to kModeMovie.
  const int32_t below[4] = {kModeCg, kModeCg, kModeMovie, kModeMovie};
  int32_t to = 0;
  if (MoveInTabsOrSlots(s, key, below, &to)) return to;
  // Tab ids are page numbers, so page_ names the open tab; if it has none, the first tab is taken.
  const int32_t tab = page_ < TabCount() ? page_ : 0;
  switch (s) {
    // Left and right run round the filter buttons 32 to 35 and kBack as a ring.
    case 32: return up ? kModeCg : down ? tab : left ? kBack : 33;
    case 33: case 34: return up ? kModeMovie : down ? tab : left ? s - 1 : s + 1;
    case 35: return up ? kModeMovie : down ? tab : left ? 34 : kBack;
    // 20 and 23 are the two ends of the bottom row, the slots being 12 to 23 in rows of four.
    case kModeCg: return up ? 20 : down ? kBack : kModeMovie;
    case kModeMovie: return up ? 23 : down ? 32 : kModeCg;
    case kBack: return up ? kModeCg : down ? tab : left ? 35 : 32;
    default: return up ? kBack : down ? tab : kSlotFirst;
  }
}
