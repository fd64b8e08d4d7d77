/*
 * Validates the callers' requests and applies them to the state that the mixer plays from. A
 * typical call checks capability flags and arguments, takes the buffer's mutex, changes plain
 * fields such as volume or position, and refreshes the derived gains or step before letting go.
 * Listener settings go through the core's own mutex instead, and then have the core place the
 * sounds again. Deferred 3D settings wait in pending copies until CommitDeferred. Sample data
 * takes a detour: Lock hands out a staging copy, and Unlock writes it back under the mutex.
 */
#include "platform/SoundBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/SoundDevice.h"
#include "platform/SoundMixer.h"

namespace plat {

using sound_detail::BufferState;
using sound_detail::MixerCore;

// The strings are literals, so the caller may keep the pointer and must not free it. A value
// outside the enumerators falls through to "unknown".
const char* SoundResultName(SoundResult r) {
  switch (r) {
    case SoundResult::Ok: return "ok";
    case SoundResult::Failed: return "failed";
    case SoundResult::InvalidParam: return "invalid param";
    case SoundResult::InvalidCall: return "invalid call";
    case SoundResult::ControlUnavailable: return "control unavailable";
    case SoundResult::BufferLost: return "buffer lost";
    case SoundResult::PriorityNeeded: return "priority level needed";
    case SoundResult::NotInitialized: return "not initialized";
    case SoundResult::OutOfMemory: return "out of memory";
    case SoundResult::NoDriver: return "no driver";
    case SoundResult::NotFound: return "not found";
  }
  return "unknown";
}

// Derives the two dependent fields: 2 channels of 16 bits give a blockAlign of 4, and at 44100 Hz
// 176400 bytes per second. Nothing is checked here; IsValid does that.
PcmFormat PcmFormat::Make(unsigned channels, unsigned rate, unsigned bits) {
  PcmFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = rate;
  f.bits = static_cast<uint16_t>(bits);
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.bytesPerSecond = f.blockAlign * rate;
  return f;
}

// The derived fields are computed again and compared, so a format filled in by hand with a
// blockAlign that disagrees with its channels and bits is refused.
bool PcmFormat::IsValid() const {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= kMinSoundRate &&
         rate <= kMaxSoundRate && blockAlign == channels * bits / 8 && bytesPerSecond == blockAlign * rate;
}

// 3D.

namespace {

bool Finite(const SoundVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// NaN already fails the first comparison; isfinite is there to reject infinity.
bool PositiveFinite(float d) { return d > 0 && std::isfinite(d); }

}  // namespace

// Cone angles and the outside volume are not tested, so values out of range do not make the
// parameters invalid.
bool Sound3DParams::IsValid() const {
  return Finite(position) && Finite(velocity) && Finite(coneOrientation) && PositiveFinite(minDistance) &&
         PositiveFinite(maxDistance);
}

// The rolloff and Doppler factors need only be numbers: even an infinite one passes, as it has a
// nearest end of the range to be taken at.
bool SoundListenerParams::IsValid() const {
  return Finite(position) && Finite(velocity) && Finite(front) && Finite(top) && PositiveFinite(distanceFactor) &&
         !std::isnan(rolloffFactor) && !std::isnan(dopplerFactor);
}

// The copy is made under the mutex, so it cannot mix fields of two settings. A deferred setting
// still waiting in pending3D does not show here.
SoundResult Sound3DBuffer::GetParams(Sound3DParams* out) const {
  if (!out) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(owner_->mutex);
  *out = owner_->params3D;
  return SoundResult::Ok;
}

SoundResult Sound3DBuffer::SetParams(const Sound3DParams& params, Sound3DApply apply) {
  if (!params.IsValid()) return SoundResult::InvalidParam;
  if (apply == Sound3DApply::Immediate) {
    core_->PlaceNow(*owner_, params);
    return SoundResult::Ok;
  }
  // Nothing is placed yet. A second deferred call before the commit replaces the first one whole,
  // as there is a single pending slot.
  std::lock_guard<std::mutex> lock(owner_->mutex);
  owner_->pending3D = params;
  owner_->has3DPending = true;
  return SoundResult::Ok;
}

SoundResult SoundListener::GetParams(SoundListenerParams* out) const {
  if (!out) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(core_->stateMutex);
  *out = core_->listener;
  return SoundResult::Ok;
}

namespace {

// Changes the listener at once or in its pending copy, unless that makes it
// invalid. An immediate change also reaches a pending copy, so a later
// commit does not undo it.
template <class Change>
SoundResult ChangeListener(MixerCore* core, Sound3DApply apply, Change change) {
  {
    // The listener and its pending copy belong to the core's stateMutex, not to a buffer's mutex.
    std::lock_guard<std::mutex> lock(core->stateMutex);
    // Both copies are valid, so the change alone decides.
    SoundListenerParams changed = core->listener;
    // The change is tried on a local copy first, so a refused one leaves both the listener and the
    // pending copy as they were.
    change(changed);
    if (!changed.IsValid()) return SoundResult::InvalidParam;
    if (apply == Sound3DApply::Deferred) {
      // The first deferred change starts from the listener in effect and later ones add to the
      // same copy: a deferred SetPosition followed by a deferred SetOrientation commits both.
      if (!core->hasListenerPending) core->pendingListener = core->listener;
      core->hasListenerPending = true;
      change(core->pendingListener);
      return SoundResult::Ok;
    }
    change(core->listener);
    if (core->hasListenerPending) change(core->pendingListener);
  }
  // The block above has ended, so stateMutex is no longer held when the core places the sounds.
  // CommitDeferred makes the same call with true.
  core->PlaceAll(false);
  return SoundResult::Ok;
}

}  // namespace

// Every field is replaced, so this also overrides a position or orientation deferred earlier.
SoundResult SoundListener::SetParams(const SoundListenerParams& params, Sound3DApply apply) {
  return ChangeListener(core_, apply, [&](SoundListenerParams& p) { p = params; });
}

SoundResult SoundListener::SetPosition(float x, float y, float z, Sound3DApply apply) {
  return ChangeListener(core_, apply, [&](SoundListenerParams& p) { p.position = {x, y, z}; });
}

SoundResult SoundListener::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                          float topZ, Sound3DApply apply) {
  // Both vectors change in one step, so no reader holding the mutex sees a new front with an old
  // top. They are stored as given, without being normalised.
  return ChangeListener(core_, apply, [&](SoundListenerParams& p) {
    p.front = {frontX, frontY, frontZ};
    p.top = {topX, topY, topZ};
  });
}

SoundResult SoundListener::CommitDeferred() {
  core_->PlaceAll(true);
  return SoundResult::Ok;
}

// Secondary buffers.

SoundBuffer::SoundBuffer(std::shared_ptr<MixerCore> core, std::unique_ptr<BufferState> state)
    : core_(std::move(core)), state_(std::move(state)) {
  // The core gets a plain pointer while ownership stays here, which is why the destructor must
  // unregister.
  core_->Register(state_.get());
}

// The destructor's body runs before the members go, so the core gives up the pointer while the
// state still exists.
SoundBuffer::~SoundBuffer() { core_->Unregister(state_.get()); }

// These three read without the mutex: the methods here do not resize the data or change the format
// or flags after construction.
uint32_t SoundBuffer::Size() const { return static_cast<uint32_t>(state_->data.size()); }
const PcmFormat& SoundBuffer::Format() const { return state_->format; }
uint32_t SoundBuffer::Flags() const { return state_->flags; }

SoundResult SoundBuffer::Play(uint32_t flags) {
  if (flags & ~kSoundPlayLooping) return SoundResult::InvalidParam;
  BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  if (b.lost) return SoundResult::BufferLost;
  // A buffer that is already playing keeps its cursor and just takes the new looping setting.
  b.looping = (flags & kSoundPlayLooping) != 0;
  const bool ended = b.pos >= b.frames;
  if (ended) {
    // The fraction and the history count go with the cursor, so the restart carries nothing over
    // from the end of the sound.
    b.pos = 0;
    b.frac = 0;
    b.historyCount = 0;
  }
  // A stopped sound played from its start starts its effects afresh.
  if (ended || (b.pos == 0 && b.frac == 0 && !b.playing.load(std::memory_order_relaxed))) b.ResetEffects();
  b.playing.store(true, std::memory_order_relaxed);
  return SoundResult::Ok;
}

// Position, history and effects are left alone, so a later Play in mid-sound resumes with its
// echoes intact.
SoundResult SoundBuffer::Stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->playing.store(false, std::memory_order_relaxed);
  return SoundResult::Ok;
}

