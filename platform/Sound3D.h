// Positional sound: the parameters of a buffer placed in space and of the
// listener. The layer stores them, applies deferred settings when the listener
// commits, and returns them; it does not position the sound (3D buffers mix
// like any other).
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

struct Sound3DParams {
  SoundVector position;
  SoundVector velocity;
  uint32_t insideConeAngle = 360;   // degrees
  uint32_t outsideConeAngle = 360;
  SoundVector coneOrientation{0, 0, 1};
  int32_t coneOutsideVolume = 0;    // 1/100 dB
  float minDistance = 1;
  float maxDistance = 1e9f;
  Sound3DMode mode = Sound3DMode::Normal;
  friend bool operator==(const Sound3DParams&, const Sound3DParams&) = default;
};

struct SoundListenerParams {
  SoundVector position;
  SoundVector velocity;
  SoundVector front{0, 0, 1};
  SoundVector top{0, 1, 0};
  float distanceFactor = 1;
  float rolloffFactor = 1;
  float dopplerFactor = 1;
  friend bool operator==(const SoundListenerParams&, const SoundListenerParams&) = default;
};

// The 3D part of a mono buffer created with kSoundCtrl3D; it lives as long as
// its buffer.
class Sound3DBuffer {
 public:
  explicit Sound3DBuffer(sound_detail::BufferState* owner) : owner_(owner) {}
  Sound3DBuffer(const Sound3DBuffer&) = delete;
  Sound3DBuffer& operator=(const Sound3DBuffer&) = delete;

  // The parameters in effect (deferred ones count once committed).
  SoundResult GetParams(Sound3DParams* out) const;
  SoundResult SetParams(const Sound3DParams& params, Sound3DApply apply);

 private:
  sound_detail::BufferState* owner_;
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
