// Internal to the sound layer: the parametric equaliser, one peaking filter
// of fixed settings (SoundFadedEffect takes new ones while it plays).
#pragma once

#include <cstdint>

#include "platform/SoundBiquad.h"
#include "platform/SoundEffects.h"

namespace plat {
namespace sound_detail {

class SoundParamEq {
 public:
  using Params = ParamEqParams;
  // 93 ms: more than 4 time constants of a peak an octave wide at 80 Hz,
  // more than half of one of a semitone at +15 dB.
  static constexpr uint32_t kWarmFrames = 4096;
  void Set(const ParamEqParams& p);
  void Clear();
  void Run(float* const* channels, unsigned count, uint32_t frames);

 private:
  SoundBiquad filters_[2];
};

}  // namespace sound_detail
}  // namespace plat
