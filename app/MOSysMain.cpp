// The stage manager: construction, screens, the frame and the screen switch.
#include "app/MOSysMain.h"

#include <cstring>
#include <new>
#include <string>

#include "app/MOAppHost.h"
#include "app/MOInputControl.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSysAnime.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Random.h"

#ifndef MORVELIN_VERSION
// A build that defines this must give a string literal, because it is joined to the title text at
// compile time.
#define MORVELIN_VERSION "0"
#endif

namespace {

const char kTitle[] = "morvelin " MORVELIN_VERSION;
const char kDiscLabel[] = "MORVELIN";
const char kVoicePackName[] = "morvelin_wave.pck";
// "メモリ確保に失敗しました"
const char kNoMemoryText[] = "\x83\x81\x83\x82\x83\x8A\x8Am\x95\xDB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

void FreeGroups(std::initializer_list<int32_t> groups) {
  for (int32_t g : groups) g_layerControl.FreeGroup(g);
}
// Both ends are included: 70 to 78 frees nine groups.
void FreeGroupRange(int32_t first, int32_t last) {
  for (int32_t g = first; g <= last; ++g) g_layerControl.FreeGroup(g);
}
void ReleaseTextSlots(int32_t first, int32_t last) {
  for (int32_t s = first; s <= last; ++s) g_fontControl.ReleaseTextSlot(s);
}

}  // namespace

MOSysMain::MOSysMain() : title_(kTitle), discLabel_(kDiscLabel), voicePackName_(kVoicePackName) {}

MOSysMain::~MOSysMain() { Release(); }

// May run again on the same object: the old command line and screens are deleted before new ones
// take their place. A failed allocation returns before the paths and screens are touched.
bool MOSysMain::Init(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand) {
  instance_ = instance;
  previousInstance_ = previousInstance;
  showCommand_ = showCommand;
  screenWidth_ = kCanvasWidth;
  screenHeight_ = kCanvasHeight;
  const char* line = commandLine ? commandLine : "";
  const size_t n = std::strlen(line);
  delete[] commandLine_;
  commandLine_ = new (std::nothrow) char[n + 1];
  if (!commandLine_) {
    // GetTitle already works here because the constructor set the title.
    plat::ShowMessageBox(kNoMemoryText, GetTitle(), plat::kBoxIconWarning);
    return false;
  }
  std::memcpy(commandLine_, line, n + 1);
  title_.Assign(kTitle);
  discLabel_.Assign(kDiscLabel);
  voicePackName_.Assign(kVoicePackName);
  if (!basePathSet_) {
    // SetBasePath raises basePathSet_, so it is lowered again afterwards. The flag then stands
    // only for a folder chosen by a caller, and a later Init looks up the executable's folder
    // anew.
    SetBasePath(plat::ExecutableDirectory().c_str());
    basePathSet_ = false;
  }
  for (int32_t id = 0; id < kStageCount; ++id) {
    delete stages_[id];
    stages_[id] = MOAppHost::Get().CreateStage(id);
    // A slot for which CreateStage gave null stays empty; the code that uses screens checks for
    // that.
    if (stages_[id]) stages_[id]->Reset();
  }
  currentStage_ = kStageLogo;
  return true;
}

// Fields are reset one by one, so a new member that carries state needs its own line here.
// switchRequests_ may keep its count because only a change in it is ever looked at.
void MOSysMain::ResetForTests() {
  Release();
  ReleaseThumbnail();
  sound_.Shutdown();
  instance_ = previousInstance_ = nullptr;
  window_ = nullptr;
  showCommand_ = 0;
  basePath_.Assign("");
  baseDirectory_.clear();
  plat::SetGameFolder(std::string());
  basePathSet_ = false;
  title_.Assign(kTitle);
  discLabel_.Assign(kDiscLabel);
  voicePackName_.Assign(kVoicePackName);
  voiceDir_.Assign("");
  packPresent_ = 0;
  movieDir_.Assign("");
  currentStage_ = 0;
  screenWidth_ = kCanvasWidth;
  screenHeight_ = kCanvasHeight;
  waitDeadline_ = 0;
  movieLayerMode_ = 0;
  pendingLoadSlot_ = -1;
  stopMovieRequest_ = -1;
  movieRequest_ = -1;
  requestedMoviePath_[0] = '\0';
  requestedLoop_ = 0;
  requestedLayerMode_ = 0;
  backBufferHeld_ = false;
  retakeSlot_ = -1;
  pictureFailureTold_ = false;
  bgmHandle_ = 0;
  queuedBgm_ = -1;
  queuedBgmLoop_ = 0;
  switchTarget_ = 0;
  switchFrom_ = 0;
}

