// Internal to the sound layer: the band-limited interpolation filter the mixer
// evaluates around a buffer's cursor. It keeps no state of its own, so the
// cursor, loop seams and position changes stay exact.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {
namespace sound_detail {

class ResampleKernel {
 public:
  // Phases per source frame; the filter at a fraction lies between two
  // adjacent phases.
  static constexpr int kPhaseBits = 8;
  static constexpr uint32_t kPhases = 1u << kPhaseBits;
  // Taps at or below the output rate; faster sources widen the filter with
  // their rate so that it still cuts at the output's band edge.
  static constexpr uint32_t kBaseTaps = 32;
  // Fixed point of the taps: every phase sums to exactly 1 << kTapBits.
  static constexpr int kTapBits = 14;

  // The filter for a step of source frames per output frame (32.32); shared
  // by every buffer with the same cut. Null only when out of memory.
  static std::shared_ptr<const ResampleKernel> ForStep(uint64_t step);

  // Taps per phase (a multiple of 8) and the frames read before the cursor's
  // frame: an output at pos + frac reads frames pos - Before() to
  // pos - Before() + Taps() - 1.
  uint32_t Taps() const { return taps_; }
  uint32_t Before() const { return taps_ / 2 - 1; }
  // The taps of phase p (0 to kPhases, the last one being phase 0 of the
  // next frame).
  const int16_t* Phase(uint32_t p) const { return table_.data() + size_t(p) * taps_; }

  // Builds a filter of `taps` taps cutting at `cutoff` (in source frames'
  // Nyquist, 0 to 1); public for the cache.
  ResampleKernel(uint32_t taps, double cutoff);

 private:
  uint32_t taps_;
  std::vector<int16_t> table_;
};

}  // namespace sound_detail
}  // namespace plat