SoundResult SoundBuffer::GetStatus(uint32_t* status) const {
  if (!status) return SoundResult::InvalidParam;
  const BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  uint32_t s = 0;
  if (b.playing.load(std::memory_order_relaxed)) {
    s |= kSoundStatusPlaying;
    // The looping field keeps its value after a stop, so it is reported only together with
    // playing.
    if (b.looping) s |= kSoundStatusLooping;
  }
  if (b.lost) s |= kSoundStatusLost;
  *status = s;
  return SoundResult::Ok;
}

SoundResult SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  const BufferState& b = *state_;
  uint32_t lead = core_->LeadFrames();
  std::lock_guard<std::mutex> lock(b.mutex);
  uint32_t align = b.format.blockAlign;
  if (play) *play = b.pos * align;
  if (write) {
    uint32_t w = b.pos;
    // A stopped buffer reports the same place for both cursors. For a playing one the lead is
    // scaled by the step, a 32.32 fixed-point count of buffer frames per mixed frame, and rounded
    // up: 441 mixed frames at half a frame each give 221.
    if (b.playing.load(std::memory_order_relaxed)) {
      // The frames the mixer may take in its next pull, at this buffer's rate.
      uint64_t ahead = (uint64_t(lead) * b.step + (sound_detail::kUnitStep - 1)) >> 32;
      // And the frames the filter reads past the last of them.
      const bool filtered = b.kernel && (b.step != sound_detail::kUnitStep || b.frac != 0);
      // The cap of frames - 1 keeps the write cursor from lapping round onto the play cursor. The
      // sum then wraps: in a buffer of 1000 frames, position 900 with 222 ahead gives frame 122.
      ahead = std::min<uint64_t>(ahead + (filtered ? b.kernel->Taps() / 2 : 1), b.frames - 1);
      w = static_cast<uint32_t>((uint64_t(b.pos) + ahead) % b.frames);
    }
    *write = w * align;
  }
  return SoundResult::Ok;
}

