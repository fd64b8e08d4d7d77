// Internal to the sound layer: the recent past of one channel, for the delays
// of the effects.
#pragma once

#include <algorithm>
#include <cmath>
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
  // Spreads the last `from` samples pushed over the last `to` places, in
  // their order, keeping their energy whatever the samples (both at least 1,
  // `to` + 1 within the room); the sample pushed before them stays the one
  // before. A sample spread over m places is divided by √m in each; samples
  // sharing a place leave there the root of their energies, with the sign of
  // their sum.
  void Refit(uint32_t from, uint32_t to) {
    if (from == to) return;
    const float before = At(from + 1);
    if (to > from) {
      // Sample i goes to the places j with ⌈j·from/to⌉ = i, none nearer than
      // itself: going from the furthest, none is overwritten before use.
      for (uint32_t i = from; i >= 1; --i) {
        const uint32_t first = (i - 1) * to / from + 1, last = i * to / from;
        const float x = At(i) / std::sqrt(static_cast<float>(last - first + 1));
        for (uint32_t j = last; j >= first; --j) Put(j, x);
      }
    } else {
      // Place j takes the samples i with ⌈i·to/from⌉ = j, none nearer than
      // itself: going from the nearest, none is overwritten before use.
      for (uint32_t j = 1; j <= to; ++j) {
        float sum = 0, energy = 0;
        for (uint32_t i = (j - 1) * from / to + 1, last = j * from / to; i <= last; ++i) {
          const float x = At(i);
          sum += x;
          energy += x * x;
        }
        Put(j, std::copysign(std::sqrt(energy), sum));
      }
    }
    Put(to + 1, before);
  }
  // The sample pushed `d` pushes ago (1 is the last one).
  float At(uint32_t d) const { return samples_[(pos_ - d) & mask_]; }
  // Between the whole delays around `d` (at least 1), linearly.
  float Interpolated(float d) const {
    const uint32_t i = static_cast<uint32_t>(d);
    const float a = At(i);
    return a + (d - static_cast<float>(i)) * (At(i + 1) - a);
  }

 private:
  void Put(uint32_t d, float x) { samples_[(pos_ - d) & mask_] = x; }

  std::vector<float> samples_;
  uint32_t mask_ = 0, pos_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
