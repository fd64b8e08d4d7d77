// Internal to the sound layer: what a mono buffer's place in space does to its
// sound, from its 3D parameters and the listener's. Out-of-range values are
// taken at the nearest end of their range.
#pragma once

#include <cstdint>

#include "platform/Sound3D.h"

namespace plat {
namespace sound_detail {

struct SoundPlacement {
  // Attenuations of each side in 1/100 dB (0 or below), added to the volume.
  int32_t left = 0, right = 0;
  // The Doppler shift: the factor on the playback rate.
  double pitch = 1;

  // Distance: full level up to the minimum distance, then minimum ÷ (minimum
  // + rolloff × (distance − minimum)), the same from the maximum distance on.
  // Direction: the side away from the source is attenuated, silent when the
  // source lies straight to the other side. Cone: full level inside the
  // inside angle, the outside volume outside the outside angle, in between
  // linearly. Doppler: speed of sound 343 m/s, velocities in units per second
  // of distanceFactor metres, scaled by the Doppler factor. Head-relative
  // buffers are placed in the listener's own frame; disabled ones are not
  // placed at all.
  static SoundPlacement Of(const Sound3DParams& source, const SoundListenerParams& listener);

  friend bool operator==(const SoundPlacement&, const SoundPlacement&) = default;
};

}  // namespace sound_detail
}  // namespace plat
