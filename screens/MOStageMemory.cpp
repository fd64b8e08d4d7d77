#include "screens/MOStageMemory.h"

#include <cstdio>
#include <cstring>

#include "app/MOAnimeReset.h"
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
constexpr int32_t kBigDigitBase = 2300;
constexpr int32_t kStripLayer = 2302;
constexpr int32_t kThumbGroup = 122;

MOSystemData& Data() { return *g_sysConfig.GetData(); }

const MOMemoryTextEntry* Entry(int32_t n) {
  if (n < 1 || n > MOStageMemory::kLastScene) return nullptr;
  const MOMemoryTextEntry* e = g_sceSystem.GetMemoryTexts() + n;
  return e->defined == 1 ? e : nullptr;
}

float SlotX(int32_t s) { return static_cast<float>(88 + 216 * (s % 4)); }
float SlotY(int32_t s) { return static_cast<float>(122 + 166 * (s / 4)); }

}  // namespace

MOStageMemory::MOStageMemory() : glyphInfos_(new MOGlyphInfo[MOGlyphInfo::kMaxGlyphs]) {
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
  g_sysSelect.SetCounts(-1, -1);
  std::strcpy(pictureName_, kPicture);
  BuildScreen();
  state_ = kStateList;
  MOMenuLayers::ShowPicture(pictureName_, kCurtainMs);
  DrawCounters();
  if (MOSaveSlot* record = g_sysMain.GetGameRecord()) std::memset(record->movie, 0, sizeof record->movie);
  g_dshow.Stop(0);
}

void MOStageMemory::DrawBigDigit(int32_t id, int32_t digit, float x, float y) {
  const uint32_t cellX = digit < 0 ? 2 : static_cast<uint32_t>(digit * 28 + 30);
  MOMenuLayers::ShowCell(kBigDigitBase + id, kGroupMenuPicture, x, y, 26, 44, kSheet, cellX, 229);
}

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
  pageCount_ = (listed + kSlots - 1) / kSlots;
  const int32_t tabs = pageCount_ < kMaxTabs ? pageCount_ : kMaxTabs;
  for (int32_t t = 0; t < tabs; ++t)
    g_userInterface.AddButton(t, static_cast<float>(224 + 55 * t), 24, 47, 47, static_cast<float>((t % 10) * 49 + 2),
                              2, kSheet, t == page_ ? 1 : 0, 0, -1, nullptr, 0, 1.0, 0);
  const float filterX[4] = {488, 608, 729, 849};
  for (int32_t f = 0; f < 4; ++f)
    g_userInterface.AddButton(kFilterFirst + f, filterX[f], 695, 96, 38, static_cast<float>(426 + 98 * f), 302,
                              kFilterSheet, f == filter_ ? 1 : 0, 4, -1, nullptr, 0, 1.0, 0);
  g_userInterface.Update(-1);
  g_userInterface.AddButton(kBack, 34, 706, 258, 38, 2, 149, kSheet, -1, -1, -1, nullptr, 0, 1.0, 0);

  int32_t seen = 0, s = 0;
  for (int32_t n = 1; n <= kLastScene && s < kSlots; ++n) {
    if (!IsListed(n)) continue;
    if (seen++ < page_ * kSlots) continue;
    shownScenes_[s++] = n;
  }
  for (s = 0; s < kSlots; ++s) {
    const int32_t n = shownScenes_[s];
    if (n < 1) continue;
    if (IsSceneUnlocked(n)) {
      char atlas[32];
      std::snprintf(atlas, sizeof atlas, "p_metn%02d", (n - 1) / kSlots + 1);
      const int32_t c = (n - 1) % kSlots;
      g_userInterface.AddButton(kSlotFirst + s, SlotX(s), SlotY(s), 200, 150, static_cast<float>(202 * (c % 4) + 2),
                                static_cast<float>(304 * (c / 4) + 2), atlas, -1, -1, -1, nullptr, 0, 1.0, 150);
    } else {
      g_userInterface.AddButton(kSlotFirst + s, SlotX(s) - 5, SlotY(s) - 5, 210, 160, 2, 770, kPicture, -1, -1, -1,
                                nullptr, 0, 1.0, 150);
    }
  }
}

void MOStageMemory::ShowHoverFrame() {
  g_fontControl.ReleaseTextSlot(kTitleSlot);
  if (focus_ >= kSlotFirst && focus_ < kSlotFirst + kSlots) {
    g_layerControl.FreeGroup(kHoverGroup);
    const int32_t h = focus_ - kSlotFirst;
    MOMenuLayers::ShowCell(kHoverLayer, kHoverGroup, static_cast<float>(83 + 216 * (h % 4)),
                           static_cast<float>(117 + 166 * (h / 4)), 210, 160, kSheet, 214, 302);
    ShowSceneTitle(shownScenes_[h]);
  } else if (g_layerControl.GetLayer(kHoverLayer)->inUse) {
    g_layerControl.FadeOutLayer(kHoverLayer, 100, 0);
  }
}

