// Internal to the sound layer: a second-order filter of one channel at the
// mix rate, with the designs the effects use.
#pragma once

#include <array>

namespace plat {
namespace sound_detail {

class SoundBiquad {
 public:
  struct Coefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };

  // A peak of `gainDb` at `hz`, half of it `octaves` / 2 to either side.
  static Coefficients Peaking(double hz, double octaves, double gainDb);
  // Butterworth low pass.
  static Coefficients Lowpass(double hz);
  // Band pass of unit gain at `hz`, `widthHz` wide.
  static Coefficients Bandpass(double hz, double widthHz);
  // An eighth-order Butterworth shelf in four sections: unit gain well below
  // `hz`, `gain` (at most 1) from an octave above it; at `hz` itself the
  // power gain is 2 gain^2 / (1 + gain^2), 3 dB short of a deep cut.
  static constexpr unsigned kShelfSections = 4;
  static std::array<Coefficients, kShelfSections> HighShelf(double hz, double gain);

  // New coefficients keep the filter's state.
  void Set(const Coefficients& c) { c_ = c; }
  void Clear() { z1_ = z2_ = 0; }
  float Process(float x) {
    const double y = c_.b0 * x + z1_;
    z1_ = c_.b1 * x - c_.a1 * y + z2_;
    z2_ = c_.b2 * x - c_.a2 * y;
    return static_cast<float>(y);
  }

 private:
  Coefficients c_;
  double z1_ = 0, z2_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
