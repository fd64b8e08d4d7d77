// The in-game screen's input: routing by sub-state and mode, the key tables,
// the bar buttons, the backlog keys and the two confirmations.
#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/GDShow.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOSaveSlot.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "screens/MOMenuScreen.h"
#include "screens/MOStagePlay.h"

namespace {
// Message boxes: back to the title, back to the scene list, exit the game.
constexpr int32_t kBoxTitle = 0;
constexpr int32_t kBoxSceneList = 1;
constexpr int32_t kBoxExit = 2;
constexpr int32_t kScrollBar = MOSysMessage::kBacklogScrollBar;
// Equals case 10 in ActivateFocused, so both key tables mean the same bar button.
constexpr int32_t kBarTitle = 10;
}  // namespace

// Picks up the item under the cursor only while nothing is selected, so a key without a function
// does not move a selection that is already there.
void MOStagePlay::HoverUnderCursor() {
  if (selection_ < 0) focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
}

void MOStagePlay::SetHover() { g_userInterface.Update(focus_); }

void MOStagePlay::DisplayModeKey(int32_t code) { momenu::DisplayModeKey(code, false); }

// The code goes through g_inputControl first, and the handlers get the key read back from it,
// which may be 0. The sub-state is tested before the mode, so an open backlog or box takes the
// keys whatever mode the story is in.
void MOStagePlay::OnInput(int32_t code) {
  if (subState_ == kSubLeaving) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  // A drag ends here and does not reach the key tables. scrollDrag_ is cleared first and set again
  // only when the drag is on the backlog's scroll bar; while it is set, OnMouseMove keeps the
  // focus on the bar and OnRelease has something to end.
  if (code == kInputDrag) {
    scrollDrag_ = 0;
    if (g_inputControl.GetKey() == kInputDrag && focus_ == kScrollBar) {
      g_sysMessage.DrawBacklogPage();
      scrollDrag_ = 1;
    }
    return;
  }
  const int32_t key = g_inputControl.GetKey();
  switch (subState_) {
    case kSubBacklogList:
    case kSubBacklogListLoop:
      OnKeyBacklogList(key);
      return;
    case kSubBacklogPage:
      OnKeyBacklogPages(key);
      return;
    case kSubExitBox:
    case kSubTitleBox:
      OnKeyConfirm(key);
      return;
    default:
      break;
  }
  switch (mode_) {
    case 0: case 17:
      if (g_sceMain.IsRunningOn()) OnKeyRunningOn(key);
      break;
    case 1:
      OnKeyNormal(key);
      break;
    case 2:
      if (key != 0) SetState(kPlayRun);
      break;
    case 5: case 6:
      OnKeyChoice(key);
      break;
    case 7:
      // Input ends the wait and the movie.
      if (key != 0) {
        // Set directly, without going through the filter in SetState. The movie name is emptied
        // along with it, so the game record no longer names a movie.
        mode_ = kPlayRun;
        g_sysMain.GetGameRecord()->movie[0] = '\0';
        g_sysMain.RequestStopMovie();
        g_inputControl.ClearKey();
      }
      break;
    case 9: case 13:
      if (key != 0) SkipInputStep();
      break;
    case 16:
      if (key != 0) {
        // The press that leaves auto does nothing else: the key is cleared here instead of being
        // passed to a key table.
        SetState(kPlayAutoStopRequest);
        g_inputControl.ClearKey();
      }
      break;
    default:
      break;
  }
}

void MOStagePlay::SkipInputStep() {
  g_sysMain.StopVoice();
  g_fontControl.ReleaseTextSlot(0);
  g_sceMain.Run(0, 0);
  // Tested after Run, since the interpreter may have changed the mode through SetState. A mode
  // still at 9 becomes 10, 12 stays, and other modes get the request that leaves skip.
  if (mode_ == 9)
    mode_ = 10;
  else if (mode_ != 12)
    SetState(kPlaySkipStopRequest);
  g_inputControl.ClearKey();
}

void MOStagePlay::OnKeyNormal(int32_t code) {
  switch (code) {
    case kInputLeft: case kInputEnter: ActivateFocused(); break;
    case kInputRight: case kInputSpace: ToggleWindow(); break;
    case kInputCtrl: case kInputDown: case kInputWheelDown: Advance(); break;
    case kInputUp: case kInputWheelUp: OpenBacklog(); break;
    case kInputEsc: AskExitGame(); break;
    case 'A': StartAuto(); break;
    case 'P': StartSkip(); break;
    case 'R': ReplayNewestVoice(); g_inputControl.ClearKey(); break;
    case 'S': OpenSave(); break;
    case 'L': OpenLoad(); break;
    case 'C': OpenConfig(); break;
    case 'V': OpenSound(); break;
    case 'Q': AskBackToTitle(); break;
    case 'E': case 'F': case 'W': DisplayModeKey(code); break;
    default: HoverUnderCursor(); break;
  }
}

