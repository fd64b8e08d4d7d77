/*
 * Runs the title menu: it builds the page, follows the focus with mouse and arrow keys, and opens
 * the chosen stage or starts a scenario. Update walks through two waiting states before building,
 * then only keeps the scenario picture matched to the focus. OnInput answers in the shown state
 * and in the exit box state, and both lead to ActivateFocused, which acts on the focused id. Ways
 * out set the leaving state, so that further mouse moves and keys are ignored until Reset.
 */
#include "screens/MOStageTitle.h"

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"
#include "scenario/MOAnimeReset.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysFlagWindow.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "screens/MOMenuLayers.h"
#include "screens/MOMenuScreen.h"

namespace {

struct TitleButton {
  int32_t id;
  float x, y;
  int32_t w, h;
  float sx, sy;
};

// The ids are also the cases in ActivateFocused and the 0 to 8 range that the arrow keys wrap
// around in OnInput, so a new button means changing all three.
constexpr TitleButton kButtons[] = {
    {0, 41, 29, 360, 80, 2, 2},     {1, 41, 125, 360, 80, 364, 2},  {2, 41, 221, 360, 80, 2, 166},
    {3, 41, 329, 360, 54, 2, 330},  {4, 41, 398, 360, 54, 364, 330}, {5, 41, 467, 360, 54, 2, 442},
    {6, 41, 536, 360, 54, 364, 442}, {7, 41, 605, 360, 54, 2, 554}, {8, 41, 674, 360, 54, 364, 554},
};
constexpr const char* kScenarioPictures[3] = {"pMenuB", "pMenuC", "pMenuD"};
constexpr int32_t kLayerScenario = 2302;
constexpr int32_t kGroupScenario = 116;
constexpr int32_t kBoxExit = 2;

}  // namespace

MOStageTitle::MOStageTitle() = default;

MOStageTitle::~MOStageTitle() = default;

void MOStageTitle::Reset() { state_ = kWait1; }

void MOStageTitle::SetState(int32_t value) { state_ = value; }

bool MOStageTitle::Update() {
  switch (state_) {
    case kWait1:
      // Each waiting state takes one call, so the page is built on the third Update after Reset.
      state_ = kWait2;
      return false;
    case kWait2:
      state_ = kBuild;
      return false;
    case kBuild:
      g_sysSave.ResetCurrent();
      g_dshow.Stop(0);
      g_sysSelect.SetCounts(-1, -1);
      g_sysMain.StopBgm(true);
      g_sysMain.PlayBgm(1, 1, 1);
      BuildScreen();
      focus_ = selection_ = -1;
      g_inputControl.ResetCursor();
      g_userInterface.Update(focus_);
      state_ = kShown;
      // Forgets what an earlier visit had put up, so that the ScenarioPicture call below decides
      // afresh.
      shownScenario_ = kNoScenario;
      momenu::ShowFullScreen(momenu::kLayerPicture, "pMenu");
      momenu::Curtain();
      g_sysMain.GetGameRecord()->movie[0] = '\0';
      g_dshow.Stop(0);
      ScenarioPicture();
      return false;
    case kShown:
      ScenarioPicture();
      return false;
    default:
      return false;
  }
}

void MOStageTitle::ScenarioPicture() {
  // Put up again only when the focus asks for another picture (or its layer
  // has gone).
  const int32_t wanted = focus_ >= 0 && focus_ <= 2 ? focus_ : -1;
  if (MOMenuLayers::StillShown(kLayerScenario, kGroupScenario, wanted, shownScenario_)) return;
  g_layerControl.FreeGroup(kGroupScenario);
  // Recorded even when no picture is wanted, after the group of the old one has been freed.
  shownScenario_ = wanted;
  if (wanted < 0) return;
  momenu::ShowPicture(kLayerScenario, kGroupScenario, kScenarioPictures[wanted], 424, 0, 666, 768, 2, 2);
}

void MOStageTitle::BuildScreen() {
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  for (const TitleButton& b : kButtons)
    g_userInterface.AddButton(b.id, b.x, b.y, b.w, b.h, b.sx, b.sy, "pMenuButton", -1, -1, -1, nullptr, 0, 1.0, 0);
}

void MOStageTitle::OnDisplayModeChanged() {
  // The hit rectangles follow the canvas offset of the new mode.
  BuildScreen();
  g_inputControl.ResetCursor();
  // The buttons were just made anew, so the kept focus has to be lit again.
  g_userInterface.Update(focus_);
}

void MOStageTitle::OnMouseMove() {
  if (state_ == kLeaving) return;
  void* window = g_sysMain.GetWindow();
  if (!g_inputControl.HasCursorMoved(window)) return;
  focus_ = selection_ = g_inputControl.HitTest(window);
  g_userInterface.Update(focus_);
}

void MOStageTitle::SetFocus(int32_t id) {
  focus_ = selection_ = id;
  g_userInterface.Update(focus_);
}

void MOStageTitle::Open(int32_t stage) {
  // From here on OnMouseMove and OnInput do nothing, so a second key press cannot open another
  // stage.
  state_ = kLeaving;
  g_sysMain.ChangeStage(stage, kStageTitle, false);
}

