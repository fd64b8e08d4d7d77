#include "platform/SoundBiquad.h"

#include <cmath>

#include "platform/SoundTypes.h"

namespace plat {
namespace sound_detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The angle of `hz`, kept below the band edge.
double Omega(double hz) { return 2 * kPi * std::fmin(hz, 0.49 * kMixRate) / kMixRate; }

SoundBiquad::Coefficients Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

SoundBiquad::Coefficients SoundBiquad::Peaking(double hz, double octaves, double gainDb) {
  const double w = Omega(hz), a = std::pow(10.0, gainDb / 40);
  // The width in octaves between the half-gain points, corrected for the
  // warping of the bilinear transform.
  const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * octaves * w / std::sin(w));
  return Normalised(1 + alpha * a, -2 * std::cos(w), 1 - alpha * a, 1 + alpha / a, -2 * std::cos(w), 1 - alpha / a);
}

SoundBiquad::Coefficients SoundBiquad::Lowpass(double hz) {
  const double w = Omega(hz), alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
  return Normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

SoundBiquad::Coefficients SoundBiquad::Bandpass(double hz, double widthHz) {
  const double w = Omega(hz), alpha = std::sin(w) / (2 * hz / widthHz), c = std::cos(w);
  return Normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

std::array<SoundBiquad::Coefficients, SoundBiquad::kShelfSections> SoundBiquad::HighShelf(double hz, double gain) {
  // The analogue shelf B(s / zero) / B(s / pole), B the Butterworth
  // polynomial, its gain (pole / zero)^8 from the zero's corner up; the
  // corners prewarped, so the transform keeps them.
  const double zero = std::tan(Omega(hz) / 2), pole = zero * std::pow(gain, 1.0 / (2 * kShelfSections));
  std::array<Coefficients, kShelfSections> out;
  for (unsigned k = 0; k < kShelfSections; ++k) {
    const double c = std::cos((2 * k + 1) * kPi / (4 * kShelfSections));
    // s^2 / a^2 + 2c s / a + 1 with s = (1 - 1/z) / (1 + 1/z), times a^2 (1 + 1/z)^2.
    auto section = [c](double a, double* v) {
      v[0] = (1 + 2 * c * a + a * a) / (a * a);
      v[1] = (2 * a * a - 2) / (a * a);
      v[2] = (1 - 2 * c * a + a * a) / (a * a);
    };
    double b[3], a[3];
    section(zero, b);
    section(pole, a);
    out[k] = Normalised(b[0], b[1], b[2], a[0], a[1], a[2]);
  }
  return out;
}

}  // namespace sound_detail
}  // namespace plat
