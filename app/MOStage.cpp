// The abstract screen's defaults.
#include "app/MOStage.h"

#include "app/MOInputControl.h"
#include "app/MOSystemMessageBox.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "platform/Clock.h"

namespace {
constexpr int32_t kGroupYesNoBox = 113;
constexpr uint32_t kTickMs = 8;
constexpr uint32_t kMaxTicks = 6;
}  // namespace

MOStage::MOStage() : lastTick_(0) {}

MOStage::~MOStage() = default;

// Counts whole 8 ms ticks since lastTick_. After 20 ms it yields 2 ticks and moves lastTick_ by
// 16, so the other 4 ms count towards the next call. Beyond 48 ms it yields 6 and drops the rest,
// so a long stall is not caught up.
bool MOStage::Update() {
  now_ = plat::TimeMs();
  const uint32_t d = now_ - lastTick_;
  if (d > kMaxTicks * kTickMs) {
    frameTicks_ = static_cast<int8_t>(kMaxTicks);
    lastTick_ = now_;
  } else {
    frameTicks_ = static_cast<int8_t>(d / kTickMs);
    lastTick_ += static_cast<uint32_t>(frameTicks_) * kTickMs;
  }
  if (frameTicks_ == 0) {
    // Less than one tick has passed: the short sleep keeps the loop from spinning, and lastTick_
    // has not moved.
    plat::SleepMs(1);
    return false;
  }
  g_graSystem.SetFrameTicks(static_cast<float>(frameTicks_));
  return true;
}

void MOStage::Refresh() {
  g_layerControl.FreeGroup(kGroupYesNoBox);
  BuildScreen();
  g_inputControl.ResetCursor();
}

bool MOStage::AskConfirm(int32_t box, int32_t state) {
  // The state is stored even when no box opens.
  StoreConfirmState(state);
  return g_systemMessageBox.Open(box);
}

// Folds a variant into the screen it was opened from: 9 becomes 23, 15 becomes 1. Other codes,
// such as 20, pass unchanged.
int32_t MOStageFromCodeRewrite(int32_t from) {
  switch (from) {
    case kFromSaveOfPlay: case kFromLoadOfPlay: case kFromConfig: case kFromConfigToSoundOfPlay:
    case kFromSound: case kFromSoundToConfigOfPlay:
      return kStagePlay;
    case kFromSaveOfCard: case kFromLoadOfCard:
      return kStageCard;
    case kFromConfigToSoundOfTitle: case kFromSoundToConfigOfTitle:
      return kStageTitle;
    default:
      return from;
  }
}
