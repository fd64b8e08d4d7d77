#include "platform/SoundGargle.h"

#include <cmath>

namespace plat {
namespace sound_detail {

void SoundGargle::Configure(const SoundEffectParams& params) {
  const auto& p = std::get<GargleParams>(params);
  step_ = static_cast<double>(p.rateHz) / kMixRate;
  square_ = p.waveShape == kGargleSquare;
}

void SoundGargle::Process(float* const* ch, uint32_t frames) {
  for (uint32_t j = 0; j < frames; ++j) {
    const float m = square_ ? (phase_ < 0.5 ? 1.f : 0.f) : static_cast<float>(1 - std::fabs(1 - 2 * phase_));
    for (unsigned c = 0; c < channels_; ++c) ch[c][j] *= m;
    phase_ += step_;
    if (phase_ >= 1) phase_ -= 1;
  }
}

}  // namespace sound_detail
}  // namespace plat
