// The in-game screen: request filter, per-frame work and its actions.
#include "screens/MOStagePlay.h"

#include <cstdio>
#include <string>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOSystemData.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"

namespace {

constexpr int32_t kSlotIndicator = 90;  // skip or auto indicator
constexpr int32_t kSlotCursor = 91;     // click-wait cursor
constexpr int32_t kChoiceTextSlot = 112;
constexpr uint32_t kAutoStepMs = 40;
constexpr float kPageX = 80.0f;
constexpr float kPageY = 590.0f;
// "選択": the backlog entry of a choice list.
constexpr const char kChoiceEntryName[] = "\x91\x49\x91\xf0";
constexpr GSoundHandle kDuckedLoops[] = {0x50000, 0x60000, 0x70000, 0x80000};

void ReleaseMessageText() {
  g_fontControl.ReleaseTextSlot(0);
  g_fontControl.ReleaseTextSlot(1);
}

// Skip and auto use the same slot, so stopping kSlotIndicator ends whichever is shown.
void StartIndicator(const char* name) { g_sysAnime.Start(name, 20.0f, 716.0f, 124, 36, kSlotIndicator, 0, 1.0); }

MOSystemData& System() { return *g_sysMain.GetSystemData(); }

bool EffectsIdle() { return !g_sysDrawEffect.IsBusy(); }

}  // namespace

MOStagePlay::MOStagePlay() = default;

MOStagePlay::~MOStagePlay() = default;

void MOStagePlay::Reset() {
  subState_ = kSubStart;
  mode_ = kPlayRun;
  OnRelease();
}

void MOStagePlay::SetSubState(int32_t value) {
  subState_ = value;
  // Leaving play ends skip and auto, so a later load does not resume in them.
  if (value == kSubStart || value == kSubResumeMenu) {
    switch (mode_) {
      case 9: case 10: case 11: case 13: case 16:
        mode_ = kPlayRun;
        break;
      default:
        break;
    }
  }
}

// Translates a request by the current mode instead of storing it as it comes. While skipping (13,
// 9), 3 becomes 4 and 5 becomes 6, which later tells ChooseFocused that skip led to the choice; 8
// becomes 9, the effect wait that returns to skip. In auto (16, 11), 8 becomes 11. Request 14
// leaves skip and 15 leaves auto, both to mode 1. In these four modes a request without a case is
// dropped.
void MOStagePlay::SetState(int32_t request) {
  switch (mode_) {
    case 13: case 9:
      switch (request) {
        case 14: g_sysAnime.Stop(kSlotIndicator); mode_ = 1; break;
        case 3: g_sysAnime.Stop(kSlotIndicator); mode_ = 4; break;
        case 5: g_sysAnime.Stop(kSlotIndicator); mode_ = 6; break;
        case 7: g_sysAnime.Stop(kSlotIndicator); mode_ = 7; break;
        case 8: mode_ = 9; break;
        default: break;
      }
      return;
    case 16: case 11:
      switch (request) {
        case 15: g_sysAnime.Stop(kSlotIndicator); mode_ = 1; break;
        case 3: case 5: case 7: g_sysAnime.Stop(kSlotIndicator); mode_ = request; break;
        case 8: mode_ = 11; break;
        case 17: mode_ = 17; break;
        default: break;
      }
      return;
    default:
      // Leaving skip or auto is no mode: outside them the requests pass by.
      if (request == 14 || request == 15) return;
      // A timed wait asked for in mode 17 becomes 18, which returns to 17 at the deadline; plain
      // 12 would end in kPlayRun.
      if (mode_ == 17 && request == 12) {
        mode_ = 18;
        return;
      }
      mode_ = request;
      return;
  }
}

