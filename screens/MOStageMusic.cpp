/*
 * Runs a jukebox of six track buttons plus loop, stop and back. Update builds the screen once and
 * silences the music; after that everything is driven by input. Mouse and keys move focus_ and
 * selection_ together, and ActivateFocused acts on the focused id. track_ and loop_ hold what is
 * playing, and since BuildScreen drops every button, a rebuild during play has to click the
 * playing track's button again.
 */
#include "screens/MOStageMusic.h"

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "screens/MOMenuScreen.h"

namespace {

struct MusicButton {
  int32_t id;
  float x, y;
  int32_t w, h;
  float sx, sy;
};

// Ids 0 to 5 double as track_ values; PlayBgm gets the id plus one, so button 3 starts number 4.
constexpr MusicButton kTracks[] = {
    {0, 588, 115, 376, 56, 2, 2},   {1, 488, 206, 376, 56, 380, 2},   {2, 538, 297, 376, 56, 2, 176},
    {3, 538, 388, 376, 56, 380, 176}, {4, 608, 479, 376, 56, 2, 350}, {5, 498, 570, 376, 56, 380, 350},
};
constexpr const char kAtlas[] = "pMusicButton";

}  // namespace

bool MOStageMusic::Update() {
  if (state_ != kBuild && state_ != kBuild1) return false;
  loop_ = 0;
  BuildScreen();
  focus_ = selection_ = -1;
  g_inputControl.ResetCursor();
  g_userInterface.Update(focus_);
  momenu::ShowFullScreen(momenu::kLayerPicture, "pMusic");
  momenu::Curtain();
  focus_ = track_ = -1;
  state_ = kIdle;
  momenu::SilenceAndStopBgm();
  return false;
}

void MOStageMusic::BuildScreen() {
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  for (const MusicButton& b : kTracks)
    g_userInterface.AddButton(b.id, b.x, b.y, b.w, b.h, b.sx, b.sy, kAtlas, 0, 0, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(21, 732, 24, 258, 38, 2, 698, kAtlas, loop_ == 1 ? 1 : 0, 1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(20, 442, 24, 258, 38, 520, 698, kAtlas, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(19, 34, 706, 258, 38, 260, 698, kAtlas, -1, -1, -1, nullptr, 0, 1.0, 0);
}

void MOStageMusic::OnDisplayModeChanged() {
  BuildScreen();
  // BuildScreen has removed the button that was clicked when the track began, so its new copy is
  // clicked instead.
  if (track_ >= 0) g_userInterface.OnClick(track_);
  g_inputControl.ResetCursor();
  g_userInterface.Update(focus_);
}

void MOStageMusic::OnMouseMove() {
  if (state_ == kLeaving) return;
  void* window = g_sysMain.GetWindow();
  if (!g_inputControl.HasCursorMoved(window)) return;
  focus_ = selection_ = g_inputControl.HitTest(window);
  g_userInterface.Update(focus_);
}

void MOStageMusic::SetFocus(int32_t id) {
  focus_ = selection_ = id;
  g_userInterface.Update(focus_);
}

void MOStageMusic::Back() {
  // From here OnInput and OnMouseMove return at once, and Update does nothing until a build state
  // is set again.
  state_ = kLeaving;
  focus_ = selection_ = -1;
  g_inputControl.ClearKey();
  g_sysMain.ChangeStage(kStageTitle, kStageMusic, false);
  g_inputControl.ResetCursor();
}

void MOStageMusic::ActivateFocused() {
  if (!g_userInterface.OnClick(focus_)) return;
  const int32_t id = focus_;
  if (id >= 0 && id <= 5) {
    g_sysMain.PlayBgm(id + 1, loop_, 0);
    track_ = id;
    g_userInterface.Update(id);
  } else if (id == 19) {
    Back();
  } else if (id == 20) {
    track_ = -1;
    g_sysMain.StopBgm(false);
    BuildScreen();
  } else if (id == 21) {
    loop_ = 1 - loop_;
    if (track_ >= 0) {
      // The loop flag is handed over when PlayBgm is called, so a playing track is stopped and
      // started anew with the new value.
      g_sysMain.StopBgm(false);
      g_sysMain.PlayBgm(track_ + 1, loop_, 0);
      BuildScreen();
      g_userInterface.OnClick(track_);
      g_userInterface.Update(-1);
    } else {
      BuildScreen();
    }
  }
}

void MOStageMusic::OnInput(int32_t code) {
  if (state_ == kLeaving) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  const int32_t key = g_inputControl.GetKey();
  const int32_t s = selection_;
  switch (key) {
    case 1: case 13: ActivateFocused(); break;
    case 2: case 27: Back(); break;
    case 37: case 39:
      if (s == 20) SetFocus(21);
      else if (s == 21) SetFocus(20);
      break;
    // Up runs from 19 through 5 to 0, then 20 and 19 again; from 21 or no selection it goes to 19.
    case 38: SetFocus(s == 0 ? 20 : (s >= 1 && s <= 5) ? s - 1 : s == 19 ? 5 : 19); break;
    // Down runs from 0 to 5, then 19, 20 and back to 0, where it also lands from 21 or no
    // selection.
    case 40: SetFocus((s >= 0 && s <= 4) ? s + 1 : s == 5 ? 19 : s == 19 ? 20 : 0); break;
    default:
      if (!momenu::DisplayModeKey(key) && key != 0 && selection_ < 0)
        focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
      break;
  }
}
