// Internal to the sound layer: the distortion effect. The sound passes a low
// pass at the pre-lowpass cutoff, is clipped by a soft curve that the edge
// makes harder (none at 0), passes a band pass at the post-EQ centre and
// bandwidth, and takes the gain.
#pragma once

#include "platform/SoundBiquad.h"
#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

class SoundDistortion final : public SoundEffectProcessor {
 public:
  explicit SoundDistortion(unsigned channels) : SoundEffectProcessor(channels) {}
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  SoundBiquad before_[2], after_[2];
  float drive_ = 0, scale_ = 1, gain_ = 1;
};

}  // namespace sound_detail
}  // namespace plat