// Substates without a case, such as kSubLeaving, do no mode work, so the scenario stands still
// behind a menu while the ambient volume is still kept up.
bool MOStagePlay::Update() {
  switch (subState_) {
    case kSubStart:
      subState_ = kSubRebuild;
      mode_ = kPlayRun;
      OnRelease();
      [[fallthrough]];
    case kSubRebuild:
      subState_ = kSubRunning;
      g_sysMessage.CreateWindowLayer();
      g_sysMessage.ShowWindow(true);
      ModeWork();
      break;
    case kSubRunning:
      ModeWork();
      break;
    case kSubResumeMenu:
      subState_ = kSubRunning;
      break;
    case kSubResumeLoad:
      OnRelease();
      subState_ = kSubRunning;
      g_sysMessage.CreateWindowLayer();
      // A shown count of -1 means that no choice list is up. Play therefore resumes in 5 when a
      // list is there to choose from and otherwise in 1, where ModeWork does nothing until input
      // changes the mode.
      mode_ = g_sysSelect.GetShownCount() >= 0 ? 5 : 1;
      return true;
    case kSubBacklogList:
      subState_ = kSubBacklogListLoop;
      break;
    default:
      break;
  }
  DuckAmbient();
  return false;
}

// Does one Update's work for the current mode. Modes 1, 5 and 6 have no case and wait for the
// player. 8 and 9 wait for effects, 12 and 18 for a deadline, and then hand over to a running
// mode. 10, 11 and 17 run the scenario once effects are idle, 0 and 13 on each call. The scenario
// may change mode_ before Run returns, so code after a Run must read it afresh.
void MOStagePlay::ModeWork() {
  switch (mode_) {
    case 0:
      g_sceMain.Run(0, 0);
      break;
    case 3: case 4: {
      if (g_sysSelect.GetShownCount() <= 0 && g_sceMain.GetDebugFlag()) {
        std::fprintf(stderr, "morvelin: a Select offers no case at code offset %u\n", g_sceMain.GetCursor());
      }
      // The newest auto-save's picture (the ring counter names the next
      // one) shows this choice when the auto-save just before it was
      // written: never after a failed one, nor for a moment the slot does
      // not hold; a replay writes no auto-save, so it rewrites none.
      const int32_t newest = static_cast<int32_t>(100 + (System().autoSaveRing % 10 + 9) % 10);
      // With the ring counter at 3 the newest is (3 + 9) % 10 = 2, slot 102; at 0 it wraps round
      // to 109.
      if (!InReplay()) g_sysMain.RetakeThumbnail(newest);
      SetState(mode_ == 3 ? 5 : 6);
      break;
    }
    case 7:
      if (g_dshow.Update() == 0 || g_inputControl.IsKeyDown()) {
        const bool byInput = g_inputControl.IsKeyDown();
        mode_ = kPlayRun;
        g_sysMain.GetGameRecord()->movie[0] = '\0';
        if (byInput) g_sysMain.RequestStopMovie();
        g_inputControl.ClearKey();
        // Input that arrived meanwhile goes; close, quit and the music tick stay.
        plat::MessageQueue::Main().RemoveInput();
      }
      break;
    case 8:
      if (EffectsIdle()) mode_ = kPlayRun;
      break;
    case 9:
      if (EffectsIdle()) mode_ = kPlaySkip;
      break;
    case 10:
      if (EffectsIdle()) {
        // Set before Run, so that requests made during the run are read as coming from skip. An
        // effect wait (9) is turned back into 10, so one more step follows it; a timed wait (12)
        // is left alone; anything else goes through request 14, which ends skip.
        mode_ = kPlaySkip;
        g_sysMain.StopVoice();
        ReleaseMessageText();
        g_sceMain.Run(0, 0);
        if (mode_ == 9)
          mode_ = 10;
        else if (mode_ != 12)
          SetState(14);
      }
      break;
    case 11:
      if (EffectsIdle()) {
        mode_ = kPlayAuto;
        g_sysAnime.Stop(kSlotCursor);
        ReleaseMessageText();
        g_sceMain.Run(0, 0);
      }
      break;
    case 12:
      if (!g_sysMain.IsBeforeDeadline()) mode_ = kPlayRun;
      break;
    case 13:
      g_sysAnime.Stop(kSlotCursor);
      g_inputControl.Update();
      g_sysMain.StopVoice();
      ReleaseMessageText();
      g_sceMain.Run(0, 0);
      break;
    case 16:
      AutoStep();
      break;
    case 17:
      if (EffectsIdle()) g_sceMain.Run(0, 0);
      break;
    case 18:
      if (!g_sysMain.IsBeforeDeadline()) mode_ = 17;
      break;
    default:
      break;
  }
}

