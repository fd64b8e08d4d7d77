#include "platform/SoundParamEq.h"

namespace plat {
namespace sound_detail {

void SoundParamEq::Configure(const SoundEffectParams& params) {
  const auto& p = std::get<ParamEqParams>(params);
  const auto c = SoundBiquad::Peaking(p.centerHz, p.bandwidthSemitones / 12.0, p.gainDb);
  for (auto& f : filters_) f.Set(c);
}

void SoundParamEq::Process(float* const* ch, uint32_t frames) {
  for (unsigned c = 0; c < channels_; ++c)
    for (uint32_t j = 0; j < frames; ++j) ch[c][j] = filters_[c].Process(ch[c][j]);
}

void SoundParamEq::Reset() {
  for (auto& f : filters_) f.Clear();
}

}  // namespace sound_detail
}  // namespace plat
