// Positional sound: the parameters of a mono buffer placed in space and of
// the listener, in a left-handed frame (x right, y up, z front). The mixer
// gives the buffer its level from the distance and the cone, its sides from
// the direction in the listener's frame, and its rate from the Doppler shift;
// a deferred setting takes effect when the listener commits. A setting that
// holds a vector that is not finite, a distance that is not above 0 and
// finite, or a factor that is not a number is refused (InvalidParam) and
// changes nothing; other values out of range are taken at the nearest end of
// their range.
#pragma once

#include <cstdint>

#include "platform/SoundTypes.h"

namespace plat {

namespace sound_detail {
struct BufferState;
class MixerCore;
}  // namespace sound_detail

// When a 3D setting takes effect: at once, or at the listener's next commit.
enum class Sound3DApply { Immediate, Deferred };

enum class Sound3DMode { Normal, HeadRelative, Disabled };

// Distances are in the positions' units; velocities in units per second.
struct Sound3DParams {
  SoundVector position;
  SoundVector velocity;
  uint32_t insideConeAngle = 360;   // degrees, 0..360
  uint32_t outsideConeAngle = 360;  // at least the inside angle
  SoundVector coneOrientation{0, 0, 1};
  int32_t coneOutsideVolume = 0;    // 1/100 dB, -10000..0
  float minDistance = 1;            // above 0; full level this near
  float maxDistance = 1e9f;         // no quieter from here on
  Sound3DMode mode = Sound3DMode::Normal;

  // Finite vectors, and both distances above 0 and finite.
  bool IsValid() const;
  friend bool operator==(const Sound3DParams&, const Sound3DParams&) = default;
};

struct SoundListenerParams {
  SoundVector position;
  SoundVector velocity;
  SoundVector front{0, 0, 1};
  SoundVector top{0, 1, 0};
  float distanceFactor = 1;  // metres per unit, above 0
  float rolloffFactor = 1;   // 0..10: how fast distance attenuates
  float dopplerFactor = 1;   // 0..10: 1 is the real-world shift

  // Finite vectors, the distance factor above 0 and finite, both other
  // factors numbers.
  bool IsValid() const;
  friend bool operator==(const SoundListenerParams&, const SoundListenerParams&) = default;
};

// The 3D part of a mono buffer created with kSoundCtrl3D; it lives as long as
// its buffer.
class Sound3DBuffer {
 public:
  Sound3DBuffer(sound_detail::BufferState* owner, sound_detail::MixerCore* core) : owner_(owner), core_(core) {}
  Sound3DBuffer(const Sound3DBuffer&) = delete;
  Sound3DBuffer& operator=(const Sound3DBuffer&) = delete;

  // The parameters in effect (deferred ones count once committed).
  SoundResult GetParams(Sound3DParams* out) const;
  SoundResult SetParams(const Sound3DParams& params, Sound3DApply apply);

 private:
  sound_detail::BufferState* owner_;
  sound_detail::MixerCore* core_;
};

// The device's listener, reached through a primary buffer created with
// kSoundCtrl3D; it lives as long as the device.
class SoundListener {
 public:
  explicit SoundListener(sound_detail::MixerCore* core) : core_(core) {}
  SoundListener(const SoundListener&) = delete;
  SoundListener& operator=(const SoundListener&) = delete;

  // The parameters in effect (deferred ones count once committed).
  SoundResult GetParams(SoundListenerParams* out) const;
  SoundResult SetParams(const SoundListenerParams& params, Sound3DApply apply);
  SoundResult SetPosition(float x, float y, float z, Sound3DApply apply);
  SoundResult SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                             Sound3DApply apply);
  // Applies every deferred setting of the listener and of the device's 3D
  // buffers.
  SoundResult CommitDeferred();

 private:
  sound_detail::MixerCore* core_;
};

}  // namespace plat
