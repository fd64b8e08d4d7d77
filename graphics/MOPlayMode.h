// The in-game screen's mode, which the graphics services read through the
// host (MOGraphicsHost::GetPlayMode): while it skips, moves take no time.
#pragma once

#include <cstdint>

enum MOPlayMode : int32_t {
  kPlayRun = 0,
  kPlayWaitClick = 1,
  kPlayWaitInput = 2,
  kPlayChoiceFirst = 3,      // 3 to 6: choices
  kPlayChoiceLast = 6,
  kPlayMovie = 7,
  kPlayEffectWaitFirst = 8,  // 8 to 11: effect waits
  kPlayEffectWaitLast = 11,
  kPlayPause = 12,
  kPlaySkip = 13,
  kPlayAuto = 16,
  kPlayAnimationStage = 17,
  kPlayPauseTimed = 18,
};
