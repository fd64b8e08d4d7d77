// The sound device: a software mixer of sound buffers feeding one output.
#pragma once

#include <memory>
#include <string>

#include "platform/MessageQueue.h"
#include "platform/SoundBuffer.h"
#include "platform/SoundOutput.h"
#include "platform/SoundTypes.h"

namespace plat {

namespace sound_detail {
class MixerCore;
class Output;
}  // namespace sound_detail

enum class SoundCooperation { Normal, Priority };

struct SoundDeviceOptions {
  SoundOutputKind output = SoundOutputKind::Auto;
  // For SoundOutputKind::Capture: the capture to attach; a new one when null.
  std::shared_ptr<SoundCapture> capture;
};

// Options for devices created without explicit ones (tests pick a capture
// here before the code under test creates its device).
void SetDefaultSoundDeviceOptions(const SoundDeviceOptions& options);
SoundDeviceOptions DefaultSoundDeviceOptions();

class SoundDevice {
 public:
  // Creates a device with the default options, or with the given ones.
  static SoundResult Create(std::unique_ptr<SoundDevice>* out);
  static SoundResult Create(const SoundDeviceOptions& options, std::unique_ptr<SoundDevice>* out);
  // Closes the output. Buffers may outlive the device; they then play nowhere.
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Binds the device to the game window. Setting the primary format needs
  // the priority level.
  SoundResult SetCooperativeLevel(WindowHandle window, SoundCooperation level);

  // flags: 0 or kSoundCtrl3D (for the listener).
  SoundResult CreatePrimaryBuffer(uint32_t flags, std::unique_ptr<SoundPrimaryBuffer>* out);
  // A secondary buffer filled with silence. Refuses (InvalidParam) an invalid
  // format, a size below one frame or above kMaxSoundBufferBytes, unknown
  // flags, and kSoundCtrl3D with kSoundCtrlPan.
  SoundResult CreateBuffer(const SoundBufferDesc& desc, std::unique_ptr<SoundBuffer>* out);

  // The output in use (never Auto), and its capture when that is Capture.
  SoundOutputKind Output() const;
  SoundCapture* Capture() const;
  // Why the device mixes into nothing where a sound output was to open (no
  // sound device): the outputs tried and their errors; empty otherwise.
  const std::string& SilentReason() const;

 private:
  SoundDevice() = default;
  std::string silentReason_;
  std::shared_ptr<sound_detail::MixerCore> core_;
  std::unique_ptr<sound_detail::Output> output_;
  std::shared_ptr<SoundCapture> capture_;
};

// Tests: make a step fail with `result` until cleared (Ok clears one step).
enum class SoundFault {
  CreateDevice,
  SetCooperativeLevel,
  CreatePrimaryBuffer,
  SetPrimaryFormat,
  GetListener,
  CreateBuffer,
};
void InjectSoundFault(SoundFault step, SoundResult result = SoundResult::Failed);
void ClearSoundFaults();

// Component start and stop around the sound and movie objects of a thread.
// Nothing needs starting here; both always succeed.
SoundResult InitComponents();
void QuitComponents();

}  // namespace plat
