// Internal to the sound layer: the state of a buffer, the mixer that sums the
// playing buffers, and the outputs that pull its mix.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/ResampleKernel.h"
#include "platform/Sound3D.h"
#include "platform/SoundEffectProcessor.h"
#include "platform/SoundEffects.h"
#include "platform/SoundOutput.h"
#include "platform/SoundPlacement.h"
#include "platform/SoundTypes.h"

namespace plat {

enum class SoundCooperation;
enum class SoundFault;

namespace sound_detail {

// Unity gain in the mixer's 16.16 fixed point.
constexpr int32_t kUnityGain = 1 << 16;
// One frame of position advance at the output rate, in 32.32 fixed point.
constexpr uint64_t kUnitStep = uint64_t(1) << 32;

// Frames per output frame of a rate, 32.32.
uint64_t StepOf(uint32_t frequency);
// The same for a rate changed by a Doppler factor (within the rates a buffer
// can have); exactly StepOf(frequency) for a factor of 1.
uint64_t PitchedStep(uint32_t frequency, double pitch);

// The result a test made a step fail with, or Ok.
SoundResult InjectedFault(SoundFault step);

// The gain of an attenuation in 1/100 dB: 10^(att / 2000) in 16.16; 0 at
// kVolumeSilent and below.
int32_t GainOf(int32_t attenuation);

struct BufferState {
  // Everything below is guarded by `mutex`, except what is fixed at creation.
  mutable std::mutex mutex;

  // Fixed at creation.
  uint32_t flags = 0;
  PcmFormat format;
  uint32_t frames = 0;  // whole frames in `data`

  std::vector<uint8_t> data;

  // Also read without the mutex by the mixer to skip idle buffers.
  std::atomic<bool> playing{false};
  bool looping = false;
  uint32_t pos = 0;   // frame the next output sample starts from
  uint32_t frac = 0;  // fraction of a frame beyond pos, in 2^-32
  uint32_t frequency = 0;
  uint64_t step = kUnitStep;  // frames per output frame, 32.32
  // The filter for `step`; null only when it could not be built.
  std::shared_ptr<const ResampleKernel> kernel;
  // The frames the filter read last just before `pos`, as they were then:
  // the filter reads them from here, so rewriting frames already played
  // (a ring being refilled) does not reach back into the sound.
  static constexpr uint32_t kHistoryFrames = 128;
  int16_t historyLeft[kHistoryFrames], historyRight[kHistoryFrames];
  uint32_t historyCount = 0;  // 0 when there is none
  uint32_t historyPos = 0;

  int32_t volume = 0;
  int32_t pan = 0;
  int32_t gainLeft = kUnityGain;
  int32_t gainRight = kUnityGain;

  bool lost = false;
  int failedRestores = 0;

  bool locked = false;
  uint32_t lockOffset = 0, lockBytes1 = 0, lockBytes2 = 0;
  std::vector<uint8_t> staging;

  // The effects in order, and what each does to the sound.
  std::vector<std::unique_ptr<SoundEffect>> effects;
  std::vector<std::unique_ptr<SoundEffectProcessor>> processors;

  std::unique_ptr<Sound3DBuffer> buffer3D;
  Sound3DParams params3D;
  Sound3DParams pending3D;
  bool has3DPending = false;
  // What the place in space does; none unless the buffer is Placed.
  SoundPlacement placement;

  // A mono buffer with a 3D part: its place in space is heard.
  bool Placed() const { return buffer3D && format.channels == 1; }
  void UpdateGains();
  // Takes the step and filter of `frequency` and the Doppler shift.
  void UpdateStep();
  // Takes the placement of `params3D` for `listener`.
  void Place(const SoundListenerParams& listener);
  // A move of the cursor: the effects forget the sound before it.
  void ResetEffects();
};

class MixerCore {
 public:
  static constexpr size_t kBlockFrames = 256;

  MixerCore();
  ~MixerCore();

  void Register(BufferState* b);
  void Unregister(BufferState* b);

  // Mixes the next `frames` frames of all playing buffers into `out`
  // (interleaved stereo) and advances them.
  void Mix(int16_t* out, size_t frames);

  // Output frames an output takes per pull; the write cursors lead by it.
  void SetLeadFrames(uint32_t frames) { leadFrames_.store(frames, std::memory_order_relaxed); }
  uint32_t LeadFrames() const { return leadFrames_.load(std::memory_order_relaxed); }

  // Applies the deferred 3D settings of the listener and every buffer
  // (with `commit`), and places the 3D buffers for the listener.
  void PlaceAll(bool commit);
  // Sets a buffer's 3D parameters at once and places it.
  void PlaceNow(BufferState& b, const Sound3DParams& params);

  // Device state, under `stateMutex`.
  mutable std::mutex stateMutex;
  SoundCooperation cooperation;
  bool cooperationSet = false;
  WindowHandle window = nullptr;
  SoundListenerParams listener;
  SoundListenerParams pendingListener;
  bool hasListenerPending = false;
  std::unique_ptr<SoundListener> listenerHandle;

 private:
  std::mutex listMutex_;
  std::vector<BufferState*> buffers_;
  std::atomic<uint32_t> leadFrames_{kBlockFrames};
};

// Mixes one buffer's next `frames` frames into `acc` (interleaved stereo,
// 32-bit sums); the buffer's mutex is held and the buffer is playing.
void MixBuffer(BufferState& b, int32_t* acc, uint32_t frames);

// An output that drives a mixer.
class Output {
 public:
  virtual ~Output() = default;
  virtual SoundOutputKind Kind() const = 0;
};

// Null when the SDL audio device does not open.
// Null when no output opens, with the reasons in *error.
std::unique_ptr<Output> OpenSdlOutput(std::shared_ptr<MixerCore> core, std::string* error);
std::unique_ptr<Output> OpenNullOutput(std::shared_ptr<MixerCore> core);
std::unique_ptr<Output> OpenCaptureOutput(std::shared_ptr<MixerCore> core, std::shared_ptr<SoundCapture> capture);

}  // namespace sound_detail
}  // namespace plat
