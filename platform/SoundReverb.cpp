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

// The lines' outputs mixed by an n-point Hadamard transform (its scale is in
// the loop gains).
template <unsigned n>
void HadamardMix(float* z) {
  for (unsigned h = 1; h < n; h *= 2)
    for (unsigned i = 0; i < n; i += 2 * h)
      for (unsigned k = i; k < i + h; ++k) {
        const float a = z[k], b = z[k + h];
        z[k] = a + b;
        z[k + h] = a - b;
      }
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
  if (fadeLeft_ > 0) {
    pending_ = p;
    hasPending_ = true;
    return;
  }
  Take(p);
}

void SoundReverb::Take(const ReverbParams& p) {
  if (started_ && p == params_) return;
  params_ = p;
  const bool fade = started_;
  if (fade) {
    was_ = now_;
    std::copy(std::begin(roomHf_), std::end(roomHf_), std::begin(oldRoomHf_));
    fadeLeft_ = kFadeFrames;
  }
  Settings& s = now_;
  const double w = 2 * kPi * std::min<double>(p.hfReference, 0.45 * kMixRate) / kMixRate;
  // A cut that starts starts from silence; one that changes while the room
  // sounds starts from what it makes of the input of late.
  if ((p.roomHf < 0 && !s.roomHfCut) || fade)
    for (SoundBiquad& f : roomHf_) f.Clear();
  s.roomHfCut = p.roomHf < 0;
  if (s.roomHfCut) {
    const auto shelf = SoundBiquad::HighShelf(p.hfReference, std::pow(10.0, p.roomHf / 2000.0));
    for (unsigned k = 0; k < SoundBiquad::kShelfSections; ++k) roomHf_[k].Set(shelf[k]);
    if (fade)
      for (uint32_t j = 0; j < kWarmFrames; ++j) {
        float u = history_[(at_ + j) & (kWarmFrames - 1)];
        for (SoundBiquad& f : roomHf_) u = f.Process(u);
      }
  }

  const uint32_t first = static_cast<uint32_t>(std::lround(p.reflectionsDelay * kMixRate));
  const double reflections = std::sqrt(Energy(p.room + p.reflections));
  for (unsigned c = 0; c < 2; ++c) {
    double sum = 0, g = 1;
    for (unsigned k = 0; k < kTaps; ++k, g *= kTapFall) sum += g * g;
    g = reflections / std::sqrt(sum);
    for (unsigned k = 0; k < kTaps; ++k, g *= kTapFall) {
      s.tapDelay[c][k] = 1 + first + static_cast<uint32_t>(std::lround(SamplesOfMs(kTapMs[c][k])));
      s.tapGain[c][k] = static_cast<float>(g * kTapSigns[c][k]);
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
      s.lineB0[i] = static_cast<float>(1 - k);
      s.lineB1[i] = 0;
      s.lineA1[i] = static_cast<float>(-k);
      s.lineMix[i] = 0;
      s.lowIn[i] = static_cast<float>(1 - k);
      s.lowLast[i] = 0;
      s.lowKeep[i] = static_cast<float>(k);
      s.lowCross[i] = static_cast<float>(std::sqrt(k * (1 - k)));
    } else {
      // A first-order shelf rising from 1 to hf / g, about half of the rise
      // (in dB) done at w / 3 and nine tenths at w: no band's loop gain
      // passes hf.
      const double t = std::tan(w / 6), r = hf / g;
      s.lineB0[i] = static_cast<float>((r + t) / (1 + t));
      s.lineB1[i] = static_cast<float>((t - r) / (1 + t));
      s.lineA1[i] = static_cast<float>((t - 1) / (1 + t));
      // r + (1 − r) × the bilinear low pass of the same pole.
      s.lineMix[i] = static_cast<float>(r);
      s.lowIn[i] = s.lowLast[i] = static_cast<float>(t / (1 + t));
      s.lowKeep[i] = static_cast<float>((1 - t) / (1 + t));
      s.lowCross[i] = 0;
    }
    s.loopGain[i] = static_cast<float>(g / std::sqrt(double(kLines)));
    meanLoss += (1 - g * g) / kLines;
  }
  // The lines start late: the late reverb's own delay counts from their first pass.
  const uint32_t late = first + static_cast<uint32_t>(std::lround(p.reverbDelay * kMixRate));
  s.lateDelay = 1 + (late > length_[0] ? late - length_[0] : 0);
  s.diffusion = kMaxDiffusion * p.diffusion / 100;
  // An impulse puts one into every line; what leaves them in all passes sums
  // to kLines / meanLoss in energy.
  s.lateGain = static_cast<float>(std::sqrt(Energy(p.room + p.reverb) * meanLoss / kLines));
  s.lateLevel = static_cast<float>(std::sqrt(Energy(p.room + p.reverb) / kLines));
  s.lateLoss = static_cast<float>(std::sqrt(meanLoss));
  if (fade) ToLow();
}

