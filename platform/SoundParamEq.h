// Internal to the sound layer: the parametric equaliser, one peaking filter.
#pragma once

#include "platform/SoundBiquad.h"
#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

class SoundParamEq final : public SoundEffectProcessor {
 public:
  explicit SoundParamEq(unsigned channels) : SoundEffectProcessor(channels) {}
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  SoundBiquad filters_[2];
};

}  // namespace sound_detail
}  // namespace plat
