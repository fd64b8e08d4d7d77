// Internal to the sound layer: the compressor. It follows the louder side's
// peaks (rising in the attack time, falling in the release time), lowers
// what lies above the threshold to 1 / ratio of it, and adds the gain; the
// sound is delayed by the predelay so that the gain is in place when a peak
// arrives.
#pragma once

#include <vector>

#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

class SoundCompressor final : public SoundEffectProcessor {
 public:
  explicit SoundCompressor(unsigned channels);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  std::vector<SoundDelayLine> lines_;
  uint32_t delay_ = 1;
  float gain_ = 1, attack_ = 0, release_ = 0, threshold_ = 1, thresholdLog_ = 0, slope_ = 0;
  float held_ = 0, level_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
