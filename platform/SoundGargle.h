// Internal to the sound layer: the gargle effect, the sound's amplitude
// swept from silence to full and back at the rate (a triangle), or switched
// full and silent in halves of the period (a square).
#pragma once

#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

class SoundGargle final : public SoundEffectProcessor {
 public:
  explicit SoundGargle(unsigned channels) : SoundEffectProcessor(channels) {}
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override { phase_ = 0; }

 private:
  double phase_ = 0, step_ = 0;  // in cycles
  bool square_ = false;
};

}  // namespace sound_detail
}  // namespace plat
