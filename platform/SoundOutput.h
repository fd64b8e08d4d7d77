// Where a sound device's mix goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

namespace sound_detail {
class MixerCore;
}

enum class SoundOutputKind {
  // Null when headless or when SDL_AUDIODRIVER is "dummy", else SDL with a
  // fall-back to Null when no audio device opens.
  Auto,
  // The SDL audio device at 2 channels, 44100 Hz, 16 bits, on PipeWire,
  // PulseAudio or ALSA (the first that opens), or on the driver
  // SDL_AUDIODRIVER names; Null when none opens.
  Sdl,
  // Mixes in real time on a thread of its own and discards the result.
  Null,
  // Mixes only when a test pulls (SoundCapture).
  Capture,
};

const char* SoundOutputName(SoundOutputKind kind);

// A pull-driven output for tests: nothing plays and no cursor moves until
// Pull mixes the next frames. It serves one device at a time (the one created
// last with it).
class SoundCapture {
 public:
  SoundCapture() = default;
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  // Mixes the next `frames` frames into `out` (interleaved left, right);
  // silence when no device is attached.
  void Pull(int16_t* out, size_t frames);
  std::vector<int16_t> Pull(size_t frames);
  uint64_t FramesPulled() const;
  bool IsAttached() const;

  // Used by the device.
  void Attach(std::shared_ptr<sound_detail::MixerCore> core);
  void Detach(const sound_detail::MixerCore* core);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<sound_detail::MixerCore> core_;
  uint64_t pulled_ = 0;
};

}  // namespace plat
