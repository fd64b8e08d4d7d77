#include "platform/SoundReverb.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace sound_detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Line lengths at full density, and the all-passes', in samples (primes, so
// that their echoes seldom meet).
constexpr uint32_t kLineLengths[SoundReverb::kLines] = {1031, 1153, 1289, 1409, 1553, 1693, 1847, 1999};
constexpr uint32_t kDiffuserLengths[SoundReverb::kDiffusers] = {113, 173, 241, 307};
// The early reflections of each side: when, after the first, in ms, and
// their signs; each is 0.85 of the one before.
constexpr float kTapMs[2][SoundReverb::kTaps] = {{0, 3.7f, 7.9f, 11.3f, 15.7f, 19.1f, 23.9f, 29.3f},
                                                 {1.9f, 5.3f, 9.7f, 13.1f, 17.3f, 21.7f, 26.1f, 31.1f}};
constexpr float kTapSigns[2][SoundReverb::kTaps] = {{1, -1, 1, 1, -1, 1, -1, -1}, {1, 1, -1, 1, -1, -1, 1, -1}};
constexpr float kTapFall = 0.85f;
// Each side's signs over the lines.
constexpr float kOutSigns[2][SoundReverb::kLines] = {{1, -1, 1, -1, 1, -1, 1, -1}, {1, 1, -1, -1, 1, 1, -1, -1}};
constexpr float kMaxDiffusion = 0.7f;

constexpr double kMaxReflectionsDelay = 0.3, kMaxReverbDelay = 0.1;

// Energy of a level in 1/100 dB.
double Energy(int32_t level) { return std::pow(10.0, level / 1000.0); }

// The share of the last output a one-pole low pass, y = (1 − k) x + k y',
// keeps so that its gain at angle `w` is `r`, at most 1 (its gain at 0
// being 1); k stays in [0, 0.999].
double KeepFor(double r, double w) {
  auto gain = [&](double k) { return (1 - k) / std::sqrt(1 - 2 * k * std::cos(w) + k * k); };
  double a = 0, b = 0.999;  // the gain falls from a to b
  if (r >= gain(a)) return a;
  if (r <= gain(b)) return b;
  for (int i = 0; i < 50; ++i) {
    const double m = (a + b) / 2;
    (gain(m) > r ? a : b) = m;
  }
  return (a + b) / 2;
}

}  // namespace

SoundReverb::SoundReverb(unsigned channels)
    : SoundEffectProcessor(channels),
      input_(static_cast<uint32_t>((kMaxReflectionsDelay + kMaxReverbDelay) * kMixRate + SamplesOfMs(40))) {
  for (uint32_t n : kDiffuserLengths) diffusers_.emplace_back(n);
  for (uint32_t n : kLineLengths) lines_.emplace_back(n);
}

