/*
 * Multiplies all channels by one wave between 0 and 1 whose phase runs on from block to block;
 * while new settings fade in, the old and new waves are mixed.
 */
#include "platform/SoundGargle.h"

#include <cmath>

namespace plat {
namespace sound_detail {

namespace {
// The wave at `phase`.
float Wave(double phase, bool square) {
  // The triangle at phase 0.25 gives 1 - |1 - 0.5| = 0.5, and at 0.5 its peak of 1.
  return square ? (phase < 0.5 ? 1.f : 0.f) : static_cast<float>(1 - std::fabs(1 - 2 * phase));
}
}  // namespace

SoundGargle::Settings SoundGargle::Make(const GargleParams& p) {
  return {static_cast<double>(p.rateHz) / kMixRate, p.waveShape == kGargleSquare};
}

void SoundGargle::Configure(const SoundEffectParams& params) { fade_.Take(std::get<GargleParams>(params), Make); }

void SoundGargle::Process(float* const* ch, uint32_t frames) {
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = fade_.Span(frames - done);
    const bool fading = fade_.fading();
    const Settings &s = fade_.now(), &was = fade_.was();
    for (uint32_t j = done; j < done + n; ++j) {
      float m = Wave(phase_, s.square);
      if (fading) {
        const float old = Wave(phase_, was.square);
        m = old + fade_.Share(j - done) * (m - old);
      }
      for (unsigned c = 0; c < channels_; ++c) ch[c][j] *= m;
      // Old and new waves share this phase, so a new rate bends the sweep without a jump.
      phase_ += s.step;
      if (phase_ >= 1) phase_ -= 1;
    }
    // Without a fade the span has to cover all frames left.
    if (!fading) return;
    fade_.Faded(n, Make);
    done += n;
  }
}

void SoundGargle::Reset() {
  phase_ = 0;
  fade_.Reset(Make);
}

}  // namespace sound_detail
}  // namespace plat