// Goes on only when the text has finished animating, the voice is over and the wait has run out.
// The timer starts at the latest when the text stands and runs alongside the voice, so the longer
// of the two decides. A muted voice is not waited for. A key ends auto and is cleared, so it does
// not also advance the text.
void MOStagePlay::AutoStep() {
  g_inputControl.Update();
  if (g_inputControl.IsKeyDown()) {
    SetState(15);
    g_inputControl.ClearKey();
    return;
  }
  if (g_layerControl.IsGroupAnimating(kGroupMessageText)) return;
  if (!autoTimerRunning_) StartAutoTimer();
  const MOSystemData& data = System();
  if (g_sysMain.IsChannelPlaying(kChannelVoice) && data.mute[2] != 1 && data.mute[0] != 1) return;
  if (!AutoTimerDue()) return;
  g_sysAnime.Stop(kSlotCursor);
  ReleaseMessageText();
  g_sceMain.Run(0, 0);
}

void MOStagePlay::StartAutoTimer() {
  // autoWait counts steps of 40 ms: 50 gives 2000 ms.
  autoDeadline_ = plat::TimeMs() + System().autoWait * kAutoStepMs;
  autoTimerRunning_ = 1;
}

// The signed difference keeps the test right when the millisecond clock wraps: a deadline of 0x10
// seen at 0xFFFFFFF0 gives -32, not yet due. Once due, the flag is cleared so that AutoStep starts
// a new wait for the next text.
bool MOStagePlay::AutoTimerDue() {
  if (static_cast<int32_t>(plat::TimeMs() - autoDeadline_) < 0) return false;
  autoTimerRunning_ = 0;
  return true;
}

// Sets the volume of the playing loops anew on each call, so nothing has to be restored when the
// voice ends. With an unmuted voice they take volume[5], or 0 if mute[5] is set, and otherwise
// volume[4].
void MOStagePlay::DuckAmbient() {
  const MOSystemData& data = System();
  const bool voice = g_sysMain.IsChannelPlaying(kChannelVoice) && data.mute[2] == 0;
  for (GSoundHandle h : kDuckedLoops) {
    if (!g_sysMain.IsChannelPlaying(h)) continue;
    int32_t volume = data.volume[4];
    if (voice) volume = data.mute[5] ? 0 : data.volume[5];
    g_sysMain.SetChannelVolume(h, volume);
  }
}

bool MOStagePlay::IsWindowVisible() const { return g_sysMessage.IsWindowVisible(); }

bool MOStagePlay::InReplay() const { return g_sysMain.GetGameRecord()->replayScene > 0; }

// Writes mode_ directly, past the filter in SetState, so that skip can also be entered from auto.
void MOStagePlay::StartSkip() {
  if (!IsWindowVisible()) return;
  mode_ = kPlaySkip;
  g_inputControl.ClearKey();
  g_sysAnime.Stop(kSlotCursor);
  g_sysMain.StopVoice();
  g_sysMain.StopSe();
  g_sysAnime.CancelDeferred();
  StartIndicator("SkipAnime");
}

void MOStagePlay::StartAuto() {
  if (!IsWindowVisible()) return;
  mode_ = kPlayAuto;
  StartAutoTimer();
  g_inputControl.ClearKey();
  g_sysAnime.Stop(kSlotCursor);
  g_sysAnime.CancelDeferred();
  StartIndicator("AutoAnime");
}

