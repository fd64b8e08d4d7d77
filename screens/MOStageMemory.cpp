/*
 * Builds and runs a paged list of scene thumbnails and starts the replay of a chosen one. Update
 * sets the screen up once, then follows the hover frame and the title while the list is up.
 * BuildScreen fills shownScenes_ from the filter and the page; hovering, titles and activation all
 * read that table, so it must match the buttons on screen. Keys pass from OnInput to the base
 * class, with MoveSelection and ActivateItem as this screen's own part.
 */
#include "screens/MOStageMemory.h"

#include <cstdio>
#include <cstring>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGlyphInfo.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextCode.h"
#include "scenario/MOAnimeReset.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysFlagWindow.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "screens/MOMenuLayers.h"

namespace {

constexpr const char* kPicture = "pMemory";
constexpr const char* kSheet = "pMemoryButton";
constexpr const char* kFilterSheet = "pCgButton";
constexpr uint32_t kCurtainMs = 400;
constexpr int32_t kStripLayer = 2302;
constexpr int32_t kThumbGroup = 122;

MOSystemData& Data() { return *g_sysConfig.GetData(); }

// Returns null both for a number outside 1 to 199 and for an entry not marked defined, so callers
// need one test for the two cases.
const MOMemoryTextEntry* Entry(int32_t n) {
  if (n < 1 || n > MOStageMemory::kLastScene) return nullptr;
  const MOMemoryTextEntry* e = g_sceSystem.GetMemoryTexts() + n;
  return e->defined == 1 ? e : nullptr;
}

constexpr MOMenuPages::Layout kLayout = {
    MOStageMemory::kSlots, MOStageMemory::kSlotFirst, MOStageMemory::kFilterFirst, MOStageMemory::kBack,
    MOStageMemory::kMaxTabs, MOStageMemory::kStateLeaving, kStageMemory,
    false, kSheet, kFilterSheet, kPicture, MOStageMemory::kHoverLayer, MOStageMemory::kHoverGroup};

}  // namespace

MOStageMemory::MOStageMemory() : MOMenuPages(kLayout), glyphInfos_(new MOGlyphInfo[MOGlyphInfo::kMaxGlyphs]) {
  std::strcpy(pictureName_, kPicture);
  for (int32_t& s : shownScenes_) s = -1;
}

MOStageMemory::~MOStageMemory() = default;

bool MOStageMemory::IsSceneUnlocked(int32_t n) {
  return n >= 1 && n <= kLastScene && Data().sceneUnlocked[n] != 0;
}

bool MOStageMemory::IsListed(int32_t n) const {
  const MOMemoryTextEntry* e = Entry(n);
  return e && (filter_ == 0 || e->category == filter_);
}

int32_t MOStageMemory::SceneTotal() {
  int32_t total = 0;
  for (int32_t n = 1; n <= kLastScene; ++n) total += Entry(n) ? 1 : 0;
  return total;
}

// An unlock mark on an undefined scene is not counted, so the result never exceeds SceneTotal.
int32_t MOStageMemory::SceneUnlockedCount() {
  int32_t u = 0;
  for (int32_t n = 1; n <= kLastScene; ++n) u += Entry(n) && IsSceneUnlocked(n) ? 1 : 0;
  return u;
}

bool MOStageMemory::Update() {
  if (state_ == kStateEntered || state_ == kStateSetUp)
    SetUp();
  else if (state_ == kStateList)
    ShowHoverFrame();
  return false;
}

void MOStageMemory::SetUp() {
  // kTitleUnknown differs from every scene number and from kNoTitle, so the first ShowHoverFrame
  // releases the old title text even with nothing under the cursor.
  titleScene_ = kTitleUnknown;
  g_sysSelect.SetCounts(-1, -1);
  std::strcpy(pictureName_, kPicture);
  BuildScreen();
  state_ = kStateList;
  MOMenuLayers::ShowPicture(pictureName_, kCurtainMs);
  DrawCounters();
  if (MOSaveSlot* record = g_sysMain.GetGameRecord()) std::memset(record->movie, 0, sizeof record->movie);
  g_dshow.Stop(0);
}

// Digits are set from right to left, 27 pixels apart. With 7 of 45 unlocked, 5 goes to x 964, 4 to
// 937, the -1 cell to 910 and 7 to 883. A total below 10 leaves 937 and 883 empty and puts the
// unlocked digit at 856, as far from the middle as the total.
void MOStageMemory::DrawCounters() {
  const int32_t total = SceneTotal();
  const int32_t u = SceneUnlockedCount();
  DrawBigDigit(399, total % 10, 964, 28);
  if (total >= 10) DrawBigDigit(398, (total / 10) % 10, 937, 28);
  DrawBigDigit(403, -1, 910, 28);
  if (total >= 10) {
    DrawBigDigit(402, u % 10, 883, 28);
    if (u >= 10) DrawBigDigit(401, (u / 10) % 10, 856, 28);
  } else {
    DrawBigDigit(402, u % 10, 856, 28);
  }
}