// Both the pointer and the slots are nulled, so the destructor can call this again after an
// explicit Release.
void MOSysMain::Release() {
  delete[] commandLine_;
  commandLine_ = nullptr;
  DestroyStages();
}

void MOSysMain::DestroyStages() {
  // Taken by reference, so the null lands in the array and not in a copy of the pointer.
  for (MOStage*& s : stages_) {
    delete s;
    s = nullptr;
  }
}

MOStage* MOSysMain::GetStage(int32_t id) const {
  if (id < 0 || id >= kStageCount) return nullptr;
  return stages_[id];
}

void MOSysMain::SetStage(int32_t id, MOStage* stage) {
  if (id < 0 || id >= kStageCount) {
    // Ownership passes to this call even when the id is refused, so the screen is deleted rather
    // than leaked.
    delete stage;
    return;
  }
  // Setting the screen a slot already holds must not delete it.
  if (stages_[id] != stage) delete stages_[id];
  stages_[id] = stage;
}

void MOSysMain::SetBasePath(const char* path) {
  baseDirectory_ = path ? path : "";
  // An empty path stays empty, since adding the separator would turn it into the root directory.
  if (!baseDirectory_.empty() && baseDirectory_.back() != '/') baseDirectory_.push_back('/');
  // The game names the folder in Shift-JIS; the file layer finds its bytes.
  basePath_.Assign(plat::SetGameFolder(baseDirectory_).c_str());
  basePathSet_ = true;
}

// The sum may wrap. Set at 0xFFFFFFF0 with 32 ms, the deadline is 0x10; at 0xFFFFFFFA the signed
// difference in IsBeforeDeadline is -22, so the wait still runs. This holds for waits shorter than
// 2^31 ms, about 24 days.
void MOSysMain::SetWaitDeadline(uint32_t ms) { waitDeadline_ = plat::TimeMs() + ms; }

bool MOSysMain::IsBeforeDeadline() const {
  // Wrap-safe: the clock is at or before the deadline.
  return static_cast<int32_t>(plat::TimeMs() - waitDeadline_) <= 0;
}

// Through the registered host: the settings and save services in the game,
// the default host's own blocks until the game registers its host.
MOSaveSlot* MOSysMain::GetGameRecord() { return MOGraphicsHost::Get().GetGameRecord(); }
MOSystemData* MOSysMain::GetSystemData() { return MOGraphicsHost::Get().GetSystemData(); }

bool MOSysMain::RunFrame() {
  for (;;) {
    // Remembered so that the end of the pass can tell whether the screen changed during it.
    const int32_t id = currentStage_;
    if (!GetStage(id)) return false;
    g_graSystem.BeginFrame();
    // While the device is lost, screens are neither updated nor drawn, but the music and movie
    // requests below are still served.
    if (!g_graSystem.IsDeviceLost()) {
      // The current id is read anew for every pass.
      while (MOStage* stage = GetCurrentStage()) {
        // True asks for another pass in the same frame, which goes to the new screen if this one
        // switched at once; false ends the updates.
        if (!stage->Update()) break;
      }
      const int32_t weather = GetGameRecord()->weather;
      if (weather == 1 && plat::Random() % 8 == 1) g_otherEffect.SpawnRain();
      if (weather == 2 && plat::Random() % 16 == 1) g_otherEffect.SpawnSnow();
      g_dshow.Update();
      g_otherEffect.Update();
      g_sysAnime.Update();
      g_layerControl.UpdateAndDraw();
      const MOLayer* curtain = g_layerControl.GetLayer(kLayerCurtain);
      // A curtain in use with no flags left has finished its fade. The switch then happens behind
      // it, and freeing the layer keeps the next frame from switching again.
      if (curtain && curtain->inUse && curtain->flags == 0) {
        DoStageSwitch();
        g_layerControl.FreeLayer(kLayerCurtain);
      }
      g_graSystem.EndFrame();
      if (MOStage* stage = GetCurrentStage(); stage && stage->GetMode() == 13) {
        // Released only after EndFrame, so both slots last through the frame just drawn.
        g_fontControl.ReleaseTextSlot(0);
        g_fontControl.ReleaseTextSlot(1);
      }
    }
    UpdateBgm(false);
    // Stop is served before play. If both were asked for in one frame, the old movie ends and the
    // new one runs; the other order would stop the new one.
    if (stopMovieRequest_ > 0) {
      StopMovie();
      stopMovieRequest_ = -1;
    }
    if (movieRequest_ > 0) {
      movieRequest_ = -1;
      PlayMovie(requestedMoviePath_, requestedLoop_, requestedLayerMode_);
      SetMovieVolume(GetSystemData()->volume[1]);
    }
    // After a switch the loop runs a whole frame for the new screen before returning. If its slot
    // is empty, that pass returns false.
    if (currentStage_ == id) return true;
  }
}


