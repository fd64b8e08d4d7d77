#include "platform/SoundCompressor.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace sound_detail {

namespace {

constexpr float kMaxPredelayMs = 4;

// The factor a follower keeps of its level per sample, to move by 1 − 1/e
// in `ms`.
float Keep(float ms) { return std::exp(-1.f / SamplesOfMs(ms)); }

}  // namespace

SoundCompressor::SoundCompressor(unsigned channels)
    : SoundEffectProcessor(channels),
      lines_(channels, SoundDelayLine(static_cast<uint32_t>(std::ceil(SamplesOfMs(kMaxPredelayMs))) + 1)) {}

SoundCompressor::Settings SoundCompressor::Make(const CompressorParams& p) {
  Settings s;
  s.gain = std::pow(10.f, p.gainDb / 20);
  s.attack = Keep(p.attackMs);
  s.release = Keep(p.releaseMs);
  s.threshold = std::pow(10.f, p.thresholdDb / 20);
  s.thresholdLog = std::log2(s.threshold);
  s.slope = 1 - 1 / p.ratio;
  // Pushed before it is read: a delay of one sample is none.
  s.delay = 1 + static_cast<uint32_t>(std::lround(SamplesOfMs(p.predelayMs)));
  return s;
}

void SoundCompressor::Configure(const SoundEffectParams& params) {
  fade_.Take(std::get<CompressorParams>(params), Make);
}

float SoundCompressor::Gain(const Settings& s) const {
  float g = s.gain;
  if (level_ > s.threshold) g *= std::exp2(-(std::log2(level_) - s.thresholdLog) * s.slope);
  return g;
}

void SoundCompressor::Process(float* const* ch, uint32_t frames) {
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = fade_.Span(frames - done);
    const bool fading = fade_.fading();
    const Settings &s = fade_.now(), &was = fade_.was();
    for (uint32_t j = done; j < done + n; ++j) {
      float peak = std::fabs(ch[0][j]);
      if (channels_ == 2) peak = std::max(peak, std::fabs(ch[1][j]));
      // The peaks, held through each cycle and let go at the release time; the
      // level rises to them at the attack time.
      held_ = std::max(peak, held_ * s.release);
      level_ = held_ > level_ ? held_ + s.attack * (level_ - held_) : held_;
      const float g = Gain(s);
      for (unsigned c = 0; c < channels_; ++c) {
        lines_[c].Push(ch[c][j]);
        ch[c][j] = g * lines_[c].At(s.delay);
        if (!fading) continue;
        // The old gain on the old delay, giving way to the new.
        const float old = Gain(was) * lines_[c].At(was.delay);
        ch[c][j] = old + fade_.Share(j - done) * (ch[c][j] - old);
      }
    }
    if (!fading) return;
    fade_.Faded(n, Make);
    done += n;
  }
}

void SoundCompressor::Reset() {
  for (auto& line : lines_) line.Clear();
  held_ = level_ = 0;
  fade_.Reset(Make);
}

}  // namespace sound_detail
}  // namespace plat