void MOStageMemory::BuildScreen() {
  g_layerControl.FreeGroup(MOMenuLayers::kHelpGroup);
  MOMenuLayers::ShowCell(kStripLayer, MOMenuLayers::kHelpGroup, 460, 679, 512, 64, kFilterSheet, 2,
                         static_cast<uint32_t>(filter_ * 66 + 464));
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  g_layerControl.FreeGroup(kThumbGroup);
  for (int32_t& s : shownScenes_) s = -1;

  int32_t listed = 0;
  for (int32_t n = 1; n <= kLastScene; ++n) listed += IsListed(n) ? 1 : 0;
  // Rounds up: 17 listed scenes give (17 + 7) / 8 = 3 pages, and no scenes give 0.
  pageCount_ = (listed + kSlots - 1) / kSlots;
  AddTabButtons();
  AddFilterButtons();

  int32_t seen = 0, s = 0;
  for (int32_t n = 1; n <= kLastScene && s < kSlots; ++n) {
    if (!IsListed(n)) continue;
    // seen counts listed scenes only, so page_ 2 passes over the first 16 that fit the filter,
    // whatever their numbers.
    if (seen++ < page_ * kSlots) continue;
    shownScenes_[s++] = n;
  }
  for (s = 0; s < kSlots; ++s) {
    const int32_t n = shownScenes_[s];
    if (n < 1) continue;
    char atlas[32];
    // Picture and cell follow from the scene number, not from its place in the list, so a filter
    // does not change them: scene 10 is cell 1 of p_metn02.
    std::snprintf(atlas, sizeof atlas, "p_metn%02d", (n - 1) / kSlots + 1);
    AddThumbnail(s, IsSceneUnlocked(n), atlas, (n - 1) % kSlots);
  }
}

void MOStageMemory::ShowHoverFrame() {
  // An unfilled slot holds -1, the same value as kNoTitle, so hovering over it clears the title.
  const int32_t scene = ShowHoverCell(kSlotFirst + kSlots - 1) ? shownScenes_[focus_ - kSlotFirst] : kNoTitle;
  // The title is drawn again only for another scene.
  if (scene == titleScene_) return;
  g_fontControl.ReleaseTextSlot(kTitleSlot);
  titleScene_ = scene;
  if (scene != kNoTitle) ShowSceneTitle(scene);
}

void MOStageMemory::ShowSceneTitle(int32_t n) {
  const MOMemoryTextEntry* e = Entry(n);
  // A locked scene shows no title, but titleScene_ already names it, so this is not tried again on
  // each frame.
  if (!e || !IsSceneUnlocked(n) || !e->text[0]) return;
  static uint16_t codes[kMaxTextCodes];
  static char glyphs[MOFontControl::kMaxGlyphBytes];
  MOTextStyle style;
  g_fontControl.MakeTextStyle(&style, 0xFFFFFFFF, 0xFFFFFFFF, 0, 112, 549, 800, 160, 0, 5, 30, 30, 0);
  g_fontControl.ParseText(e->text, codes, glyphs, 30);
  g_fontControl.DrawText(&style, codes, kTitleSlot, glyphs, glyphInfos_.get(), 800, 3500, 15, 30, Data().fontFace, 0,
                         0, 0, 0, 0, 0);
}

void MOStageMemory::StartReplay(int32_t n) {
  g_sysMessage.ClearBacklog();
  g_sysMain.SilenceBgm();
  g_sysMain.StopBgm(true);
  // Animations stop before their group goes.
  MOStopAllAnimations();
  for (int32_t group : {101, 100, 110, 102, 104, 112, 116}) g_layerControl.FreeGroup(group);
  g_sysDrawEffect.Clear();
  g_otherEffect.StopAll();
  g_sceMain.Rewind();
  g_sceMain.ResetRunOn();
  state_ = kStateLeaving;
  g_sysMain.ChangeStage(kStagePlay, kStageMemory, false);
  if (MOStage* play = g_sysMain.GetStage(kStagePlay)) play->SetSubState(kSubStart);
  g_sysSave.ResetCurrent();
  g_sysFlagWindow.ClearStatus();
  // Set after ResetCurrent, so the reset cannot undo it. MOStagePlay::InReplay tests for a value
  // above 0 and then keeps the save and load screens shut.
  if (MOSaveSlot* record = g_sysMain.GetGameRecord()) record->replayScene = n;
  focus_ = selection_ = previousSelection_ = -1;
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
}

void MOStageMemory::ActivateItem(int32_t id) {
  if (id >= kSlotFirst && id < kSlotFirst + kSlots) {
    const int32_t n = shownScenes_[id - kSlotFirst];
    if (n >= 1 && IsSceneUnlocked(n)) StartReplay(n);
  }
}

void MOStageMemory::OnInput(int32_t code) {
  if (state_ == kStateLeaving) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  if (state_ != kStateList) return;
  OnListKey(g_inputControl.GetKey());
}

int32_t MOStageMemory::MoveSelection(int32_t s, int32_t key) const {
  const bool up = key == kInputUp, down = key == kInputDown, left = key == kInputLeftArrow;
  // Targets below the lower slot row, one for each of the four columns; the up moves in the switch
  // mirror them (21 to 18, 24 to 20).
  const int32_t below[4] = {kBack, 21, 22, 24};
  int32_t to = 0;
  if (MoveInTabsOrSlots(s, key, below, &to)) return to;
  const int32_t tab = page_ < TabCount() ? page_ : 0;
  switch (s) {
    case 21: return up ? 18 : down ? tab : left ? kBack : 22;
    case 22: case 23: return up ? 19 : down ? tab : left ? s - 1 : s + 1;
    case 24: return up ? 20 : down ? tab : left ? 23 : kBack;
    case kBack: return up ? 17 : down ? tab : left ? 24 : 21;
    default: return up ? kBack : down ? tab : kSlotFirst;
  }
}