SoundResult SoundBuffer::SetCurrentPosition(uint32_t offset) {
  BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  // An offset equal to the size is accepted and puts the cursor at the end, from where the next
  // Play starts over.
  if (offset > b.data.size()) return SoundResult::InvalidParam;
  // Division drops a partial frame: offset 10 with 4-byte frames is frame 2.
  b.pos = std::min(offset / b.format.blockAlign, b.frames);
  b.frac = 0;
  b.historyCount = 0;
  b.ResetEffects();
  return SoundResult::Ok;
}

SoundResult SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                              uint32_t* bytes2, uint32_t flags) {
  if (!ptr1 || !bytes1 || (flags & ~kSoundLockEntireBuffer)) return SoundResult::InvalidParam;
  BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  const uint32_t size = static_cast<uint32_t>(b.data.size());
  if (flags & kSoundLockEntireBuffer) {
    // With this flag the caller's offset and bytes are ignored, whatever they hold.
    offset = 0;
    bytes = size;
  }
  if (bytes == 0 || bytes > size || offset >= size) return SoundResult::InvalidParam;
  // The first region stops at the end of the buffer and the rest wraps: 300 bytes from offset 900
  // of 1000 give n1 = 100 and n2 = 200.
  uint32_t n1 = std::min(bytes, size - offset);
  uint32_t n2 = bytes - n1;
  if (n2 > 0 && (!ptr2 || !bytes2)) return SoundResult::InvalidParam;
  if (b.lost) return SoundResult::BufferLost;
  if (b.locked) return SoundResult::InvalidCall;
  // Both regions lie back to back in staging, the second at n1. Refusing a second Lock also keeps
  // this resize from moving memory the caller still holds.
  b.staging.resize(bytes);
  std::memcpy(b.staging.data(), b.data.data() + offset, n1);
  if (n2) std::memcpy(b.staging.data() + n1, b.data.data(), n2);
  b.locked = true;
  b.lockOffset = offset;
  b.lockBytes1 = n1;
  b.lockBytes2 = n2;
  *ptr1 = b.staging.data();
  *bytes1 = n1;
  if (ptr2) *ptr2 = n2 ? b.staging.data() + n1 : nullptr;
  if (bytes2) *bytes2 = n2;
  return SoundResult::Ok;
}

