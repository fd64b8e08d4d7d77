// Internal to the sound layer: a second-order filter of one channel at the
// mix rate, with the designs the effects use. It is a state-variable filter
// of trapezoidal integrators: its two states are the integrators', whose
// energy no setting makes grow by itself, and the input is scaled so that
// they hold about the input's level however narrow the filter. Settings
// changed while it runs, at any rate, keep it near its steady level.
#pragma once

#include <array>

namespace plat {
namespace sound_detail {

class SoundBiquad {
 public:
  // One step of the integrators' states and the output, from the states and
  // the input.
  struct Coefficients {
    double s11 = 1, s12 = 0, s21 = 0, s22 = 1, in1 = 0, in2 = 0;
    double out1 = 0, out2 = 0, through = 1;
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

  // New coefficients keep the integrators' state.
  void Set(const Coefficients& c) { c_ = c; }
  void Clear() { s1_ = s2_ = 0; }
  float Process(float x) {
    const double y = c_.out1 * s1_ + c_.out2 * s2_ + c_.through * x;
    const double s1 = c_.in1 * x + c_.s12 * s2_ + c_.s11 * s1_;
    s2_ = c_.in2 * x + c_.s21 * s1_ + c_.s22 * s2_;
    s1_ = s1;
    return static_cast<float>(y);
  }

 private:
  Coefficients c_;
  double s1_ = 0, s2_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