void SoundReverb::Process(float* const* ch, uint32_t frames) {
  if (frames == 0) return;
  started_ = true;
  for (uint32_t done = 0; done < frames;) {
    if (fadeLeft_ == 0) {
      Run(ch, done, frames - done);
      return;
    }
    const uint32_t n = std::min(frames - done, fadeLeft_);
    if (!Fade(ch, done, n)) {
      Reset();
      return;
    }
    done += n;
    if (fadeLeft_ > 0) continue;
    FromLow();
    if (hasPending_) {
      hasPending_ = false;
      Take(pending_);
    }
  }
}

void SoundReverb::Run(float* const* ch, uint32_t from, uint32_t frames) {
  const Settings& s = now_;
  bool lost = false;
  for (uint32_t j = from; j < from + frames; ++j) {
    float u = channels_ == 2 ? 0.5f * (ch[0][j] + ch[1][j]) : ch[0][j];
    history_[at_++ & (kWarmFrames - 1)] = u;
    if (s.roomHfCut)
      for (SoundBiquad& f : roomHf_) u = f.Process(u);
    input_.Push(u);

    float v = input_.At(s.lateDelay);
    for (unsigned d = 0; d < kDiffusers; ++d) {
      const float back = diffusers_[d].At(kDiffuserLengths[d]);
      const float in = v + s.diffusion * back;
      diffusers_[d].Push(in);
      v = back - s.diffusion * in;
    }

    float y[kLines], z[kLines];
    for (unsigned i = 0; i < kLines; ++i) {
      y[i] = lines_[i].At(length_[i]);
      lineState_[i] = s.lineB0[i] * y[i] + s.lineB1[i] * lines_[i].At(length_[i] + 1) - s.lineA1[i] * lineState_[i];
      z[i] = s.loopGain[i] * lineState_[i];
    }
    HadamardMix<kLines>(z);
    for (unsigned i = 0; i < kLines; ++i) lines_[i].Push(z[i] + v);

    for (unsigned c = 0; c < channels_; ++c) {
      float early = 0, late = 0;
      for (unsigned k = 0; k < kTaps; ++k) early += s.tapGain[c][k] * input_.At(s.tapDelay[c][k]);
      for (unsigned i = 0; i < kLines; ++i) late += kOutSigns[c][i] * y[i];
      const float wet = early + s.lateGain * late;
      if (std::isfinite(wet))
        ch[c][j] += wet;
      else
        lost = true;
    }
  }
  // A room that has lost its numbers adds nothing and starts again silent.
  if (lost) Reset();
}