SoundResult SoundBuffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) {
  BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.locked) return SoundResult::InvalidCall;
  uint8_t* base = b.staging.data();
  // Fewer bytes than were locked may be published; the rest of the range keeps its old sound. A
  // refused call leaves the lock in place, so Unlock can be tried again.
  if (ptr1 != base || bytes1 > b.lockBytes1) return SoundResult::InvalidParam;
  // With bytes2 at 0 the second pointer is not looked at and may be null.
  if (bytes2 > 0 && (b.lockBytes2 == 0 || ptr2 != base + b.lockBytes1 || bytes2 > b.lockBytes2))
    return SoundResult::InvalidParam;
  std::memcpy(b.data.data() + b.lockOffset, base, bytes1);
  // The second region exists only through wrapping, so it goes to the start of the data.
  if (bytes2) std::memcpy(b.data.data(), base + b.lockBytes1, bytes2);
  // From here the handed-out pointers must not be used: the next Lock reuses staging, and a
  // capacity above 256 KiB is freed at once.
  b.locked = false;
  // Keep the staging memory for chunk-sized locks, not for whole big sounds.
  if (b.staging.capacity() > (1u << 18)) std::vector<uint8_t>().swap(b.staging);
  return SoundResult::Ok;
}

SoundResult SoundBuffer::SetVolume(int32_t volume) {
  BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlVolume)) return SoundResult::ControlUnavailable;
  // A value out of range is refused rather than clamped, and the old volume stays.
  if (volume < kVolumeSilent || volume > kVolumeFull) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(b.mutex);
  b.volume = volume;
  // The gains are refreshed under the same lock, so whoever holds the mutex finds volume and gains
  // in step.
  b.UpdateGains();
  return SoundResult::Ok;
}

SoundResult SoundBuffer::GetVolume(int32_t* volume) const {
  const BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlVolume)) return SoundResult::ControlUnavailable;
  if (!volume) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(b.mutex);
  *volume = b.volume;
  return SoundResult::Ok;
}

SoundResult SoundBuffer::SetPan(int32_t pan) {
  BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlPan)) return SoundResult::ControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(b.mutex);
  b.pan = pan;
  // Pan shares UpdateGains with the volume, so either setter must call it after storing its value.
  b.UpdateGains();
  return SoundResult::Ok;
}

SoundResult SoundBuffer::GetPan(int32_t* pan) const {
  const BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlPan)) return SoundResult::ControlUnavailable;
  if (!pan) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(b.mutex);
  *pan = b.pan;
  return SoundResult::Ok;
}

SoundResult SoundBuffer::SetFrequency(uint32_t hz) {
  BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlFrequency)) return SoundResult::ControlUnavailable;
  if (hz < kMinSoundRate || hz > kMaxSoundRate) return SoundResult::InvalidParam;
  // The pitch is read under a short lock of its own, so the mutex is free while the filter is
  // built.
  double pitch;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    pitch = b.placement.pitch;
  }
  // A filter not in use yet is built before the mixer waits for the buffer.
  auto kernel = sound_detail::ResampleKernel::ForStep(sound_detail::PitchedStep(hz, pitch));
  std::lock_guard<std::mutex> lock(b.mutex);
  b.frequency = hz;
  // UpdateStep works on the buffer's state at this moment, and the local kernel stays in scope
  // until after it.
  b.UpdateStep();
  return SoundResult::Ok;
}

SoundResult SoundBuffer::GetFrequency(uint32_t* hz) const {
  const BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlFrequency)) return SoundResult::ControlUnavailable;
  if (!hz) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(b.mutex);
  *hz = b.frequency;
  return SoundResult::Ok;
}

SoundResult SoundBuffer::SetEffects(const SoundEffectKind* kinds, size_t count) {
  BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlEffects)) return SoundResult::ControlUnavailable;
  if (count > 0 && !kinds) return SoundResult::InvalidParam;
  // The whole list is checked before anything is made, so one bad kind refuses the call. A count
  // of 0 passes with null kinds and leaves both lists empty.
  for (size_t i = 0; i < count; ++i)
    if (kinds[i] < SoundEffectKind::Echo || kinds[i] > SoundEffectKind::Reverb) return SoundResult::InvalidParam;
  // Made before the buffer is locked; the old ones go after it is unlocked.
  std::vector<std::unique_ptr<SoundEffect>> effects;
  std::vector<std::unique_ptr<sound_detail::SoundEffectProcessor>> processors;
  for (size_t i = 0; i < count; ++i) {
    effects.push_back(std::make_unique<SoundEffect>(kinds[i]));
    processors.push_back(sound_detail::SoundEffectProcessor::Make(kinds[i], b.format.channels));
    if (!processors.back()) return SoundResult::OutOfMemory;
  }
  std::lock_guard<std::mutex> lock(b.mutex);
  // Tested under the lock and after the building, since another thread may have started the buffer
  // meanwhile. A refusal keeps the old effects.
  if (b.playing.load(std::memory_order_relaxed) || b.locked) return SoundResult::InvalidCall;
  // The swap moves the old lists into locals declared before the lock guard; locals are destroyed
  // in reverse order, so the mutex is released first. Entry i of both lists belongs to the same
  // effect, so they must be swapped together.
  b.effects.swap(effects);
  b.processors.swap(processors);
  return SoundResult::Ok;
}

