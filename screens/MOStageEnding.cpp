/*
 * Runs the credits as a clock-driven sequence of full-size pictures. Update sets up the background
 * and music once and then calls Roll on each pass; Roll moves phase_ on when the time in
 * nextEvent_ is reached, alternating between showing a page and fading it out. The picture names
 * are chosen from the game record just before the first page. A key only sets state_; the next
 * Update makes the stage change, and input after that is ignored.
 */
#include "screens/MOStageEnding.h"

#include <cstdio>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOSaveSlot.h"
#include "platform/Clock.h"
#include "screens/MOMenuScreen.h"

namespace {

constexpr int32_t kLayerPage = 2304;
constexpr const char* kPagePrefix[3] = {"p_endroll_t", "p_endrollB_t", "p_endrollC_t"};
constexpr const char* kClosing[3][3] = {
    {"p_end01", "p_end02", "p_end03"}, {"p_endB1", "p_endB2", "p_endB3"}, {"p_endC1", "p_endC2", "p_endC3"}};

// Page numbers start at 1 with two digits, so scenario 1 gives p_endrollB_t01 to p_endrollB_t11;
// the entry after them holds the closing picture. Neither index is checked here, so both must be 0
// to 2.
void SetNames(char (*names)[MOStageEnding::kNameSize], int scenario, int closing) {
  for (int i = 0; i < MOStageEnding::kPages; ++i)
    std::snprintf(names[i], MOStageEnding::kNameSize, "%s%02d", kPagePrefix[scenario], i + 1);
  std::snprintf(names[MOStageEnding::kPages], MOStageEnding::kNameSize, "%s", kClosing[scenario][closing]);
}

}  // namespace

MOStageEnding::MOStageEnding() { SetNames(names_, 2, 0); }

void MOStageEnding::Reset() {
  phase_ = 0;
  state_ = kBuild;
}

bool MOStageEnding::Update() {
  switch (state_) {
    case kBuild:
      g_layerControl.FreeGroup(104);
      phase_ = 0;
      nextEvent_ = 0;
      state_ = kRolling;
      g_inputControl.DisableAllHitRects();
      g_userInterface.RemoveAll();
      momenu::ShowFullScreen(2301, "bgb");
      momenu::ShowPicture(2303, momenu::kGroupMenu, "bgb", 0, 0, 1024, 768, 0, 0, 186.0f, 0.8f);
      momenu::Curtain();
      g_sysMain.PlayBgm(9, 0, 1);
      break;
    case kRolling:
      Roll();
      break;
    case kLeave:
      g_sysMain.ChangeStage(kStageTitle, kStageEnding, false);
      state_ = kLeft;
      break;
    default:
      break;
  }
  return false;
}

void MOStageEnding::ChooseNames() {
  const MOSaveSlot* record = g_sysMain.GetGameRecord();
  const uint32_t scenario = record->scenarioIndex;
  if (scenario > 2) return;
  const int32_t flag = record->localFlags[10];
  // Flags 1 to 3 map to closings 0 to 2 and other values to the first: in scenario 0, flag 2 ends
  // on p_end02, flag 7 on p_end01.
  SetNames(names_, static_cast<int>(scenario), flag >= 1 && flag <= 3 ? flag - 1 : 0);
}

void MOStageEnding::ShowPage(int32_t layer, const char* name, uint32_t fadeMs) {
  momenu::ShowPicture(layer, momenu::kGroupMenu, name, 0, 0, 1024, 768, 0, 0, 0.0f, 0.0f);
  g_layerControl.FadeInLayer(layer, fadeMs);
}

void MOStageEnding::Roll() {
  g_inputControl.Update();
  const uint32_t now = plat::TimeMs();
  if (nextEvent_ != 0 && !momenu::Reached(now, nextEvent_)) return;
  switch (phase_) {
    case 0:
      pageIndex_ = 0;
      ChooseNames();
      nextEvent_ = now + 10000;
      phase_ = 1;
      break;
    case 1:
      ShowPage(kLayerPage + pageIndex_, names_[pageIndex_], 800);
      nextEvent_ = now + 15500;
      phase_ = 2;
      break;
    case 2:
      g_layerControl.FadeOutLayer(kLayerPage + pageIndex_, 800, 1);
      // pageIndex_ still names the page being faded out and goes up only afterwards, so index 10
      // is the last page.
      if (pageIndex_ == kPages - 1) {
        nextEvent_ = now + 3000;
        phase_ = 3;
      } else {
        nextEvent_ = now + 1200;
        phase_ = 1;
      }
      ++pageIndex_;
      break;
    case 3:
      ShowPage(kLayerPage, names_[kPages], 2000);
      phase_ = 4;
      break;
    default:
      break;
  }
  // 0 means that no wait is set, so a deadline that wraps to exactly 0 moves on by one
  // millisecond.
  if (nextEvent_ == 0) nextEvent_ = 1;
}

void MOStageEnding::OnMouseMove() {
  if (state_ == kLeft) return;
  focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
}

void MOStageEnding::OnInput(int32_t code) {
  if (state_ == kLeft) return;
  g_inputControl.SetKey(code);
  if (g_inputControl.IsKeyDown()) state_ = kLeave;
}
