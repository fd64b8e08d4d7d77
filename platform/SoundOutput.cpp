/*
 * Connects a mixer to whatever asks it for frames: an SDL device's callback, a thread paced by the
 * clock, or a test's call to Pull. Each output shares ownership of the mixer and tells it how many
 * frames it takes per pull, before the first pull can come through it. Destroying an output ends
 * its pulls: the device is closed, the thread joined, or the capture detached.
 */
#include "platform/SoundOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/SoundMixer.h"

namespace plat {

using sound_detail::MixerCore;

const char* SoundOutputName(SoundOutputKind kind) {
  switch (kind) {
    case SoundOutputKind::Auto: return "auto";
    case SoundOutputKind::Sdl: return "sdl";
    case SoundOutputKind::Null: return "null";
    case SoundOutputKind::Capture: return "capture";
  }
  // Reached only by a value outside the enumeration; leaving `default` out of the switch lets
  // compilers warn about a new kind without a name.
  return "unknown";
}

// The mixer is copied under the lock and run outside it, so Attach, Detach and the queries need
// not wait for a mix. The copy keeps the mixer alive even if its device detaches meanwhile. Frames
// are counted also when only silence is delivered.
void SoundCapture::Pull(int16_t* out, size_t frames) {
  std::shared_ptr<MixerCore> core;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    core = core_;
    pulled_ += frames;
  }
  if (core)
    core->Mix(out, frames);
  else
    std::fill(out, out + frames * 2, int16_t(0));
}

std::vector<int16_t> SoundCapture::Pull(size_t frames) {
  std::vector<int16_t> out(frames * 2);
  Pull(out.data(), frames);
  return out;
}

uint64_t SoundCapture::FramesPulled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pulled_;
}

bool SoundCapture::IsAttached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return core_ != nullptr;
}

void SoundCapture::Attach(std::shared_ptr<MixerCore> core) {
  std::lock_guard<std::mutex> lock(mutex_);
  core_ = std::move(core);
}

// Clears the link only if it is still this mixer's. When a second device has attached to the same
// capture, the end of the first must not cut the second off.
void SoundCapture::Detach(const MixerCore* core) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (core_.get() == core) core_.reset();
}

namespace sound_detail {

namespace {

// SDL's outputs in the order they are tried, of those SDL has: PipeWire,
// PulseAudio, ALSA; SDL_AUDIODRIVER names one to use alone.
std::vector<std::string> AudioDrivers() {
  // An empty variable counts as unset.
  if (const char* asked = std::getenv("SDL_AUDIODRIVER"); asked && *asked) return {asked};
  std::vector<std::string> drivers;
  for (const char* wanted : {"pipewire", "pulseaudio", "alsa"})
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
      if (std::strcmp(SDL_GetAudioDriver(i), wanted) == 0) drivers.push_back(wanted);
  return drivers;
}

// ALSA writes every failed lookup to standard error; a machine without a
// sound card gets a page of them. Its error handler is set to one that says
// nothing (through the library SDL loads itself).
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Runs once per process. Without the library or the symbol nothing is changed, and opening goes on
// as usual.
void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] {
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    // The library stays loaded, with its handler.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler")))
      set(IgnoreAlsaError);
  });
}

