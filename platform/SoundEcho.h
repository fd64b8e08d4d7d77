// Internal to the sound layer: the echo effect. Each side repeats after its
// own delay, each repeat fed back at the feedback's share; with pan delay the
// repeats cross to the other side and take its delay (a mono sound uses the
// left delay alone).
#pragma once

#include <vector>

#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

class SoundEcho final : public SoundEffectProcessor {
 public:
  explicit SoundEcho(unsigned channels);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  std::vector<SoundDelayLine> lines_;
  uint32_t delay_[2] = {1, 1};
  float wet_ = 0, dry_ = 1, feedback_ = 0;
  bool cross_ = false;
};

}  // namespace sound_detail
}  // namespace plat