// The story runs on without reaching a wait (a loop without one, or one that
// polls the clock or the controls): the player can still leave, by Esc's exit
// box or the bar's title button.
void MOStagePlay::OnKeyRunningOn(int32_t code) {
  switch (code) {
    case kInputLeft: case kInputEnter:
      // Of the bar buttons only the title one reacts here. Clicks elsewhere are dropped and do not
      // advance, since the story is not at a wait.
      if (focus_ == kBarTitle && g_userInterface.IsEnabled(focus_) && g_userInterface.OnClick(focus_)) AskBackToTitle();
      g_inputControl.ClearKey();
      break;
    case kInputEsc: AskExitGame(); break;
    default: HoverUnderCursor(); break;
  }
}

// OnKeyNormal and OnKeyConfirm both end up here, so the ids of the bar and those of Yes and No
// share one switch.
void MOStagePlay::ActivateFocused() {
  const int32_t id = focus_;
  if (id >= 0 && g_userInterface.IsEnabled(id) && g_userInterface.OnClick(id)) {
    switch (id) {
      case 0: StartSkip(); break;
      case 1: StartAuto(); break;
      case 2: ReplayNewestVoice(); break;
      case 3: OpenBacklog(); break;
      case 4: ToggleWindow(); break;
      case 6: OpenSave(); break;
      case 7: OpenLoad(); break;
      case 8: OpenConfig(); break;
      case 9: OpenSound(); break;
      case 10: AskBackToTitle(); break;
      case MOSystemMessageBox::kYes: ConfirmYes(); break;
      case MOSystemMessageBox::kNo: ConfirmNo(); break;
      default: break;
    }
  } else if (subState_ != kSubExitBox && subState_ != kSubTitleBox) {
    // A click or Enter that meets no enabled button, or one whose OnClick returns false, reads on.
    // In a box it must not, or the story would move on behind the question.
    Advance();
  }
  g_inputControl.ClearKey();
}

void MOStagePlay::OnKeyChoice(int32_t code) {
  const int32_t shown = g_sysSelect.GetShownCount();
  const int32_t first = MOSysSelect::kFirstButtonId;
  // Choice ids are taken to run without a gap: with three shown, last is first + 2. Up from the
  // first or from no selection goes to last, and Down from the last or from none goes to first.
  const int32_t last = first - 1 + shown;
  switch (code) {
    case kInputLeft:
      // A click is tested against the cursor's present place, so it overrides a selection made
      // with the arrow keys. Enter takes the selection as it is.
      focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
      ChooseFocused();
      break;
    case kInputEnter:
      ChooseFocused();
      break;
    case kInputUp:
      if (selection_ == first || selection_ < 0)
        selection_ = last;
      else if (selection_ > first && selection_ <= 17)
        --selection_;
      focus_ = selection_;
      SetHover();
      g_inputControl.ClearKey();
      break;
    case kInputDown:
      if (selection_ >= last || selection_ < 0)
        selection_ = first;
      else if (selection_ >= first && selection_ <= 17)
        ++selection_;
      focus_ = selection_;
      SetHover();
      g_inputControl.ClearKey();
      break;
    case kInputWheelUp: case kInputWheelDown: g_inputControl.ClearKey(); break;
    case kInputEsc: AskExitGame(); break;
    case 'Q': AskBackToTitle(); break;
    case 'S': OpenSave(); break;
    case 'L': OpenLoad(); break;
    case 'C': OpenConfig(); break;
    case 'V': OpenSound(); break;
    case 'E': case 'F': case 'W': DisplayModeKey(code); break;
    // Y is swallowed: it does not even pick the item under the cursor, as the default does.
    case 'Y': break;
    default: HoverUnderCursor(); break;
  }
}

void MOStagePlay::OnKeyConfirm(int32_t code) {
  switch (code) {
    case kInputLeft: case kInputEnter: ActivateFocused(); break;
    case kInputRight: case kInputEsc: ConfirmNo(); g_inputControl.ClearKey(); break;
    case kInputLeftArrow: case kInputRightArrow:
      // No selection counts as not Yes, so the first press then lands on Yes, whichever arrow it
      // was.
      selection_ = selection_ == MOSystemMessageBox::kYes ? MOSystemMessageBox::kNo : MOSystemMessageBox::kYes;
      focus_ = selection_;
      SetHover();
      g_inputControl.ClearKey();
      break;
    case 'E': case 'F': case 'W': DisplayModeKey(code); break;
    default: HoverUnderCursor(); break;
  }
}

