/*
 * Runs each channel through its own delay line, whose read point a slow wave moves, and returns
 * part of the echo to the line. Configure brings chorus and flanger parameters into one form and
 * gives them to fade_. Process passes it Run for settled settings and Fade for the change from old
 * to new. Both start every channel from the same phase_ and advance it once, after the last
 * channel.
 */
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
  // The triangle rises to 1 at cycle 0.25, falls through 0 at 0.5 to -1 at 0.75, then climbs back
  // to 0.
  const double t = cycle < 0.25 ? 4 * cycle : cycle < 0.75 ? 2 - 4 * cycle : 4 * cycle - 4;
  return static_cast<float>(t);
}

}  // namespace

// Twice the largest delay, because at full depth the wave's peak doubles it: a 20 ms delay then
// reaches back 40 ms.
SoundModulatedDelay::SoundModulatedDelay(unsigned channels, float maxDelayMs)
    : SoundEffectProcessor(channels),
      lines_(channels, SoundDelayLine(static_cast<uint32_t>(std::ceil(SamplesOfMs(2 * maxDelayMs))))) {}

SoundModulatedDelay::Settings SoundModulatedDelay::Make(const Params& params) {
  const ChorusParams& p = params.p;
  Settings s;
  s.wet = p.wetDryMix / 100;
  s.dry = 1 - s.wet;
  s.feedback = p.feedback / 100;
  s.depth = p.depth / 100;
  s.delay = SamplesOfMs(p.delayMs);
  s.step = p.frequency / kMixRate;
  s.sine = p.waveform == kModulationSine;
  // Only the second channel is shifted, by a quarter cycle per phase step from kPhaseZero; a shift
  // may be negative.
  s.offset[1] = (p.phase - kPhaseZero) * 0.25;
  return s;
}

void SoundModulatedDelay::Configure(const SoundEffectParams& params) {
  Params p;
  if (const auto* chorus = std::get_if<ChorusParams>(&params)) {
    p.p = *chorus;
  } else {
    // The flanger's fields, in the chorus's block.
    const auto& f = std::get<FlangerParams>(params);
    // The flag keeps a flanger from comparing equal to a chorus with the same numbers.
    p.chorus = false;
    p.p = {f.wetDryMix, f.depth, f.feedback, f.frequency, f.waveform, f.delayMs, f.phase};
  }
  fade_.Take(p, Make);
}

void SoundModulatedDelay::Process(float* const* ch, uint32_t frames) {
  fade_.Process(
      ch, channels_, frames, [this](float* const* part, uint32_t n) { Run(part, n); },
      [this](float* const* part, uint32_t n) { Fade(part, n); }, Make);
}

void SoundModulatedDelay::Run(float* const* ch, uint32_t frames) {
  const Settings& s = fade_.now();
  double start = phase_;
  for (unsigned c = 0; c < channels_; ++c) {
    SoundDelayLine& line = lines_[c];
    float* x = ch[c];
    double cycle = start + s.offset[c];
    // Wraps a negative or overflowing shift into the 0 to 1 that Wave expects.
    cycle -= std::floor(cycle);
    for (uint32_t j = 0; j < frames; ++j) {
      // At least one sample, so that the feedback reads what was pushed.
      const float d = std::max(1.f, s.delay * (1 + s.depth * Wave(cycle, s.sine)));
      // The echo is read before the push, since it is part of what is pushed.
      const float e = line.Interpolated(d);
      line.Push(x[j] + s.feedback * e);
      x[j] = s.dry * x[j] + s.wet * e;
      cycle += s.step;
      if (cycle >= 1) cycle -= 1;
    }
  }
  // Counted from `start`, as `cycle` also holds the channel's shift.
  phase_ = start + s.step * frames;
  phase_ -= std::floor(phase_);
}

void SoundModulatedDelay::Fade(float* const* ch, uint32_t frames) {
  // Both settings' delays read from the same line, on the new wave's rate.
  const Settings &a = fade_.was(), &b = fade_.now();
  const double start = phase_;
  for (unsigned c = 0; c < channels_; ++c) {
    SoundDelayLine& line = lines_[c];
    float* x = ch[c];
    double cycle = start;
    for (uint32_t j = 0; j < frames; ++j) {
      const float w = fade_.Share(j);
      double ca = cycle + a.offset[c], cb = cycle + b.offset[c];
      ca -= std::floor(ca);
      cb -= std::floor(cb);
      const float ea = line.Interpolated(std::max(1.f, a.delay * (1 + a.depth * Wave(ca, a.sine))));
      const float eb = line.Interpolated(std::max(1.f, b.delay * (1 + b.depth * Wave(cb, b.sine))));
      const float back = a.feedback * ea;
      // With one line for both settings, the feedback written is itself a blend: all old at w = 0,
      // all new at w = 1.
      line.Push(x[j] + back + w * (b.feedback * eb - back));
      const float old = a.dry * x[j] + a.wet * ea;
      x[j] = old + w * (b.dry * x[j] + b.wet * eb - old);
      cycle += b.step;
      if (cycle >= 1) cycle -= 1;
    }
  }
  phase_ = start + b.step * frames;
  phase_ -= std::floor(phase_);
}

void SoundModulatedDelay::Reset() {
  for (auto& line : lines_) line.Clear();
  phase_ = 0;
  fade_.Reset(Make);
}

}  // namespace sound_detail
}  // namespace plat
