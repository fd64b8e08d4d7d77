// Internal to the sound layer: the compressor. It follows the louder side's
// peaks (rising in the attack time, falling in the release time), lowers
// what lies above the threshold to 1 / ratio of it, and adds the gain; the
// sound is delayed by the predelay so that the gain is in place when a peak
// arrives. New settings while it plays are mixed in over a block.
#pragma once

#include <vector>

#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"
#include "platform/SoundSettingsFade.h"

namespace plat {
namespace sound_detail {

class SoundCompressor final : public SoundEffectProcessor {
 public:
  explicit SoundCompressor(unsigned channels);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  struct Settings {
    uint32_t delay = 1;
    float gain = 1, attack = 0, release = 0, threshold = 1, thresholdLog = 0, slope = 0;
  };
  static Settings Make(const CompressorParams& p);
  // The gain of `s` at the level followed.
  float Gain(const Settings& s) const;

  std::vector<SoundDelayLine> lines_;
  float held_ = 0, level_ = 0;
  SoundSettingsFade<CompressorParams, Settings> fade_;
};

}  // namespace sound_detail
}  // namespace plat