void MOStagePlay::OnKeyBacklogList(int32_t code) {
  switch (code) {
    case kInputLeft: case kInputEnter:
      if (focus_ >= 0 && g_userInterface.OnClick(focus_)) {
        // Ids below kBacklogSize are the rows, and the id is passed on unchanged to choose the
        // voice.
        if (focus_ < MOSysMessage::kBacklogSize) {
          g_sysMessage.PlayBacklogVoice(focus_);
        } else if (focus_ == MOSysMessage::kBacklogScrollUp) {
          g_userInterface.ScrollUp(kScrollBar);
        } else if (focus_ == MOSysMessage::kBacklogScrollDown) {
          g_userInterface.ScrollDown(kScrollBar);
        } else if (focus_ == MOSysMessage::kBacklogClose) {
          CloseBacklog();
          // Leaves before the redraw below, which would draw the list again after it was closed.
          return;
        }
      }
      g_sysMessage.DrawBacklogPage();
      g_inputControl.ClearKey();
      break;
    case kInputRight: case kInputEsc: case kInputRightArrow:
      CloseBacklog();
      break;
    case kInputUp: case kInputWheelUp:
      g_userInterface.ScrollUp(kScrollBar);
      g_sysMessage.DrawBacklogPage();
      g_inputControl.ClearKey();
      break;
    case kInputDown: case kInputWheelDown:
      g_userInterface.ScrollDown(kScrollBar);
      g_sysMessage.DrawBacklogPage();
      g_inputControl.ClearKey();
      break;
    case 'E': case 'F': case 'W': DisplayModeKey(code); break;
    default: HoverUnderCursor(); break;
  }
}

void MOStagePlay::OnKeyBacklogPages(int32_t code) {
  switch (code) {
    case kInputUp: case kInputWheelUp:
      // The entry stays within 0 to pageCount_ - 1: with three entries Up stops at 2 and Down at
      // 0. At either end the same entry is shown again.
      if (pageEntry_ + 1 < pageCount_) ++pageEntry_;
      ShowPageEntry();
      g_inputControl.ClearKey();
      break;
    case kInputDown: case kInputWheelDown:
      if (pageEntry_ > 0) --pageEntry_;
      ShowPageEntry();
      g_inputControl.ClearKey();
      break;
    case kInputRight: case kInputEsc: case kInputRightArrow:
      CloseBacklog();
      break;
    case kInputLeft: case kInputEnter: break;
    case 'E': case 'F': case 'W': DisplayModeKey(code); break;
    default: HoverUnderCursor(); break;
  }
}

// With the message window hidden, the request only toggles the window; it has to be made again to
// get the question.
void MOStagePlay::AskExitGame() {
  if (!IsWindowVisible()) {
    ToggleWindow();
  } else if (!AskConfirm(kBoxExit, kSubExitBox)) {
    // AskConfirm returned false, so the yes is carried out at once. ConfirmYes chooses by
    // subState_, so this relies on kSubExitBox having been stored by then.
    ConfirmYes();
  }
  g_inputControl.ClearKey();
}

// Works like AskExitGame. The replay test picks the box's text here, and ConfirmYes repeats it to
// pick the stage to go to.
void MOStagePlay::AskBackToTitle() {
  if (!IsWindowVisible()) {
    ToggleWindow();
  } else if (!AskConfirm(InReplay() ? kBoxSceneList : kBoxTitle, kSubTitleBox)) {
    ConfirmYes();
  }
  g_inputControl.ClearKey();
}

void MOStagePlay::ConfirmYes() {
  g_systemMessageBox.Close();
  // The story is left here, also from a loop that ran on.
  g_sceMain.ResetRunOn();
  if (subState_ == kSubExitBox) {
    // From here on OnInput and OnMouseMove return at once, so nothing can be pressed while the
    // stage changes.
    subState_ = kSubLeaving;
    Refresh();
    g_sysMain.ChangeStage(kStageQuit, kStagePlay, true);
  } else if (InReplay()) {
    g_sysMain.ChangeStage(kStageMemory, kStagePlay, false);
    subState_ = kSubLeaving;
    mode_ = kPlayRun;
    g_userInterface.LockAll();
    focus_ = selection_ = -1;
  } else {
    GoToTitle();
  }
}

void MOStagePlay::ConfirmNo() {
  g_systemMessageBox.Close();
  // mode_ is left as it is. Only the sub-state changes, and the window's buttons are created anew
  // before Refresh.
  subState_ = kSubRebuild;
  g_sysMessage.CreateWindowButtons();
  Refresh();
}

void MOStagePlay::OnMouseMove() {
  if (subState_ == kSubLeaving) return;
  void* window = g_sysMain.GetWindow();
  // Without this test a mouse message with no movement would put the focus back under the cursor
  // and undo a selection made by key.
  if (!g_inputControl.HasCursorMoved(window)) return;
  if (!scrollDrag_) focus_ = selection_ = g_inputControl.HitTest(window);
  SetHover();
}

// Does nothing unless a scroll-bar drag was going on, so an ordinary release keeps the focus.
// After a drag the focus held on the bar is dropped, and the next mouse move sets it by hit test.
void MOStagePlay::OnRelease() {
  if (!scrollDrag_) return;
  scrollDrag_ = 0;
  focus_ = selection_ = -1;
  g_inputControl.ClearKey();
  g_userInterface.Update(-1);
}
