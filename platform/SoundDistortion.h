// Internal to the sound layer: the distortion effect of fixed settings
// (SoundFadedEffect takes new ones while it plays). The sound passes a low
// pass at the pre-lowpass cutoff, is clipped by a soft curve that the edge
// makes harder (none at 0), passes a band pass at the post-EQ centre and
// bandwidth, and takes the gain.
#pragma once

#include <cstdint>

#include "platform/SoundBiquad.h"
#include "platform/SoundEffects.h"

namespace plat {
namespace sound_detail {

class SoundDistortion {
 public:
  using Params = DistortionParams;
  // 23 ms: 7 time constants of its narrowest band (100 Hz wide).
  static constexpr uint32_t kWarmFrames = 1024;
  void Set(const DistortionParams& p);
  void Clear();
  void Run(float* const* channels, unsigned count, uint32_t frames);

 private:
  SoundBiquad before_[2], after_[2];
  float drive_ = 0, scale_ = 1, gain_ = 1;
};

}  // namespace sound_detail
}  // namespace plat