SoundResult SoundBuffer::GetEffect(SoundEffectKind kind, size_t index, SoundEffect** out) {
  if (!out) return SoundResult::InvalidParam;
  *out = nullptr;
  BufferState& b = *state_;
  if (!(b.flags & kSoundCtrlEffects)) return SoundResult::ControlUnavailable;
  std::lock_guard<std::mutex> lock(b.mutex);
  for (auto& e : b.effects) {
    if (e->kind() != kind) continue;
    // The index counts matches only: in Echo, Reverb, Echo, asking for Echo 1 gives the third
    // entry. The return at 0 comes before the unsigned index could wrap and be used again.
    if (index-- == 0) {
      *out = e.get();
      return SoundResult::Ok;
    }
  }
  return SoundResult::NotFound;
}

SoundResult SoundBuffer::Get3D(Sound3DBuffer** out) {
  if (!out) return SoundResult::InvalidParam;
  *out = nullptr;
  BufferState& b = *state_;
  // The flag is tested first, so a stereo buffer without it answers ControlUnavailable, not
  // InvalidCall.
  if (!(b.flags & kSoundCtrl3D)) return SoundResult::ControlUnavailable;
  if (b.format.channels != 1) return SoundResult::InvalidCall;
  *out = b.buffer3D.get();
  return SoundResult::Ok;
}

SoundResult SoundBuffer::Restore() {
  BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.lost) return SoundResult::Ok;
  // After LoseForTests(2) two calls answer BufferLost and the third restores. The buffer then
  // stays stopped until Play.
  if (b.failedRestores > 0) {
    --b.failedRestores;
    return SoundResult::BufferLost;
  }
  b.lost = false;
  return SoundResult::Ok;
}

// The cursor and the sample data are kept; only the playing flag and the loss fields change.
void SoundBuffer::LoseForTests(int failedRestores) {
  BufferState& b = *state_;
  std::lock_guard<std::mutex> lock(b.mutex);
  b.lost = true;
  b.failedRestores = failedRestores;
  b.playing.store(false, std::memory_order_relaxed);
}

// Primary buffer.

SoundPrimaryBuffer::SoundPrimaryBuffer(std::shared_ptr<MixerCore> core, uint32_t flags)
    : core_(std::move(core)), flags_(flags) {}

SoundPrimaryBuffer::~SoundPrimaryBuffer() = default;

SoundResult SoundPrimaryBuffer::SetFormat(const PcmFormat& format) {
  if (SoundResult r = sound_detail::InjectedFault(SoundFault::SetPrimaryFormat); r != SoundResult::Ok) return r;
  {
    std::lock_guard<std::mutex> lock(core_->stateMutex);
    // A level that was never set counts as too low, whatever the cooperation field holds.
    if (!core_->cooperationSet || core_->cooperation != SoundCooperation::Priority)
      return SoundResult::PriorityNeeded;
  }
  // Success stores nothing: the call just confirms the mixer's fixed format.
  if (format != PcmFormat::Make(kMixChannels, kMixRate, 16)) return SoundResult::InvalidParam;
  return SoundResult::Ok;
}

SoundResult SoundPrimaryBuffer::GetFormat(PcmFormat* out) const {
  if (!out) return SoundResult::InvalidParam;
  *out = PcmFormat::Make(kMixChannels, kMixRate, 16);
  return SoundResult::Ok;
}

SoundResult SoundPrimaryBuffer::GetListener(SoundListener** out) {
  if (!out) return SoundResult::InvalidParam;
  *out = nullptr;
  if (SoundResult r = sound_detail::InjectedFault(SoundFault::GetListener); r != SoundResult::Ok) return r;
  // The out pointer is already null here, so a caller refused for the flag or by an injected fault
  // gets no stale listener. The handle stays owned by the core.
  if (!(flags_ & kSoundCtrl3D)) return SoundResult::ControlUnavailable;
  *out = core_->listenerHandle.get();
  return SoundResult::Ok;
}

}  // namespace plat