void SoundReverb::Configure(const SoundEffectParams& params) {
  const auto& p = std::get<ReverbParams>(params);
  const double w = 2 * kPi * std::min<double>(p.hfReference, 0.45 * kMixRate) / kMixRate;
  // A cut that starts starts from silence.
  if (p.roomHf < 0 && !roomHfCut_)
    for (SoundBiquad& s : roomHf_) s.Clear();
  roomHfCut_ = p.roomHf < 0;
  if (roomHfCut_) {
    const auto shelf = SoundBiquad::HighShelf(p.hfReference, std::pow(10.0, p.roomHf / 2000.0));
    for (unsigned s = 0; s < SoundBiquad::kShelfSections; ++s) roomHf_[s].Set(shelf[s]);
  }

  const uint32_t first = static_cast<uint32_t>(std::lround(p.reflectionsDelay * kMixRate));
  const double reflections = std::sqrt(Energy(p.room + p.reflections));
  for (unsigned c = 0; c < 2; ++c) {
    double sum = 0, g = 1;
    for (unsigned k = 0; k < kTaps; ++k, g *= kTapFall) sum += g * g;
    g = reflections / std::sqrt(sum);
    for (unsigned k = 0; k < kTaps; ++k, g *= kTapFall) {
      tapDelay_[c][k] = 1 + first + static_cast<uint32_t>(std::lround(SamplesOfMs(kTapMs[c][k])));
      tapGain_[c][k] = static_cast<float>(g * kTapSigns[c][k]);
    }
  }

  const double scale = 0.4 + 0.6 * p.density / 100;
  double meanLoss = 0;
  for (unsigned i = 0; i < kLines; ++i) {
    const uint32_t length = static_cast<uint32_t>(std::lround(kLineLengths[i] * scale));
    // The sound still to come out of the line is fitted into the new length,
    // its energy kept (a line holds about the same energy at any length): a
    // longer line would otherwise read again what has gone round already,
    // and lengths changing quickly would make that grow without end; a
    // shorter one would drop what it skips.
    if (length_[i] != 0) lines_[i].Refit(length_[i], length);
    length_[i] = length;
    // 60 dB in the decay time: this much per pass of the line, and the
    // treble's share of it.
    const double passes = p.decayTime * kMixRate / length_[i];
    const double g = std::pow(10.0, -3 / passes), hf = std::pow(10.0, -3 / (passes * p.decayHfRatio));
    if (hf <= g) {
      const double k = KeepFor(hf / g, w);
      lineB0_[i] = static_cast<float>(1 - k);
      lineB1_[i] = 0;
      lineA1_[i] = static_cast<float>(-k);
    } else {
      // A first-order shelf rising from 1 to hf / g, about half of the rise
      // (in dB) done at w / 3 and nine tenths at w: no band's loop gain
      // passes hf.
      const double t = std::tan(w / 6), r = hf / g;
      lineB0_[i] = static_cast<float>((r + t) / (1 + t));
      lineB1_[i] = static_cast<float>((t - r) / (1 + t));
      lineA1_[i] = static_cast<float>((t - 1) / (1 + t));
    }
    loopGain_[i] = static_cast<float>(g / std::sqrt(double(kLines)));
    meanLoss += (1 - g * g) / kLines;
  }
  // The lines start late: the late reverb's own delay counts from their first pass.
  const uint32_t late = first + static_cast<uint32_t>(std::lround(p.reverbDelay * kMixRate));
  lateDelay_ = 1 + (late > length_[0] ? late - length_[0] : 0);
  diffusion_ = kMaxDiffusion * p.diffusion / 100;
  // An impulse puts one into every line; what leaves them in all passes sums
  // to kLines / meanLoss in energy.
  lateGain_ = static_cast<float>(std::sqrt(Energy(p.room + p.reverb) * meanLoss / kLines));
}

void SoundReverb::Process(float* const* ch, uint32_t frames) {
  bool lost = false;
  for (uint32_t j = 0; j < frames; ++j) {
    float u = channels_ == 2 ? 0.5f * (ch[0][j] + ch[1][j]) : ch[0][j];
    if (roomHfCut_)
      for (SoundBiquad& s : roomHf_) u = s.Process(u);
    input_.Push(u);

    float v = input_.At(lateDelay_);
    for (unsigned d = 0; d < kDiffusers; ++d) {
      const float back = diffusers_[d].At(kDiffuserLengths[d]);
      const float in = v + diffusion_ * back;
      diffusers_[d].Push(in);
      v = back - diffusion_ * in;
    }

    float y[kLines], z[kLines];
    for (unsigned i = 0; i < kLines; ++i) {
      y[i] = lines_[i].At(length_[i]);
      lineState_[i] = lineB0_[i] * y[i] + lineB1_[i] * lines_[i].At(length_[i] + 1) - lineA1_[i] * lineState_[i];
      z[i] = loopGain_[i] * lineState_[i];
    }
    // Hadamard mixing (its scale is in the loop gains).
    for (unsigned h = 1; h < kLines; h *= 2)
      for (unsigned i = 0; i < kLines; i += 2 * h)
        for (unsigned k = i; k < i + h; ++k) {
          const float a = z[k], b = z[k + h];
          z[k] = a + b;
          z[k + h] = a - b;
        }
    for (unsigned i = 0; i < kLines; ++i) lines_[i].Push(z[i] + v);

    for (unsigned c = 0; c < channels_; ++c) {
      float early = 0, late = 0;
      for (unsigned k = 0; k < kTaps; ++k) early += tapGain_[c][k] * input_.At(tapDelay_[c][k]);
      for (unsigned i = 0; i < kLines; ++i) late += kOutSigns[c][i] * y[i];
      const float wet = early + lateGain_ * late;
      if (std::isfinite(wet))
        ch[c][j] += wet;
      else
        lost = true;
    }
  }
  // A room that has lost its numbers adds nothing and starts again silent.
  if (lost) Reset();
}

void SoundReverb::Reset() {
  input_.Clear();
  for (auto& d : diffusers_) d.Clear();
  for (auto& l : lines_) l.Clear();
  for (SoundBiquad& s : roomHf_) s.Clear();
  std::fill(std::begin(lineState_), std::end(lineState_), 0.f);
}

}  // namespace sound_detail
}  // namespace plat