void MOSysMain::ChangeStage(int32_t to, int32_t from, bool immediate) {
  // LoadPendingSlot compares this count before and after a load to learn whether the loaded story
  // asked for a switch itself.
  ++switchRequests_;
  switchTarget_ = to;
  switchFrom_ = from;
  if (to == kStageSave || to == kStageLoad) {
    // Codes 7 to 12 are the save and load screens themselves. Moving between them keeps the
    // picture of the game taken on the way in, which a new capture would replace with a menu.
    if (from < 7 || from > 12) CaptureThumbnail();
  } else {
    ReleaseThumbnail();
    DeleteThumbnailFile();
    retakeSlot_ = -1;
  }
  if (immediate) {
    DoStageSwitch();
    return;
  }
  MOLayer curtain;
  curtain.id = kLayerCurtain;
  curtain.width = kCanvasWidth;
  curtain.height = kCanvasHeight;
  curtain.sourceWidth = kCanvasWidth;
  curtain.sourceHeight = kCanvasHeight;
  curtain.group = kGroupMenuPicture;
  curtain.visible = 1;
  curtain.inUse = 1;
  g_layerControl.SetLayer(&curtain);
  // The current screen stays active during the fade; RunFrame calls DoStageSwitch once it is over.
  // A second request before then overwrites the stored target, so the last one wins.
  g_layerControl.FadeInLayer(kLayerCurtain, kCurtainMs);
}

// Loads the pending slot and settles where the switch goes: the in-game
// screen resuming after the load, or the screen the resumed story asked for
// at once (its ending, the scene list, the card select), entered as when the
// in-game screen is left for it. False when the load was refused.
bool MOSysMain::LoadPendingSlot(int32_t* target, int32_t* from) {
  // Taken and cleared before the load, so a refused slot is not tried again at the next switch.
  const int32_t slot = pendingLoadSlot_;
  pendingLoadSlot_ = -1;
  const uint32_t requests = switchRequests_;
  if (!g_sysSave.LoadSlot(slot)) return false;
  // A choice the loaded story shows at once is not the moment of an
  // auto-save its first pass made.
  retakeSlot_ = -1;
  MOStage* play = GetStage(kStagePlay);
  // An unchanged count means the story made no request: with 7 before and 7 after, play resumes;
  // with 8 after, the stored target and origin replace the caller's.
  if (switchRequests_ == requests) {
    *target = kStagePlay;
    if (play) play->SetSubState(kSubResumeLoad);
    return true;
  }
  // This switch is behind a curtain already: the request's own is not waited for.
  g_layerControl.FreeLayer(kLayerCurtain);
  *target = switchTarget_;
  *from = switchFrom_;
  if (play) play->SetSubState(*target == kStageTitle ? kSubStart : kSubResumeMenu);
  if (*target == kStageCard) {
    if (MOStage* card = GetStage(kStageCard)) card->SetState(1);
  }
  return true;
}

