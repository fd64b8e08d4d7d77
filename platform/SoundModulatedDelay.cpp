#include "platform/SoundModulatedDelay.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace sound_detail {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// The wave at `cycle` (0 to 1): a sine, or a triangle through the same
// turning points.
float Wave(double cycle, bool sine) {
  if (sine) return static_cast<float>(std::sin(kTwoPi * cycle));
  const double t = cycle < 0.25 ? 4 * cycle : cycle < 0.75 ? 2 - 4 * cycle : 4 * cycle - 4;
  return static_cast<float>(t);
}

}  // namespace

SoundModulatedDelay::SoundModulatedDelay(unsigned channels, float maxDelayMs)
    : SoundEffectProcessor(channels),
      lines_(channels, SoundDelayLine(static_cast<uint32_t>(std::ceil(SamplesOfMs(2 * maxDelayMs))))) {}

template <class P>
void SoundModulatedDelay::Take(const P& p) {
  wet_ = p.wetDryMix / 100;
  dry_ = 1 - wet_;
  feedback_ = p.feedback / 100;
  depth_ = p.depth / 100;
  delay_ = SamplesOfMs(p.delayMs);
  step_ = p.frequency / kMixRate;
  sine_ = p.waveform == kModulationSine;
  offset_[1] = (p.phase - kPhaseZero) * 0.25;
}

void SoundModulatedDelay::Configure(const SoundEffectParams& params) {
  if (const auto* chorus = std::get_if<ChorusParams>(&params))
    Take(*chorus);
  else
    Take(std::get<FlangerParams>(params));
}

void SoundModulatedDelay::Process(float* const* ch, uint32_t frames) {
  double start = phase_;
  for (unsigned c = 0; c < channels_; ++c) {
    SoundDelayLine& line = lines_[c];
    float* x = ch[c];
    double cycle = start + offset_[c];
    cycle -= std::floor(cycle);
    for (uint32_t j = 0; j < frames; ++j) {
      // At least one sample, so that the feedback reads what was pushed.
      const float d = std::max(1.f, delay_ * (1 + depth_ * Wave(cycle, sine_)));
      const float e = line.Interpolated(d);
      line.Push(x[j] + feedback_ * e);
      x[j] = dry_ * x[j] + wet_ * e;
      cycle += step_;
      if (cycle >= 1) cycle -= 1;
    }
  }
  phase_ = start + step_ * frames;
  phase_ -= std::floor(phase_);
}

void SoundModulatedDelay::Reset() {
  for (auto& line : lines_) line.Clear();
  phase_ = 0;
}

}  // namespace sound_detail
}  // namespace plat