void MOStageMemory::ShowSceneTitle(int32_t n) {
  const MOMemoryTextEntry* e = Entry(n);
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
  state_ = kStateLeaving;
  g_sysMain.ChangeStage(kStagePlay, kStageMemory, false);
  if (MOStage* play = g_sysMain.GetStage(kStagePlay)) play->SetSubState(kSubStart);
  g_sysSave.ResetCurrent();
  g_sysFlagWindow.ClearStatus();
  if (MOSaveSlot* record = g_sysMain.GetGameRecord()) record->replayScene = n;
  focus_ = selection_ = previousSelection_ = -1;
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
}

void MOStageMemory::ActivateFocused() {
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t id = focus_;
  if (id >= 0 && id < kMaxTabs && id < pageCount_) {
    page_ = id;
    BuildScreen();
  } else if (id >= kSlotFirst && id < kSlotFirst + kSlots) {
    const int32_t n = shownScenes_[id - kSlotFirst];
    if (n >= 1 && IsSceneUnlocked(n)) StartReplay(n);
  } else if (id >= kFilterFirst && id <= kFilterFirst + 3) {
    page_ = 0;
    filter_ = id - kFilterFirst;
    BuildScreen();
  } else if (id == kBack) {
    Back();
  }
}

void MOStageMemory::Back() {
  state_ = kStateLeaving;
  focus_ = selection_ = previousSelection_ = -1;
  g_inputControl.ClearKey();
  g_sysMain.ChangeStage(kStageTitle, kStageMemory, false);
  g_inputControl.ResetCursor();
}

void MOStageMemory::DisplayModeKey(int32_t key) {
  if (key == 'E') g_sysMain.SetWideFullScreen(false);
  if (key == 'F') g_sysMain.SetFullScreen(false);
  if (key == 'W') g_sysMain.SetWindowed(false);
}

void MOStageMemory::OnMouseMove() {
  if (state_ == kStateLeaving) return;
  void* window = g_sysMain.GetWindow();
  if (!g_inputControl.HasCursorMoved(window)) return;
  focus_ = selection_ = g_inputControl.HitTest(window);
  g_userInterface.Update(focus_);
}

void MOStageMemory::OnInput(int32_t code) {
  if (state_ == kStateLeaving) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  if (state_ != kStateList) return;
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case kInputLeft: case kInputEnter: ActivateFocused(); return;
    case kInputRight: case kInputEsc: Back(); return;
    case kInputWheelUp: case kInputWheelDown:
      // With no pages the page stays 0.
      focus_ = -1;
      if (pageCount_ > 0) page_ = MOMenuLayers::Wrap(page_ + (key == kInputWheelUp ? -1 : 1), pageCount_);
      BuildScreen();
      g_inputControl.ClearKey();
      return;
    case 'E': case 'F': case 'W': DisplayModeKey(key); return;
    case kInputLeftArrow: case kInputUp: case kInputRightArrow: case kInputDown:
      previousSelection_ = selection_;
      selection_ = MoveSelection(selection_, key);
      focus_ = selection_;
      g_userInterface.Update(selection_);
      return;
    default:
      if (selection_ < 0) focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
      return;
  }
}

int32_t MOStageMemory::MoveSelection(int32_t s, int32_t key) const {
  const bool up = key == kInputUp, down = key == kInputDown, left = key == kInputLeftArrow;
  const int32_t tabs = pageCount_ < kMaxTabs ? pageCount_ : kMaxTabs;
  const int32_t tab = page_ < tabs ? page_ : 0;
  if (s >= 0 && s < tabs) {
    if (up) return kBack;
    if (down) return kSlotFirst;
    return MOMenuLayers::Wrap(s + (left ? -1 : 1), tabs);
  }
  if (s >= kSlotFirst && s < kSlotFirst + kSlots) {
    const int32_t row = (s - kSlotFirst) / 4, col = (s - kSlotFirst) % 4;
    if (up) return row == 0 ? tab : s - 4;
    if (down) {
      if (row == 0) return s + 4;
      const int32_t below[4] = {kBack, 21, 22, 24};
      return below[col];
    }
    return kSlotFirst + row * 4 + MOMenuLayers::Wrap(col + (left ? -1 : 1), 4);
  }
  switch (s) {
    case 21: return up ? 18 : down ? tab : left ? kBack : 22;
    case 22: case 23: return up ? 19 : down ? tab : left ? s - 1 : s + 1;
    case 24: return up ? 20 : down ? tab : left ? 23 : kBack;
    case kBack: return up ? 17 : down ? tab : left ? 24 : 21;
    default: return up ? kBack : down ? tab : kSlotFirst;
  }
}
