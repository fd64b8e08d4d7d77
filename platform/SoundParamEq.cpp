#include "platform/SoundParamEq.h"

namespace plat {
namespace sound_detail {

void SoundParamEq::Set(const ParamEqParams& p) {
  const auto c = SoundBiquad::Peaking(p.centerHz, p.bandwidthSemitones / 12.0, p.gainDb);
  for (auto& f : filters_) f.Set(c);
}

void SoundParamEq::Run(float* const* ch, unsigned count, uint32_t frames) {
  if (count == 2) {
    // Both sides in one pass, so that the two filters' steps overlap.
    for (uint32_t j = 0; j < frames; ++j) {
      ch[0][j] = filters_[0].Process(ch[0][j]);
      ch[1][j] = filters_[1].Process(ch[1][j]);
    }
    return;
  }
  for (uint32_t j = 0; j < frames; ++j) ch[0][j] = filters_[0].Process(ch[0][j]);
}

void SoundParamEq::Clear() {
  for (auto& f : filters_) f.Clear();
}

}  // namespace sound_detail
}  // namespace plat
