/*
 * Plays the opening notices as a timed sequence driven by Update. The first call after a Reset
 * shows the logo picture; later calls run Sequence, which carries out one phase when its wait is
 * over and sets the next deadline. OnInput only stores the key, and Sequence reads it as a request
 * to end the current wait. After the last fade the state moves to kLeave, and the next Update
 * changes to the title once.
 */
#include "screens/MOStageLogo.h"

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "graphics/MO2DLayerControl.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "screens/MOMenuScreen.h"

namespace {

struct Variant {
  const char* logoVoice;
  const char* warning;
  const char* warningVoice;
  const char* attention;
};

constexpr Variant kVariants[3] = {
    {"w000909a", "pWarnA", "w000911a", "pAttentionA"},
    {"w000926b", "pWarnB", "w000928b", "pAttentionB"},
    {"w000889c", "pWarnC", "w000891c", "pAttentionC"},
};
constexpr uint32_t kFadeMs = 200;

}  // namespace

void MOStageLogo::Reset() {
  phase_ = 0;
  state_ = kBuild;
}

bool MOStageLogo::Update() {
  switch (state_) {
    case kBuild:
      phase_ = 0;
      nextEvent_ = 0;
      state_ = kRunning;
      momenu::ShowFullScreen(2301, "pLogo");
      momenu::Curtain();
      break;
    case kRunning:
      Sequence();
      break;
    case kLeave:
      g_sysMain.ChangeStage(kStageTitle, kStageLogo, false);
      state_ = kLeft;
      break;
    default:
      break;
  }
  return false;
}

void MOStageLogo::Sequence() {
  if (g_inputControl.IsKeyDown()) {
    nextEvent_ = 0;
    g_inputControl.ClearKey();
  }
  const uint32_t now = plat::TimeMs();
  if (nextEvent_ != 0 && !momenu::Reached(now, nextEvent_)) return;
  // The logo and the warning start to fade only when their time is up and the sound channel has
  // fallen silent; a key press sets nextEvent_ to 0 and so passes both tests.
  if (nextEvent_ != 0 && (phase_ == 1 || phase_ == 3) && g_sysMain.IsChannelPlaying(kChannelSe) == 1) return;
  const Variant& v = kVariants[variant_];
  switch (phase_) {
    case 0:
      variant_ = plat::Random() % 3;
      // v was bound before variant_ was drawn, so this phase must look the variant up again.
      g_sysMain.PlaySe(kVariants[variant_].logoVoice);
      nextEvent_ = now + 3000;
      break;
    case 1:
      g_layerControl.FadeOutLayer(2301, kFadeMs, 1);
      nextEvent_ = now + 250;
      break;
    case 2:
      g_sysMain.PlaySe(v.warningVoice);
      momenu::ShowFullScreen(2302, v.warning);
      momenu::Curtain();
      nextEvent_ = now + 6000;
      break;
    case 3:
      g_layerControl.FadeOutLayer(2302, kFadeMs, 1);
      nextEvent_ = now + 250;
      break;
    case 4:
      g_sysMain.StopSe();
      momenu::ShowFullScreen(2303, v.attention);
      momenu::Curtain();
      nextEvent_ = now + 12500;
      break;
    case 5:
      g_layerControl.FadeOutLayer(2303, kFadeMs, 1);
      nextEvent_ = now + 250;
      break;
    default:
      state_ = kLeave;
      return;
  }
  // A clock reading of 0 would mean "act now".
  if (nextEvent_ == 0) nextEvent_ = 1;
  ++phase_;
}

void MOStageLogo::OnInput(int32_t code) {
  if (state_ != kLeft) g_inputControl.SetKey(code);
}