bool SoundReverb::Fade(float* const* ch, uint32_t from, uint32_t frames) {
  const Settings &a = was_, &b = now_;
  bool lost = false;
  for (uint32_t j = from; j < from + frames; ++j, --fadeLeft_) {
    // The share of the new settings.
    const float w = static_cast<float>(kFadeFrames - fadeLeft_ + 1) * (1.f / (kFadeFrames + 1));
    auto mix = [w](float x, float y) { return x + w * (y - x); };
    const float in = channels_ == 2 ? 0.5f * (ch[0][j] + ch[1][j]) : ch[0][j];
    history_[at_++ & (kWarmFrames - 1)] = in;
    float oldU = in, newU = in;
    if (a.roomHfCut)
      for (SoundBiquad& f : oldRoomHf_) oldU = f.Process(oldU);
    if (b.roomHfCut)
      for (SoundBiquad& f : roomHf_) newU = f.Process(newU);
    input_.Push(mix(oldU, newU));

    float v = mix(input_.At(a.lateDelay), input_.At(b.lateDelay));
    const float diffusion = mix(a.diffusion, b.diffusion);
    for (unsigned d = 0; d < kDiffusers; ++d) {
      const float back = diffusers_[d].At(kDiffuserLengths[d]);
      const float next = v + diffusion * back;
      diffusers_[d].Push(next);
      v = back - diffusion * next;
    }

    float y[kLines], z[kLines];
    for (unsigned i = 0; i < kLines; ++i) {
      y[i] = lines_[i].At(length_[i]);
      if (scaled_[i]) {
        // Each step of the scaled low passes passes no more energy than it
        // takes, and so does every mix of them: the loop cannot grow.
        const float keep = mix(a.lowKeep[i], b.lowKeep[i]), cross = mix(a.lowCross[i], b.lowCross[i]);
        const float q = lineLow_[i];
        lineLow_[i] = keep * q + cross * y[i];
        z[i] = mix(a.loopGain[i], b.loopGain[i]) * (cross * q + (1 - keep) * y[i]);
        continue;
      }
      lineLow_[i] = mix(a.lowIn[i], b.lowIn[i]) * y[i] + mix(a.lowLast[i], b.lowLast[i]) * lines_[i].At(length_[i] + 1) +
                    mix(a.lowKeep[i], b.lowKeep[i]) * lineLow_[i];
      // The gains of the input and of the low pass move, not the share and
      // the whole, so that the loop's gain at no frequency passes both ends'.
      const float direct = mix(a.loopGain[i] * a.lineMix[i], b.loopGain[i] * b.lineMix[i]);
      const float low = mix(a.loopGain[i] * (1 - a.lineMix[i]), b.loopGain[i] * (1 - b.lineMix[i]));
      z[i] = direct * y[i] + low * lineLow_[i];
    }
    HadamardMix<kLines>(z);
    for (unsigned i = 0; i < kLines; ++i) lines_[i].Push(z[i] + v);

    const float lateGain = mix(a.lateLevel, b.lateLevel) * b.lateLoss;
    for (unsigned c = 0; c < channels_; ++c) {
      float oldEarly = 0, newEarly = 0, late = 0;
      for (unsigned k = 0; k < kTaps; ++k) {
        oldEarly += a.tapGain[c][k] * input_.At(a.tapDelay[c][k]);
        newEarly += b.tapGain[c][k] * input_.At(b.tapDelay[c][k]);
      }
      for (unsigned i = 0; i < kLines; ++i) late += kOutSigns[c][i] * y[i];
      const float wet = mix(oldEarly, newEarly) + lateGain * late;
      if (std::isfinite(wet))
        ch[c][j] += wet;
      else
        lost = true;
    }
  }
  return !lost;
}

void SoundReverb::ToLow() {
  for (unsigned i = 0; i < kLines; ++i) {
    const float r = was_.lineMix[i], last = lines_[i].At(length_[i] + 1);
    scaled_[i] = r == 0 && now_.lineMix[i] == 0;
    if (scaled_[i]) {
      // q = low' √(k / (1 − k)).
      lineLow_[i] = lineState_[i] * was_.lowCross[i] / was_.lowIn[i];
      continue;
    }
    // From out' = r in' + (1 − r) low'; near r = 1 the low pass is hardly
    // heard, and out' stands for it.
    lineLow_[i] = std::fabs(1 - r) > 1e-3f ? (lineState_[i] - r * last) / (1 - r) : lineState_[i];
  }
}

void SoundReverb::FromLow() {
  for (unsigned i = 0; i < kLines; ++i) {
    if (scaled_[i]) {
      // A low pass that keeps nothing has no state.
      lineState_[i] = now_.lowCross[i] > 0 ? lineLow_[i] * now_.lowIn[i] / now_.lowCross[i] : 0;
      continue;
    }
    const float r = now_.lineMix[i];
    lineState_[i] = r * lines_[i].At(length_[i] + 1) + (1 - r) * lineLow_[i];
  }
}

void SoundReverb::Reset() {
  input_.Clear();
  for (auto& d : diffusers_) d.Clear();
  for (auto& l : lines_) l.Clear();
  for (SoundBiquad& f : roomHf_) f.Clear();
  std::fill(std::begin(lineState_), std::end(lineState_), 0.f);
  std::fill(std::begin(lineLow_), std::end(lineLow_), 0.f);
  std::fill(std::begin(history_), std::end(history_), 0.f);
  started_ = false;
  fadeLeft_ = 0;
  if (hasPending_) {
    hasPending_ = false;
    Take(pending_);
  }
}

}  // namespace sound_detail
}  // namespace plat
