#include "platform/SoundBiquad.h"

#include <cmath>

#include "platform/SoundTypes.h"

namespace plat {
namespace sound_detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The angle of `hz`, kept below the band edge.
double Omega(double hz) { return 2 * kPi * std::fmin(hz, 0.49 * kMixRate) / kMixRate; }

// A section over s^2 + k s + 1, s the bilinear transform with its corner at
// `g` = tan(angle / 2): `high` s^2 + `band` s + `low` over it, taken from the
// input, the band pass (s over it) and the low pass (1 over it). The band
// pass peaks at 1 / k: a narrow one takes the input at k, so that neither
// state holds much more than the input.
SoundBiquad::Coefficients Section(double g, double k, double high, double band, double low) {
  const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2, in = std::fmin(1, k);
  // From the states s1, s2 and the scaled input u: the band pass is
  // a1 s1 + a2 (u - s2), the low pass s2 + a2 s1 + a3 (u - s2), and each
  // state goes to twice its output less itself. The high pass is the input
  // less k band and low.
  const double m1 = (band - k * high) / in, m2 = (low - high) / in;
  SoundBiquad::Coefficients c;
  c.s11 = 2 * a1 - 1;
  c.s12 = -2 * a2;
  c.in1 = 2 * a2 * in;
  c.s21 = 2 * a2;
  c.s22 = 1 - 2 * a3;
  c.in2 = 2 * a3 * in;
  c.out1 = m1 * a1 + m2 * a2;
  c.out2 = m2 * (1 - a3) - m1 * a2;
  c.through = high + (m1 * a2 + m2 * a3) * in;
  return c;
}

}  // namespace

SoundBiquad::Coefficients SoundBiquad::Peaking(double hz, double octaves, double gainDb) {
  const double w = Omega(hz), a = std::pow(10.0, gainDb / 40);
  // The width in octaves between the half-gain points, corrected for the
  // warping of the bilinear transform: the damping 1 / Q at unit gain.
  const double k = 2 * std::sinh(std::log(2.0) / 2 * octaves * w / std::sin(w));
  // (s^2 + s k a + 1) / (s^2 + s k / a + 1).
  return Section(std::tan(w / 2), k / a, 1, k * a, 1);
}

SoundBiquad::Coefficients SoundBiquad::Lowpass(double hz) {
  return Section(std::tan(Omega(hz) / 2), std::sqrt(2.0), 0, 0, 1);
}

SoundBiquad::Coefficients SoundBiquad::Bandpass(double hz, double widthHz) {
  // (s / q) / (s^2 + s / q + 1), q = hz / widthHz.
  const double k = widthHz / hz;
  return Section(std::tan(Omega(hz) / 2), k, 0, k, 0);
}

std::array<SoundBiquad::Coefficients, SoundBiquad::kShelfSections> SoundBiquad::HighShelf(double hz, double gain) {
  // The analogue shelf B(s / zero) / B(s / pole), B the Butterworth
  // polynomial, its gain (pole / zero)^8 from the zero's corner up; the
  // corners prewarped, so the transform keeps them.
  const double zero = std::tan(Omega(hz) / 2), r = std::pow(gain, 1.0 / (2 * kShelfSections)), pole = zero * r;
  std::array<Coefficients, kShelfSections> out;
  for (unsigned k = 0; k < kShelfSections; ++k) {
    const double c = std::cos((2 * k + 1) * kPi / (4 * kShelfSections));
    // With S = s / pole: (r^2 S^2 + 2c r S + 1) / (S^2 + 2c S + 1).
    out[k] = Section(pole, 2 * c, r * r, 2 * c * r, 1);
  }
  return out;
}

}  // namespace sound_detail
}  // namespace plat
