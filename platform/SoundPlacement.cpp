/*
 * Turns a source's and a listener's 3D parameters into an attenuation for each side and a factor
 * on the playback rate. Positions and velocities are first brought into the listener's axes.
 * Distance and cone then give a level common to both sides, the sideways direction lowers the far
 * side, and the speeds along the connecting line give the pitch. Nothing is kept between calls.
 */
#include "platform/SoundPlacement.h"

#include <algorithm>
#include <cmath>

#include "platform/SoundTypes.h"

namespace plat {
namespace sound_detail {

namespace {

constexpr double kSpeedOfSound = 343;  // m/s
constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x = 0, y = 0, z = 0;
};

Vec Of(const SoundVector& v) { return {v.x, v.y, v.z}; }
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(const Vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// Into [lo, hi]; NaN becomes lo.
double Clamp(double v, double lo, double hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// 1/100 dB of an amplitude factor, at most 0.
double Attenuation(double gain) { return gain > 0 ? std::min(0.0, 2000 * std::log10(gain)) : kVolumeSilent; }

// The listener's right, up and front as a right-angled frame (right = up ×
// front); the default frame when the vectors give none.
void Frame(const SoundListenerParams& l, Vec* right, Vec* up, Vec* front) {
  Vec f = Of(l.front), t = Of(l.top);
  const double fl = Length(f);
  if (fl > 0) {
    f = f * (1 / fl);
    // Removes the part of top that lies along front, leaving the two at right angles: front (0, 0,
    // 2) and top (0, 1, 1) give (0, 0, 1) and (0, 1, 0).
    t = t - f * Dot(t, f);
  }
  const double tl = Length(t);
  // Catches a zero front and a top that is zero or nearly parallel to it. The negated tests also
  // catch NaN.
  if (!(fl > 0) || !(tl > 1e-9 * std::max(1.0, Length(Of(l.top))))) {
    *right = {1, 0, 0};
    *up = {0, 1, 0};
    *front = {0, 0, 1};
    return;
  }
  *front = f;
  *up = t * (1 / tl);
  *right = Cross(*up, *front);
}

}  // namespace

SoundPlacement SoundPlacement::Of(const Sound3DParams& s, const SoundListenerParams& l) {
  SoundPlacement out;
  if (s.mode == Sound3DMode::Disabled) return out;
  // In the listener's frame: where the source is, and both velocities.
  Vec at, sourceVelocity, listenerVelocity;
  Vec cone = sound_detail::Of(s.coneOrientation);
  // The listener's velocity stays zero here, so only the source's own movement shifts the pitch.
  if (s.mode == Sound3DMode::HeadRelative) {
    at = sound_detail::Of(s.position);
    sourceVelocity = sound_detail::Of(s.velocity);
  } else {
    Vec right, up, front;
    Frame(l, &right, &up, &front);
    auto local = [&](const Vec& v) { return Vec{Dot(v, right), Dot(v, up), Dot(v, front)}; };
    at = local(sound_detail::Of(s.position) - sound_detail::Of(l.position));
    sourceVelocity = local(sound_detail::Of(s.velocity));
    listenerVelocity = local(sound_detail::Of(l.velocity));
    cone = local(cone);
  }
  const double distance = Length(at);
  // At no distance there is no direction to divide out, so level and pitch stay unchanged, and the
  // cone is ignored too.
  if (!(distance > 0) || !std::isfinite(distance)) return out;
  const Vec toSource = at * (1 / distance);

  const double minDistance = Clamp(s.minDistance, 1e-9, 1e30);
  // Bounded below by the minimum distance, so that the range for `d` is never reversed.
  const double maxDistance = Clamp(s.maxDistance, minDistance, 1e30);
  const double rolloff = Clamp(l.rolloffFactor, 0, 10);
  const double d = Clamp(distance, minDistance, maxDistance);
  // With minimum 1, rolloff 1 and distance 4 the factor is 1/4, or about -1204.
  double common = Attenuation(minDistance / (minDistance + rolloff * (d - minDistance)));

  const double coneLength = Length(cone);
  if (coneLength > 0) {
    const double inside = Clamp(s.insideConeAngle, 0, 360) / 2;
    const double outside = std::max(inside, Clamp(s.outsideConeAngle, 0, 360) / 2);
    // Negated because toSource points away from the listener: a cone aimed at the listener gives 0
    // degrees. The clamp keeps rounding errors within acos's domain.
    const double angle = std::acos(Clamp(-Dot(cone, toSource) / coneLength, -1, 1)) * 180 / kPi;
    const double outsideVolume = Clamp(s.coneOutsideVolume, kVolumeSilent, 0);
    // An angle equal to the inside one keeps full level even when both angles agree, and the
    // division below never meets a zero width. Half angles 45 and 90 with outside volume -1000
    // give -500 at 67.5 degrees.
    if (angle >= outside && angle > inside)
      common += outsideVolume;
    else if (angle > inside)
      common += outsideVolume * (angle - inside) / (outside - inside);
  }

  // The far side keeps sqrt(1 − |lateral|) of the level.
  const double far = Attenuation(std::sqrt(std::max(0.0, 1 - std::fabs(toSource.x))));
  // A source to the right, x = 0.75, lowers the left side by about 602.
  const double left = common + (toSource.x > 0 ? far : 0), right = common + (toSource.x < 0 ? far : 0);
  out.left = static_cast<int32_t>(std::lround(std::max<double>(left, kVolumeSilent)));
  out.right = static_cast<int32_t>(std::lround(std::max<double>(right, kVolumeSilent)));

  // Speeds towards each other along the line between them, in m/s.
  const double scale = Clamp(l.distanceFactor, 1e-9, 1e30) * Clamp(l.dopplerFactor, 0, 10);
  // Half the speed of sound at most keeps the divisor positive and the pitch between 1/3 and 3.
  const double limit = kSpeedOfSound / 2;
  const double listenerSpeed = Clamp(Dot(listenerVelocity, toSource) * scale, -limit, limit);
  const double sourceSpeed = Clamp(-Dot(sourceVelocity, toSource) * scale, -limit, limit);
  // A source approaching a still listener at 34.3 m/s gives 343 / 308.7, about 1.11.
  out.pitch = (kSpeedOfSound + listenerSpeed) / (kSpeedOfSound - sourceSpeed);
  return out;
}

}  // namespace sound_detail
}  // namespace plat
