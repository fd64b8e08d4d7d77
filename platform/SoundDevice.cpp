/*
 * Opens a sound device and hands out its buffers, reporting refusals as SoundResult values. A
 * device ties one MixerCore to one output opened on it; every buffer it creates gets a share of
 * that core, which is why buffers can outlast the device. The creating calls clear the caller's
 * pointer first, then ask for an injected fault, then check their arguments, and assign the
 * pointer last. Default options and the fault table are shared by the whole process, the options
 * under a mutex and the faults as separate atomics.
 */
#include "platform/SoundDevice.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Headless.h"
#include "platform/SoundMixer.h"

namespace plat {

using sound_detail::BufferState;
using sound_detail::MixerCore;

namespace {

// Held for the whole copy in or out, since the options contain a shared_ptr that must not be
// copied while another thread assigns it.
std::mutex g_optionsMutex;
SoundDeviceOptions g_options;

// CreateBuffer has to stay the last SoundFault: its value 5 makes six slots, and a step added
// after it would index past the array.
constexpr size_t kFaultSteps = static_cast<size_t>(SoundFault::CreateBuffer) + 1;
std::array<std::atomic<int>, kFaultSteps> g_faults{};

constexpr uint32_t kKnownFlags = kSoundCtrlVolume | kSoundCtrlPan | kSoundCtrlFrequency | kSoundCtrl3D |
                                 kSoundCtrlEffects | kSoundGlobalFocus | kSoundAccuratePosition |
                                 kSoundInSoftware;

// Headless mode wins over the environment. Only the exact driver name "dummy" then gives Null; an
// unset variable or any other name goes to SDL.
SoundOutputKind AutoOutput() {
  if (IsHeadless()) return SoundOutputKind::Null;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver && std::strcmp(driver, "dummy") == 0) return SoundOutputKind::Null;
  return SoundOutputKind::Sdl;
}

}  // namespace

namespace sound_detail {

// Relaxed order is enough, because a slot carries nothing but its own value.
SoundResult InjectedFault(SoundFault step) {
  return static_cast<SoundResult>(g_faults[static_cast<size_t>(step)].load(std::memory_order_relaxed));
}

}  // namespace sound_detail

void InjectSoundFault(SoundFault step, SoundResult result) {
  g_faults[static_cast<size_t>(step)].store(static_cast<int>(result), std::memory_order_relaxed);
}

void ClearSoundFaults() {
  for (auto& f : g_faults) f.store(static_cast<int>(SoundResult::Ok), std::memory_order_relaxed);
}

void SetDefaultSoundDeviceOptions(const SoundDeviceOptions& options) {
  std::lock_guard<std::mutex> lock(g_optionsMutex);
  g_options = options;
}

SoundDeviceOptions DefaultSoundDeviceOptions() {
  std::lock_guard<std::mutex> lock(g_optionsMutex);
  return g_options;
}

SoundResult InitComponents() { return SoundResult::Ok; }
void QuitComponents() {}

SoundResult SoundDevice::Create(std::unique_ptr<SoundDevice>* out) {
  return Create(DefaultSoundDeviceOptions(), out);
}

SoundResult SoundDevice::Create(const SoundDeviceOptions& options, std::unique_ptr<SoundDevice>* out) {
  if (!out) return SoundResult::InvalidParam;
  out->reset();
  if (SoundResult r = sound_detail::InjectedFault(SoundFault::CreateDevice); r != SoundResult::Ok) return r;
  std::unique_ptr<SoundDevice> device(new SoundDevice());
  device->core_ = std::make_shared<MixerCore>();
  SoundOutputKind kind = options.output == SoundOutputKind::Auto ? AutoOutput() : options.output;
  // The device keeps its own share of the capture, so the raw pointer from Capture() stays good as
  // long as the device does.
  if (kind == SoundOutputKind::Capture) {
    device->capture_ = options.capture ? options.capture : std::make_shared<SoundCapture>();
    device->output_ = sound_detail::OpenCaptureOutput(device->core_, device->capture_);
  } else {
    if (kind == SoundOutputKind::Sdl) device->output_ = sound_detail::OpenSdlOutput(device->core_, &device->silentReason_);
    // Serves both a Null request and an SDL output that failed to open, so a missing sound device
    // gives a silent mixer and not an error.
    if (!device->output_) device->output_ = sound_detail::OpenNullOutput(device->core_);
  }
  if (!device->output_) return SoundResult::NoDriver;
  *out = std::move(device);
  return SoundResult::Ok;
}

