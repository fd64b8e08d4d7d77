// Sound buffers: PCM held by the mixer and played once or looping, with the
// controls the buffer was created with. Every call is thread-safe: a buffer
// may be fed from one thread while it is controlled from another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Sound3D.h"
#include "platform/SoundEffects.h"
#include "platform/SoundTypes.h"

namespace plat {

namespace sound_detail {
struct BufferState;
class MixerCore;
}  // namespace sound_detail

// Capabilities of a buffer (SoundBufferDesc::flags). A call for a control the
// buffer was created without answers ControlUnavailable.
enum : uint32_t {
  kSoundCtrlVolume = 1u << 0,
  kSoundCtrlPan = 1u << 1,
  kSoundCtrlFrequency = 1u << 2,
  kSoundCtrl3D = 1u << 3,       // not together with kSoundCtrlPan
  kSoundCtrlEffects = 1u << 4,
  // Accepted and without effect here: every buffer plays whatever window has
  // the focus, cursors are always exact, and all mixing is in software.
  kSoundGlobalFocus = 1u << 5,
  kSoundAccuratePosition = 1u << 6,
  kSoundInSoftware = 1u << 7,
};

// Play flags.
enum : uint32_t { kSoundPlayLooping = 1u << 0 };

// Lock flags.
enum : uint32_t { kSoundLockEntireBuffer = 1u << 0 };

// Status bits.
enum : uint32_t {
  kSoundStatusPlaying = 1u << 0,
  kSoundStatusLooping = 1u << 1,
  kSoundStatusLost = 1u << 2,
};

// Largest buffer: 256 MiB less one byte.
constexpr uint32_t kMaxSoundBufferBytes = 0x0FFFFFFF;

struct SoundBufferDesc {
  uint32_t flags = 0;
  uint32_t bytes = 0;  // at least one frame, at most kMaxSoundBufferBytes
  PcmFormat format;
};

class SoundBuffer {
 public:
  SoundBuffer(std::shared_ptr<sound_detail::MixerCore> core, std::unique_ptr<sound_detail::BufferState> state);
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  uint32_t Size() const;
  const PcmFormat& Format() const;
  uint32_t Flags() const;

  // Starts playing from the play cursor, once or with kSoundPlayLooping. A
  // one-shot buffer that has played to its end starts again from the
  // beginning; a stopped buffer played from its beginning starts its effects
  // afresh. Playing buffers take the new flags.
  SoundResult Play(uint32_t flags);
  // Stops; the play cursor stays where it is.
  SoundResult Stop();
  // kSoundStatus* bits.
  SoundResult GetStatus(uint32_t* status) const;

  // Cursors in bytes of the buffer, on whole frames. The play cursor is the
  // next frame the mixer reads; the write cursor, ahead of it while playing,
  // is the first byte that is safe to rewrite. A one-shot buffer that played
  // to its end reports its end (its whole frames' size) until it is moved,
  // stopped and rewound, or played again. Either pointer may be null.
  SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  // Moves the play cursor (rounded down to a whole frame), also while
  // playing: the next mix continues there. Offsets past the end are refused.
  SoundResult SetCurrentPosition(uint32_t offset);

  // Locks `bytes` from `offset` for writing (or the whole buffer with
  // kSoundLockEntireBuffer). A range that runs past the end wraps: the second
  // region is the start of the buffer, and `ptr2` and `bytes2` must be given
  // for it (with no wrap they receive null and 0). The regions hold the
  // current contents; what is written reaches the mixer only at Unlock, all
  // at once. One lock at a time: a second Lock before Unlock is refused.
  SoundResult Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2, uint32_t* bytes2,
                   uint32_t flags);
  // Publishes the first `bytes1` and `bytes2` bytes of the regions of the last
  // Lock (at most what it handed out).
  SoundResult Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2);

  // Attenuation in 1/100 dB, kVolumeSilent (exactly silent) to kVolumeFull.
  // GetVolume returns exactly the value last set.
  SoundResult SetVolume(int32_t volume);
  SoundResult GetVolume(int32_t* volume) const;
  // kPanLeft to kPanRight: a positive pan attenuates the left channel by
  // pan / 100 dB, a negative one the right. Mono sources feed both sides.
  SoundResult SetPan(int32_t pan);
  SoundResult GetPan(int32_t* pan) const;
  // Playback rate in Hz, kMinSoundRate to kMaxSoundRate; starts at the
  // format's rate. Needs kSoundCtrlFrequency, also to read it.
  SoundResult SetFrequency(uint32_t hz);
  SoundResult GetFrequency(uint32_t* hz) const;

  // Replaces the buffer's effects by `count` new ones with their defaults
  // (0 removes all); they process the sound in this order. Needs
  // kSoundCtrlEffects and a stopped, unlocked buffer (else InvalidCall). What
  // they hold of the sound so far (echoes, reverb) is dropped whenever the
  // play cursor is moved or the sound plays again from its beginning, and a
  // one-shot sound's effects end with it. An effect whose numbers are lost
  // starts again, passing that block of the sound as it came.
  SoundResult SetEffects(const SoundEffectKind* kinds, size_t count);
  // The index-th effect of that kind (0 for the first); NotFound when absent.
  // The pointer is valid until the effects are set again.
  SoundResult GetEffect(SoundEffectKind kind, size_t index, SoundEffect** out);

  // The buffer's 3D part: needs kSoundCtrl3D and a mono buffer (a stereo one
  // answers InvalidCall). Valid as long as the buffer.
  SoundResult Get3D(Sound3DBuffer** out);

  // A lost buffer answers BufferLost to Play and Lock until restored; Restore
  // on a buffer that is not lost does nothing.
  SoundResult Restore();

  // Tests: loses the buffer (it stops, status gains kSoundStatusLost); the
  // next `failedRestores` Restore calls answer BufferLost.
  void LoseForTests(int failedRestores = 0);

 private:
  std::shared_ptr<sound_detail::MixerCore> core_;
  std::unique_ptr<sound_detail::BufferState> state_;
};

// The device's primary buffer: its output format and, when created with
// kSoundCtrl3D, the listener.
class SoundPrimaryBuffer {
 public:
  SoundPrimaryBuffer(std::shared_ptr<sound_detail::MixerCore> core, uint32_t flags);
  ~SoundPrimaryBuffer();
  SoundPrimaryBuffer(const SoundPrimaryBuffer&) = delete;
  SoundPrimaryBuffer& operator=(const SoundPrimaryBuffer&) = delete;

  // The mixer's format is fixed at 2 channels, 44100 Hz, 16 bits: setting it
  // succeeds (at the priority cooperative level, else PriorityNeeded), other
  // valid formats are refused with InvalidParam.
  SoundResult SetFormat(const PcmFormat& format);
  SoundResult GetFormat(PcmFormat* out) const;
  // The listener; needs kSoundCtrl3D. Valid as long as the device.
  SoundResult GetListener(SoundListener** out);

 private:
  std::shared_ptr<sound_detail::MixerCore> core_;
  uint32_t flags_;
};

}  // namespace plat
