// Internal to the sound layer: chorus and flanger, a delay line whose delay a
// slow wave moves between delay × (1 − depth) and delay × (1 + depth), with
// feedback; the right side's wave is shifted by the phase.
#pragma once

#include <vector>

#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"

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
  template <class P>
  void Take(const P& p);

  std::vector<SoundDelayLine> lines_;
  double phase_ = 0, step_ = 0;  // of the wave, in cycles
  double offset_[2] = {0, 0};    // each side's shift, in cycles
  bool sine_ = true;
  float wet_ = 0, dry_ = 1, feedback_ = 0, delay_ = 1, depth_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
