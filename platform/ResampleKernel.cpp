#include "platform/ResampleKernel.h"

#include <cmath>
#include <map>
#include <mutex>
#include <new>

namespace plat {
namespace sound_detail {

namespace {

// Stopband attenuation the window is designed for, in dB, and its Kaiser beta.
constexpr double kStopbandDb = 75.0;
constexpr double kBeta = 0.1102 * (kStopbandDb - 8.7);
// Steps above the output rate are rounded up to sixteenths for the cut, so
// that a rate sweep shares a few filters.
constexpr uint64_t kRatioSteps = 16;

constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0, q = x * x / 4.0;
  for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
    term *= q / (double(k) * k);
    sum += term;
  }
  return sum;
}

// Width of the Kaiser filter's transition band for `taps` taps, in source
// frames' Nyquist.
double TransitionWidth(uint32_t taps) { return 2.0 * (kStopbandDb - 7.95) / (2.285 * 2.0 * kPi * (taps - 1)); }

}  // namespace

ResampleKernel::ResampleKernel(uint32_t taps, double cutoff) : taps_(taps) {
  table_.resize(size_t(kPhases + 1) * taps);
  const double half = taps / 2.0, i0Beta = BesselI0(kBeta);
  std::vector<double> h(taps);
  for (uint32_t p = 0; p <= kPhases; ++p) {
    const double phi = double(p) / kPhases;
    double sum = 0;
    for (uint32_t j = 0; j < taps; ++j) {
      double d = phi + Before() - j;
      double x = cutoff * d;
      double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      double u = d / half;
      double w = u * u < 1.0 ? BesselI0(kBeta * std::sqrt(1.0 - u * u)) / i0Beta : 0.0;
      h[j] = cutoff * sinc * w;
      sum += h[j];
    }
    // Unity gain at DC in every phase, exactly: the rounding's remainder goes
    // to the largest tap.
    int16_t* out = table_.data() + size_t(p) * taps;
    int32_t total = 0;
    uint32_t peak = 0;
    for (uint32_t j = 0; j < taps; ++j) {
      out[j] = static_cast<int16_t>(std::lround(h[j] / sum * (1 << kTapBits)));
      total += out[j];
      if (std::fabs(h[j]) > std::fabs(h[peak])) peak = j;
    }
    out[peak] = static_cast<int16_t>(out[peak] + ((1 << kTapBits) - total));
  }
}

std::shared_ptr<const ResampleKernel> ResampleKernel::ForStep(uint64_t step) {
  // Sixteenths of the ratio, at least one: at or below the output rate the
  // filter cuts at the source's own band edge.
  uint64_t key = kRatioSteps;
  if (step > (uint64_t(1) << 32)) key = (step * kRatioSteps + (uint64_t(1) << 32) - 1) >> 32;

  static std::mutex mutex;
  static std::map<uint64_t, std::weak_ptr<const ResampleKernel>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
  auto& slot = cache[key];
  if (auto k = slot.lock()) return k;

  const double ratio = double(key) / kRatioSteps;
  // The stopband starts at the band edge: the source's, or the output's.
  const double base = 1.0 - TransitionWidth(kBaseTaps) / 2;
  const uint32_t taps = (static_cast<uint32_t>(std::ceil(kBaseTaps * ratio)) + 7) & ~7u;
  std::shared_ptr<const ResampleKernel> k;
  try {
    k = std::make_shared<const ResampleKernel>(taps, base / ratio);
  } catch (const std::bad_alloc&) {
    cache.erase(key);
    return nullptr;
  }
  slot = k;
  return k;
}

}  // namespace sound_detail
}  // namespace plat