// A press on a text still appearing only completes it, by setting its groups to full alpha; a
// press with both groups at rest releases the text and lets the scenario run on. The voice is then
// cut unless keepVoice is set.
void MOStagePlay::Advance() {
  if (!IsWindowVisible()) return;
  const bool textBusy = g_layerControl.IsGroupBusy(kGroupMessageText);
  const bool rubyBusy = g_layerControl.IsGroupBusy(kGroupMasks);
  if (textBusy) g_layerControl.SetGroupAlpha(kGroupMessageText, 1.0f);
  if (rubyBusy) g_layerControl.SetGroupAlpha(kGroupMasks, 1.0f);
  if (!textBusy && !rubyBusy) {
    g_sysAnime.Stop(kSlotCursor);
    g_sysAnime.CancelDeferred();
    mode_ = kPlayRun;
    ReleaseMessageText();
    if (System().keepVoice == 0) g_sysMain.StopVoice();
  }
  g_inputControl.ClearKey();
}

void MOStagePlay::ToggleWindow() {
  if (IsWindowVisible()) {
    g_sysMessage.ShowWindow(false);
    g_layerControl.SetGroupVisible(kGroupMessageText, 0);
    g_layerControl.SetGroupVisible(kGroupChoices, 0);
    // The text slots are released, not just hidden, so showing the window again has to begin with
    // Redraw.
    for (int32_t s = 0; s <= 4; ++s) g_fontControl.ReleaseTextSlot(s);
    g_inputControl.DisableAllHitRects();
    g_userInterface.RemoveAll();
    g_sysAnime.CancelDeferred();
    g_sysAnime.Stop(kSlotCursor);
    return;
  }
  if (subState_ == 12 || subState_ == kSubBacklogList || subState_ == kSubBacklogListLoop) return;
  g_sysMessage.Redraw();
  g_sysMessage.ShowWindow(true);
  g_layerControl.SetGroupVisible(kGroupMessageText, 1);
  g_layerControl.SetGroupVisible(kGroupChoices, 1);
}

void MOStagePlay::ChooseFocused() {
  const int32_t shown = g_sysSelect.GetShownCount();
  const int32_t focus = focus_;
  if (focus >= 6 && focus <= 10) {
    // The bar's menus still work on a choice screen.
    if (g_userInterface.IsEnabled(focus) && g_userInterface.OnClick(focus)) {
      switch (focus) {
        case 6: OpenSave(); break;
        case 7: OpenLoad(); break;
        case 8: OpenConfig(); break;
        case 9: OpenSound(); break;
        default: AskBackToTitle(); break;
      }
    }
    g_inputControl.ClearKey();
    return;
  }
  // With no list up the shown count is -1, which leaves this range empty and rejects every id.
  if (focus < MOSysSelect::kFirstButtonId || focus >= MOSysSelect::kFirstButtonId + shown ||
      !g_userInterface.IsEnabled(focus)) {
    g_inputControl.ClearKey();
    return;
  }
  // Mode 6 is a choice reached while skipping; a choice made from 5 does not start skip.
  if (System().skipAfterChoice == 1 && mode_ == 6) {
    SetState(kPlaySkip);
    StartIndicator("SkipAnime");
  } else {
    mode_ = kPlayRun;
  }
  const int32_t k = focus - MOSysSelect::kFirstButtonId;
  // k counts the choices shown, which may be fewer than all cases, and GotoChoice counts from 1:
  // if CaseOfShown answers 1 for k = 0, it gets 2. The answer and the text must be fetched before
  // SetCounts resets the counts.
  const int32_t answer = MOSysSelect::CaseOfShown(*g_sysMain.GetGameRecord(), g_sysSelect.GetTotalCount(), k);
  const std::string text = g_sysSelect.GetChoiceText(k);
  g_sysSelect.MarkChoiceSeen(k);
  g_sysMessage.RecordChoice(0, kChoiceEntryName, text.c_str());
  g_sceMain.GotoChoice(answer + 1);
  g_sysSelect.SetCounts(-1, -1);
  g_sysMessage.CreateWindowButtons();
  g_fontControl.ReleaseTextSlot(kChoiceTextSlot);
  focus_ = selection_ = -1;
  g_inputControl.ClearKey();
}