void MOStageTitle::AskExit() {
  // A false return from AskConfirm means exiting right away; otherwise the exit box state waits
  // for Yes or No.
  if (!AskConfirm(kBoxExit, kExitBox)) Exit();
}

void MOStageTitle::Exit() {
  // Also reached straight from AskExit, without an answer to a box.
  g_systemMessageBox.Close();
  state_ = kLeaving;
  Refresh();
  g_sysMain.ChangeStage(kStageQuit, kStageTitle, true);
}

void MOStageTitle::NewGame(int32_t scenario) {
  g_sysMessage.ClearBacklog();
  momenu::SilenceAndStopBgm();
  for (int32_t group : {101, 100, 110, 102})
    g_layerControl.FreeGroup(group);
  // Every animation slot of the old game stops before its group is freed.
  MOStopAllAnimations();
  g_layerControl.FreeGroup(104);
  g_layerControl.FreeGroup(112);
  g_sysDrawEffect.Clear();
  g_otherEffect.StopAll();
  g_sceMain.Rewind();
  g_sceMain.ResetRunOn();
  state_ = kLeaving;
  g_sysMain.ChangeStage(kStagePlay, kStageTitle, false);
  // The start substate is set on the play stage itself, after the change of stage has been asked
  // for, and is skipped if there is no such stage.
  if (MOStage* play = g_sysMain.GetStage(kStagePlay)) play->SetSubState(kSubStart);
  g_sysSave.ResetCurrent();
  // Written after ResetCurrent, so the reset cannot undo the choice. The scenario number, 0 to 2,
  // is kept twice, as the index and in local flag 40.
  MOSaveSlot* record = g_sysMain.GetGameRecord();
  record->scenarioIndex = static_cast<uint32_t>(scenario);
  record->localFlags[40] = scenario;
  g_sysFlagWindow.ClearStatus();
  focus_ = selection_ = -1;
}

void MOStageTitle::ActivateFocused() {
  if (!g_userInterface.OnClick(focus_)) {
    // The key is dropped even when the click is not accepted, so it isn't left pending.
    g_inputControl.ClearKey();
    return;
  }
  g_userInterface.Update(-1);
  switch (focus_) {
    // The button id serves as the scenario number.
    case 0: case 1: case 2: NewGame(focus_); break;
    case 3: momenu::SilenceAndStopBgm(); Open(kStageLoad); break;
    // Unlike the three cases with SilenceAndStopBgm, config and sound are opened without stopping
    // the music here.
    case 4: Open(kStageConfig); break;
    case 5: Open(kStageSound); break;
    case 6: momenu::SilenceAndStopBgm(); Open(kStageArt); break;
    case 7: momenu::SilenceAndStopBgm(); Open(kStageMemory); break;
    case 8: AskExit(); break;
    case MOSystemMessageBox::kYes: Exit(); break;
    case MOSystemMessageBox::kNo:
      g_systemMessageBox.Close();
      // Back to the shown state, in which OnInput answers the menu keys again.
      state_ = kShown;
      Refresh();
      break;
    default: break;
  }
  g_inputControl.ClearKey();
}

void MOStageTitle::OnInput(int32_t code) {
  if (state_ == kShown) {
    g_inputControl.SetKey(code);
    g_inputControl.Update();
    const int32_t key = g_inputControl.GetKey();
    switch (key) {
      case 1: case 13: ActivateFocused(); break;
      case 27: g_inputControl.ClearKey(); AskExit(); break;
      // Up from the first button, or with nothing selected, goes to 8. Down, in the next case,
      // goes from 8 or from nothing to 0.
      case 38: SetFocus(selection_ <= 0 ? 8 : selection_ - 1); break;
      case 40: SetFocus(selection_ < 0 || selection_ >= 8 ? 0 : selection_ + 1); break;
      case 'L': g_inputControl.ClearKey(); Open(kStageLoad); break;
      case 'C': g_inputControl.ClearKey(); Open(kStageConfig); break;
      case 'V': g_inputControl.ClearKey(); Open(kStageSound); break;
      default:
        // The display mode keys are tried first, so E, F or W does not alter the focus. Another
        // key takes up what is under the cursor, but only while nothing is selected.
        if (!momenu::DisplayModeKey(key) && key != 0 && selection_ < 0)
          focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
        break;
    }
    return;
  }
  if (state_ == kExitBox) {
    switch (code) {
      case 1: case 13: ActivateFocused(); break;
      case 2: case 27:
        g_systemMessageBox.Close();
        state_ = kShown;
        Refresh();
        break;
      case 37: case 39:
        // Left and right both swap the answer; from any focus other than Yes the result is Yes.
        focus_ = selection_ = focus_ == MOSystemMessageBox::kYes ? MOSystemMessageBox::kNo : MOSystemMessageBox::kYes;
        g_userInterface.Update(focus_);
        break;
      default: momenu::DisplayModeKey(code); break;
    }
  }
}