// Works in two halves: the first cleans up the screen being left, the second prepares the one
// being entered. A pending load in the first half can change both target and from, so the second
// half must come after it.
void MOSysMain::DoStageSwitch() {
  int32_t target = switchTarget_;
  int32_t from = switchFrom_;
  bool stay = false;  // a refused load keeps the requesting screen
  auto setState = [this](int32_t id, int32_t v) {
    if (MOStage* s = GetStage(id)) s->SetState(v);
  };
  MOStage* play = GetStage(kStagePlay);

  // Uses the raw codes. Three codes in a row can share one screen, as 7, 8 and 9 do, and only some
  // of them redraw the message window.
  switch (from) {
    case 0:
      setState(0, 0);
      FreeGroups({109});
      break;
    case 1:
      setState(1, 0);
      FreeGroups({109, 116});
      break;
    case 3:
      setState(3, 1);
      FreeGroups({109, 116, 115, 114, 122, 121});
      break;
    case 4:
      setState(4, 1);
      ReleaseTextSlots(10, 10);
      FreeGroups({116, 70, 109, 122, 121});
      break;
    case 5:
      setState(5, 1);
      FreeGroups({109, 114});
      break;
    case 6:
      if (play) play->SetSubState(target == kStageTitle ? 0 : 3);
      break;
    case 7: case 8: case 9:
      setState(7, 0);
      FreeGroups({109, 119, 118});
      if (from == 7) MOAppHost::Get().RedrawMessageWindow();
      break;
    case 10: case 11: case 12: {
      // Noted first, because LoadPendingSlot resets the slot to -1 and the redraw test below still
      // needs to know.
      const bool pending = pendingLoadSlot_ >= 0;
      if (pending && !LoadPendingSlot(&target, &from)) {
        stay = true;
        target = kStageLoad;
      }
      setState(10, 0);
      FreeGroups({109, 119, 118});
      // from is read after the load, which may have replaced it; the redraw needs code 10 still in
      // place.
      if (!stay && from == 10 && (pending || (target != 1 && target != 2))) MOAppHost::Get().RedrawMessageWindow();
      break;
    }
    case 13: case 14: case 15:
      setState(13, 0);
      FreeGroups({109, 121});
      ReleaseTextSlots(10, 18);
      FreeGroupRange(70, 78);
      if (target != 1 && from == 13) MOAppHost::Get().RedrawMessageWindow();
      break;
    case 16: case 17: case 18:
      setState(16, 1);
      FreeGroups({109, 120, 121});
      ReleaseTextSlots(10, 15);
      FreeGroupRange(70, 75);
      // Entering target 16 stopped the music and ambient loops, so leaving for anything but 1
      // brings them back from the record.
      if (target != 1) {
        if (from == 16) MOAppHost::Get().RedrawMessageWindow();
        RestoreSoundFromSave();
      }
      break;
    case 19: case 20: case 21:
      setState(19, 1);
      FreeGroups({109, 123});
      ReleaseTextSlots(10, 10);
      FreeGroupRange(70, 70);
      g_sysAnime.Stop(95);
      if (pendingLoadSlot_ >= 0) {
        MOSystemData* data = GetSystemData();
        // Effect speed is 0 only while the load runs; the player's value is put back before the
        // result is looked at, so a refused load restores it too.
        const uint8_t speed = data->effectSpeed;
        data->effectSpeed = 0;
        const bool loaded = LoadPendingSlot(&target, &from);
        data->effectSpeed = speed;
        if (!loaded) {
          stay = true;
          target = kStageFlow;
        } else if (target == kStagePlay) {
          MOAppHost::Get().RedrawMessageWindow();
        }
      }
      if (from == 20) MOAppHost::Get().RedrawMessageWindow();
      break;
    case 23:
      setState(23, target == kStageSave ? 5 : 2);
      FreeGroups({109});
      break;
    case 24:
      setState(24, 0);
      FreeGroups({109, 121});
      break;
    default:
      break;
  }
  // Rewritten only now, since the cleanup above needs the original codes. The result is what the
  // entered screen gets as its previous stage.
  from = MOStageFromCodeRewrite(from);

  // The cases fall through from most to least: the first group stops music, ambient and voice, the
  // second only the voice, and 23 neither. All of them hide the message window and groups 0 and
  // 112, which target 6 shows again.
  switch (target) {
    case 1: case 3: case 4: case 5: case 16: case 24:
      StopBgmAndAmbient();
      [[fallthrough]];
    case 7: case 10: case 13: case 19:
      StopVoice();
      [[fallthrough]];
    case 23:
      g_sysAnime.Stop(90);
      g_sysAnime.Stop(91);
      g_sysAnime.CancelDeferred();
      MOAppHost::Get().ShowMessageWindow(false);
      g_layerControl.SetGroupVisible(0, 0);
      g_layerControl.SetGroupVisible(112, 0);
      ReleaseTextSlots(0, 4);
      if (from == kStagePlay && play) play->Refresh();
      break;
    case 6:
      MOAppHost::Get().ShowMessageWindow(true);
      g_layerControl.SetGroupVisible(0, 1);
      g_layerControl.SetGroupVisible(112, 1);
      break;
    case 25:
      g_userInterface.RemoveAll();
      break;
    default:
      break;
  }

  currentStage_ = target;
  // After a refused load the screen keeps its earlier previous stage, so it is not recorded as
  // having been entered from itself.
  if (target != kStageQuit && !stay) {
    if (MOStage* entered = GetStage(target)) entered->SetPreviousStage(from);
  }
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
}