// Members die in reverse order, which would drop capture_ before output_. Closing the output first
// keeps the capture and the core held until it is gone.
SoundDevice::~SoundDevice() { output_.reset(); }

SoundResult SoundDevice::SetCooperativeLevel(WindowHandle window, SoundCooperation level) {
  if (SoundResult r = sound_detail::InjectedFault(SoundFault::SetCooperativeLevel); r != SoundResult::Ok) return r;
  if (level != SoundCooperation::Normal && level != SoundCooperation::Priority) return SoundResult::InvalidParam;
  // The three fields change under one lock, and only after the level was accepted, so a refused
  // call leaves the old binding whole.
  std::lock_guard<std::mutex> lock(core_->stateMutex);
  core_->window = window;
  core_->cooperation = level;
  core_->cooperationSet = true;
  return SoundResult::Ok;
}

SoundResult SoundDevice::CreatePrimaryBuffer(uint32_t flags, std::unique_ptr<SoundPrimaryBuffer>* out) {
  if (!out) return SoundResult::InvalidParam;
  out->reset();
  if (SoundResult r = sound_detail::InjectedFault(SoundFault::CreatePrimaryBuffer); r != SoundResult::Ok) return r;
  if (flags & ~kSoundCtrl3D) return SoundResult::InvalidParam;
  *out = std::make_unique<SoundPrimaryBuffer>(core_, flags);
  return SoundResult::Ok;
}

SoundResult SoundDevice::CreateBuffer(const SoundBufferDesc& desc, std::unique_ptr<SoundBuffer>* out) {
  if (!out) return SoundResult::InvalidParam;
  out->reset();
  if (SoundResult r = sound_detail::InjectedFault(SoundFault::CreateBuffer); r != SoundResult::Ok) return r;
  const PcmFormat& f = desc.format;
  // At least one whole frame is required. The size need not be a multiple of blockAlign: 10 bytes
  // at 4 a frame make 2 frames.
  if (!f.IsValid() || (desc.flags & ~kKnownFlags) || desc.bytes < f.blockAlign || desc.bytes > kMaxSoundBufferBytes)
    return SoundResult::InvalidParam;
  if ((desc.flags & kSoundCtrl3D) && (desc.flags & kSoundCtrlPan)) return SoundResult::InvalidParam;
  auto state = std::make_unique<BufferState>();
  state->flags = desc.flags;
  state->format = f;
  state->frames = desc.bytes / f.blockAlign;
  try {
    // Silence in 8-bit PCM is the middle of an unsigned range, 0x80; wider samples are signed and
    // rest at 0.
    state->data.assign(desc.bytes, f.bits == 8 ? 0x80 : 0x00);
  } catch (const std::bad_alloc&) {
    return SoundResult::OutOfMemory;
  }
  state->frequency = f.rate;
  state->UpdateStep();
  if (desc.flags & kSoundCtrl3D)
    state->buffer3D = std::make_unique<Sound3DBuffer>(state.get(), core_.get());
  *out = std::make_unique<SoundBuffer>(core_, std::move(state));
  return SoundResult::Ok;
}

SoundOutputKind SoundDevice::Output() const { return output_->Kind(); }

SoundCapture* SoundDevice::Capture() const { return capture_.get(); }

const std::string& SoundDevice::SilentReason() const { return silentReason_; }

}  // namespace plat