// mode_ is kept, so a wait for text or a choice is still there on return; SetSubState then ends
// only skip and auto.
void MOStagePlay::OpenMenu(int32_t stage, bool forgetCursor) {
  g_sysMain.ChangeStage(stage, kStagePlay, false);
  subState_ = kSubLeaving;
  g_sysAnime.Stop(kSlotCursor);
  g_sysAnime.CancelDeferred();
  g_userInterface.LockAll();
  focus_ = selection_ = -1;
  if (forgetCursor) {
    g_inputControl.ClearKey();
    g_inputControl.ResetCursor();
  }
}

void MOStagePlay::OpenSave() {
  if (!InReplay()) OpenMenu(kStageSave, true);
}

void MOStagePlay::OpenLoad() {
  if (!InReplay()) OpenMenu(kStageLoad, true);
}

void MOStagePlay::OpenConfig() { OpenMenu(kStageConfig, false); }

void MOStagePlay::OpenSound() { OpenMenu(kStageSound, false); }

void MOStagePlay::GoToTitle() {
  g_sysMain.ChangeStage(kStageTitle, kStagePlay, false);
  subState_ = kSubLeaving;
  mode_ = kPlayRun;
  g_sysAnime.Stop(kSlotCursor);
  g_sysAnime.CancelDeferred();
  g_userInterface.LockAll();
  focus_ = -1;
}

void MOStagePlay::OpenBacklog() {
  if (System().backlogStyle == 0)
    OpenBacklogList();
  else
    OpenBacklogPages();
}

namespace {
void ClearForBacklog() {
  g_sysAnime.Stop(kSlotCursor);
  g_sysAnime.CancelDeferred();
}
void FreeMessageGroups() {
  for (int32_t g = 0; g <= 4; ++g) g_layerControl.FreeGroup(g);
  g_layerControl.FreeGroup(7);
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
}
}  // namespace

void MOStagePlay::OpenBacklogList() {
  ClearForBacklog();
  g_sysMessage.ShowWindow(false);
  FreeMessageGroups();
  g_sysMessage.CreateBacklogLayer();
  g_sysMessage.CreateBacklogButtons();
  g_sysMessage.DrawBacklogPage();
  subState_ = kSubBacklogList;
}

void MOStagePlay::OpenBacklogPages() {
  if (!IsWindowVisible()) return;
  ClearForBacklog();
  FreeMessageGroups();
  pageEntry_ = 0;
  pageCount_ = g_sysMessage.GetBacklogCount();
  ShowPageEntry();
  subState_ = kSubBacklogPage;
}

void MOStagePlay::ShowPageEntry() { g_sysMessage.ShowBacklogEntry(pageEntry_, kPageX, kPageY); }

void MOStagePlay::CloseBacklog() {
  g_sysMessage.CloseBacklog();
  // Resuming before the redraw, so the bar is rebuilt with its buttons.
  subState_ = kSubResumeMenu;
  g_sysMessage.ShowWindow(true);
  g_sysMessage.Redraw();
  g_inputControl.ClearKey();
}

void MOStagePlay::ReplayNewestVoice() { g_sysMessage.PlayBacklogVoice(0); }

// The list backlog rebuilds its own buttons. Otherwise the window's buttons are rebuilt only while
// it shows, since ToggleWindow removed them when it was hidden.
void MOStagePlay::OnDisplayModeChanged() {
  if (subState_ == kSubBacklogList || subState_ == kSubBacklogListLoop) {
    g_inputControl.DisableAllHitRects();
    g_userInterface.RemoveAll();
    g_sysMessage.CreateBacklogButtons();
    g_sysMessage.DrawBacklogPage();
  } else if (IsWindowVisible()) {
    g_sysMessage.CreateWindowButtons();
  }
}
