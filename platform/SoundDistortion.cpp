/*
 * Shapes sound sample by sample through a filter, a tanh curve and a second filter, with
 * coefficients worked out once in Set. The filters carry state from one Run to the next, so Clear
 * belongs between unrelated sounds.
 */
#include "platform/SoundDistortion.h"

#include <cmath>

namespace plat {
namespace sound_detail {

namespace {
// The curve's steepness at an edge of 100.
constexpr float kMaxDrive = 10;
}  // namespace

void SoundDistortion::Set(const DistortionParams& p) {
  const auto low = SoundBiquad::Lowpass(p.preLowpassCutoffHz);
  const auto band = SoundBiquad::Bandpass(p.postEqCenterHz, p.postEqBandwidthHz);
  for (unsigned c = 0; c < 2; ++c) {
    before_[c].Set(low);
    after_[c].Set(band);
  }
  // tanh(drive x) / tanh(drive): full scale stays full scale.
  drive_ = kMaxDrive * p.edge / 100;
  // Edge 10 gives drive 1 and scale 1 / 0.762 = 1.313. Drive 0 would divide by zero, so Run skips
  // the curve there.
  scale_ = drive_ > 0 ? 1 / std::tanh(drive_) : 1;
  gain_ = std::pow(10.f, p.gainDb / 20);
}

void SoundDistortion::Run(float* const* ch, unsigned count, uint32_t frames) {
  for (unsigned c = 0; c < count; ++c) {
    float* x = ch[c];
    for (uint32_t j = 0; j < frames; ++j) {
      float v = before_[c].Process(x[j]);
      if (drive_ > 0) v = scale_ * std::tanh(drive_ * v);
      x[j] = gain_ * after_[c].Process(v);
    }
  }
}

void SoundDistortion::Clear() {
  for (unsigned c = 0; c < 2; ++c) {
    before_[c].Clear();
    after_[c].Clear();
  }
}

}  // namespace sound_detail
}  // namespace plat
