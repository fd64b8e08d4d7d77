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

void SoundCompressor::Configure(const SoundEffectParams& params) {
  const auto& p = std::get<CompressorParams>(params);
  gain_ = std::pow(10.f, p.gainDb / 20);
  attack_ = Keep(p.attackMs);
  release_ = Keep(p.releaseMs);
  threshold_ = std::pow(10.f, p.thresholdDb / 20);
  thresholdLog_ = std::log2(threshold_);
  slope_ = 1 - 1 / p.ratio;
  // Pushed before it is read: a delay of one sample is none.
  delay_ = 1 + static_cast<uint32_t>(std::lround(SamplesOfMs(p.predelayMs)));
}

void SoundCompressor::Process(float* const* ch, uint32_t frames) {
  for (uint32_t j = 0; j < frames; ++j) {
    float peak = std::fabs(ch[0][j]);
    if (channels_ == 2) peak = std::max(peak, std::fabs(ch[1][j]));
    // The peaks, held through each cycle and let go at the release time; the
    // level rises to them at the attack time.
    held_ = std::max(peak, held_ * release_);
    level_ = held_ > level_ ? held_ + attack_ * (level_ - held_) : held_;
    float g = gain_;
    if (level_ > threshold_) g *= std::exp2(-(std::log2(level_) - thresholdLog_) * slope_);
    for (unsigned c = 0; c < channels_; ++c) {
      lines_[c].Push(ch[c][j]);
      ch[c][j] = g * lines_[c].At(delay_);
    }
  }
}

void SoundCompressor::Reset() {
  for (auto& line : lines_) line.Clear();
  held_ = level_ = 0;
}

}  // namespace sound_detail
}  // namespace plat
