// Shared types of the sound layer: result codes, PCM formats, vectors.
#pragma once

#include <cstdint>

namespace plat {

// What a sound call reports. Only Ok is success.
enum class SoundResult {
  Ok,
  Failed,              // a general failure (also what the fault hooks default to)
  InvalidParam,        // an argument out of range, a null out pointer, a bad format
  InvalidCall,         // not allowed in the object's current state
  ControlUnavailable,  // the buffer was created without that control
  BufferLost,          // the buffer must be restored first
  PriorityNeeded,      // the device's cooperative level is too low for the call
  NotInitialized,      // no device (for callers that hold none)
  OutOfMemory,
  NoDriver,            // no sound device could be created
  NotFound,            // no such effect on the buffer
};

// A short fixed name for logs and messages ("ok", "invalid param", ...).
const char* SoundResultName(SoundResult r);

// Linear PCM: 8-bit unsigned or 16-bit signed little-endian samples, one or
// two interleaved channels. Block align and bytes per second are carried as a
// wave file states them; a format whose two derived fields do not match the
// others is refused.
struct PcmFormat {
  uint16_t channels = 0;
  uint32_t rate = 0;  // frames per second
  uint16_t bits = 0;
  uint16_t blockAlign = 0;       // bytes per frame: channels * bits / 8
  uint32_t bytesPerSecond = 0;   // blockAlign * rate

  // A consistent format from the three basic values.
  static PcmFormat Make(unsigned channels, unsigned rate, unsigned bits);
  // 1 or 2 channels, 8 or 16 bits, a rate in [kMinSoundRate, kMaxSoundRate],
  // and the derived fields consistent.
  bool IsValid() const;

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

constexpr uint32_t kMinSoundRate = 100;
constexpr uint32_t kMaxSoundRate = 200000;

// The mixer's output: 2 channels, 44100 Hz, 16-bit.
constexpr uint32_t kMixRate = 44100;
constexpr unsigned kMixChannels = 2;

struct SoundVector {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const SoundVector&, const SoundVector&) = default;
};

// Volumes are attenuations in 1/100 dB; pans attenuate one side.
constexpr int32_t kVolumeSilent = -10000;
constexpr int32_t kVolumeFull = 0;
constexpr int32_t kPanLeft = -10000;   // right side silent
constexpr int32_t kPanRight = 10000;   // left side silent

}  // namespace plat
