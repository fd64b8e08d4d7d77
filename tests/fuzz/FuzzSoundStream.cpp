// Streamed music: a WAV or Ogg source opened as a stream on the capture
// output, played looping and once through a few refills, then sought.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "framework/GDSound.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SoundDevice.h"

namespace {

struct Device {
  Device() {
    fuzz::Headless();
    capture = std::make_shared<plat::SoundCapture>();
    plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
    plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
    plat::DriveClock(5000);
    sound.Init(nullptr, nullptr, 0, 100, 2, 2, 44100, 16);
  }
  std::shared_ptr<plat::SoundCapture> capture;
  GDSound sound;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Device d;
  const std::string path = fuzz::Scratch(data, size, ".ogg");
  const int32_t slot = d.sound.LoadStream(path.c_str());
  if (slot < 0) return 0;
  const GSoundHandle h = d.sound.CreateBuffer(slot);
  d.sound.PlayLoop(h, 0);
  for (int i = 0; i < 6; ++i) {
    d.capture->Pull(8192);
    d.sound.Tick(h);
  }
  d.sound.Play(h);
  d.capture->Pull(4096);
  d.sound.Tick(h);
  d.sound.Release(h);
  return 0;
}
