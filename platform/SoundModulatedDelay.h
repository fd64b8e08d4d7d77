// Internal to the sound layer: chorus and flanger, a delay line whose delay a
// slow wave moves between delay × (1 − depth) and delay × (1 + depth), with
// feedback; the right side's wave is shifted by the phase. New settings
// while it plays are mixed in over a block.
#pragma once

#include <vector>

#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"
#include "platform/SoundSettingsFade.h"

namespace plat {
namespace sound_detail {

class SoundModulatedDelay final : public SoundEffectProcessor {
 public:
  // `maxDelayMs` is the kind's largest delay parameter.
  SoundModulatedDelay(unsigned channels, float maxDelayMs);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  struct Settings {
    double step = 0;              // of the wave, in cycles
    double offset[2] = {0, 0};    // each side's shift, in cycles
    bool sine = true;
    float wet = 0, dry = 1, feedback = 0, delay = 1, depth = 0;
  };
  // Chorus and flanger settings in one.
  struct Params {
    bool chorus = true;
    ChorusParams p;
    friend bool operator==(const Params&, const Params&) = default;
  };
  static Settings Make(const Params& p);
  void Run(float* const* channels, uint32_t frames);
  void Fade(float* const* channels, uint32_t frames);

  std::vector<SoundDelayLine> lines_;
  double phase_ = 0;  // of the wave, in cycles
  SoundSettingsFade<Params, Settings> fade_;
};

}  // namespace sound_detail
}  // namespace plat
