// Internal to the sound layer: the recent past of one channel, for the delays
// of the effects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plat {
namespace sound_detail {

class SoundDelayLine {
 public:
  // Room for delays up to `maxDelay` samples, whole or between two.
  explicit SoundDelayLine(uint32_t maxDelay) {
    uint32_t size = 1;
    while (size < maxDelay + 2) size <<= 1;
    samples_.assign(size, 0.f);
    mask_ = size - 1;
  }

  void Clear() { std::fill(samples_.begin(), samples_.end(), 0.f); }
  void Push(float x) { samples_[pos_++ & mask_] = x; }
  // The sample pushed `d` pushes ago (1 is the last one).
  float At(uint32_t d) const { return samples_[(pos_ - d) & mask_]; }
  // Between the whole delays around `d` (at least 1), linearly.
  float Interpolated(float d) const {
    const uint32_t i = static_cast<uint32_t>(d);
    const float a = At(i);
    return a + (d - static_cast<float>(i)) * (At(i + 1) - a);
  }

 private:
  std::vector<float> samples_;
  uint32_t mask_ = 0, pos_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