class SdlOutput : public Output {
 public:
  explicit SdlOutput(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {}

  // Tries each output in turn; false with their reasons in *error.
  bool Open(std::string* error) {
    QuietAlsa();
    std::string reasons;
    for (const std::string& driver : AudioDrivers()) {
      // Override priority is needed for the hint to win over SDL_AUDIODRIVER in the environment.
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
      if (OpenOn()) return true;
      // Joins the failures as "pipewire: reason; alsa: reason". SDL_GetError must still hold the
      // reason here, which OpenOn sees to.
      reasons += (reasons.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    if (error) *error = reasons.empty() ? "SDL has no sound output" : reasons;
    return false;
  }

  ~SdlOutput() override {
    // A nonzero device means OpenOn succeeded, the one case in which the audio subsystem is still
    // held. Closing the device first ensures that no callback uses this object afterwards.
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  SoundOutputKind Kind() const override { return SoundOutputKind::Sdl; }

 private:
  // The default device of the driver SDL's hint names.
  bool OpenOn() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert for the hardware, so Callback can count on 16-bit
    // stereo at kMixRate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      // Copied because shutting the subsystem down may replace SDL's error text, which Open reads
      // after the return. Shutting down also lets the next driver be initialised afresh.
      const std::string reason = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      SDL_SetError("%s", reason.c_str());
      return false;
    }
    // A device opens paused, so the lead is set before the first callback. It comes from the
    // buffer size SDL granted, which may differ from the 1024 asked for.
    core_->SetLeadFrames(have.samples);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    // `len` is in bytes and a stereo frame takes 4: 4096 bytes are 1024 frames.
    self->core_->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / (2 * kMixChannels));
  }

  std::shared_ptr<MixerCore> core_;
  SDL_AudioDeviceID device_ = 0;
};

// Mixes what real time asks for, every few milliseconds, into nothing.
class NullOutput : public Output {
 public:
  // The thread starts in the body, once all members are built, because Run uses the mutex, the
  // condition and the flag at once.
  explicit NullOutput(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {
    core_->SetLeadFrames(kPeriodFrames);
    thread_ = std::thread([this] { Run(); });
  }

  // The flag is set under the mutex so that the thread cannot miss it between its test and its
  // wait. The join must come before the members go.
  ~NullOutput() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  SoundOutputKind Kind() const override { return SoundOutputKind::Null; }

 private:
  static constexpr uint32_t kPeriodFrames = 441;  // 10 ms

  void Run() {
    using Clock = std::chrono::steady_clock;
    // Room for 2048 stereo frames; longer demands are mixed in pieces.
    std::vector<int16_t> scratch(MixerCore::kBlockFrames * 2 * 8);
    const size_t scratchFrames = scratch.size() / 2;
    const auto start = Clock::now();
    uint64_t done = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; });
      if (stop_) break;
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      // Frames due since the start, not since the last wake, so rounding and late wakes do not add
      // up: 10,000 µs give 441 frames, 25,000 µs give 1102.
      uint64_t due = static_cast<uint64_t>(us) * kMixRate / 1000000;
      // After a long stall, drop what was missed rather than racing through it.
      if (due > done + kMixRate / 2) done = due - kPeriodFrames;
      // Mixing happens without the lock, so the destructor can set the flag meanwhile; it is seen
      // once the frames due are done.
      lock.unlock();
      while (done < due) {
        // A demand of 5000 frames goes as 2048, 2048 and 904.
        size_t n = static_cast<size_t>(std::min<uint64_t>(due - done, scratchFrames));
        core_->Mix(scratch.data(), n);
        done += n;
      }
      lock.lock();
    }
  }

  std::shared_ptr<MixerCore> core_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

class CaptureOutput : public Output {
 public:
  // `core` has been moved from by the time the body runs, hence the use of core_.
  CaptureOutput(std::shared_ptr<MixerCore> core, std::shared_ptr<SoundCapture> capture)
      : core_(std::move(core)), capture_(std::move(capture)) {
    core_->SetLeadFrames(MixerCore::kBlockFrames);
    capture_->Attach(core_);
  }
  ~CaptureOutput() override { capture_->Detach(core_.get()); }
  SoundOutputKind Kind() const override { return SoundOutputKind::Capture; }

 private:
  std::shared_ptr<MixerCore> core_;
  std::shared_ptr<SoundCapture> capture_;
};

}  // namespace

std::unique_ptr<Output> OpenSdlOutput(std::shared_ptr<MixerCore> core, std::string* error) {
  auto out = std::make_unique<SdlOutput>(std::move(core));
  // A failed output is destroyed here with no device, so its destructor leaves SDL alone.
  if (!out->Open(error)) return nullptr;
  return out;
}

std::unique_ptr<Output> OpenNullOutput(std::shared_ptr<MixerCore> core) {
  return std::make_unique<NullOutput>(std::move(core));
}

std::unique_ptr<Output> OpenCaptureOutput(std::shared_ptr<MixerCore> core, std::shared_ptr<SoundCapture> capture) {
  return std::make_unique<CaptureOutput>(std::move(core), std::move(capture));
}

}  // namespace sound_detail
}  // namespace plat
