// Device creation, output choice, the real-time outputs and fault hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "SoundTestSupport.h"
#include "platform/Headless.h"
#include "support/ScopedEnv.h"

namespace {

using namespace sound_test;
using plat::SoundDevice;
using plat::SoundOutputKind;
using testing_support::ScopedEnv;

// Creates one second of stereo 16-bit sound, 44100 * 4 = 176400 bytes, but neither fills nor
// starts it: callers start the loop themselves. If creation fails the test is marked failed and
// execution goes on to the return.
std::unique_ptr<plat::SoundBuffer> LoopingTone(SoundDevice& device) {
  plat::SoundBufferDesc desc{sound_test::kCtrlVolumePan, 44100 * 4, PcmFormat::Make(2, 44100, 16)};
  std::unique_ptr<plat::SoundBuffer> b;
  EXPECT_EQ(device.CreateBuffer(desc, &b), SoundResult::Ok);
  return b;
}

// Waits (generously) until the output has mixed some of the buffer.
bool CursorMoves(const plat::SoundBuffer& b) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    uint32_t play = 0;
    b.GetCurrentPosition(&play, nullptr);
    // A new buffer starts at 0, so any other position means that frames were mixed. The deadline
    // only limits a failing run; a working output returns at the first movement seen.
    if (play > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Checks the two reasons for a null output separately: first headless mode, then the dummy driver
// with headless mode switched off, so that the driver setting has to decide.
TEST(SoundDevice, AutomaticOutputIsNullWhenHeadlessOrOnTheDummyDriver) {
  plat::SetHeadless(1);
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Auto, nullptr}, &device), SoundResult::Ok);
  EXPECT_EQ(device->Output(), SoundOutputKind::Null);
  EXPECT_EQ(device->Capture(), nullptr);
  plat::SetHeadless(0);
  {
    ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Auto, nullptr}, &device), SoundResult::Ok);
    EXPECT_EQ(device->Output(), SoundOutputKind::Null);
  }
  plat::SetHeadless(-1);
}

// Asking for SDL by name opens it even on the dummy driver, where the automatic choice would take
// the null output.
TEST(SoundDevice, SdlOutputPlaysOnTheDummyDriver) {
  ScopedEnv env("SDL_AUDIODRIVER", "dummy");
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Sdl, nullptr}, &device), SoundResult::Ok);
  EXPECT_EQ(device->Output(), SoundOutputKind::Sdl);
  auto b = LoopingTone(*device);
  ASSERT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
  EXPECT_TRUE(CursorMoves(*b));
  // A second device opens beside the first, and closing goes in any order.
  std::unique_ptr<SoundDevice> second;
  ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Sdl, nullptr}, &second), SoundResult::Ok);
  // The buffer made on the first device is still alive here, so the device is closed with a
  // playing buffer left over.
  device.reset();
  second.reset();
}

// No such output, and ALSA without the device it is sent to (as on a machine
// without a sound card): quietly the null output, with the reason kept.
TEST(SoundDevice, SdlFallsBackQuietlyToTheNullOutputWhenNoDeviceOpens) {
  for (const char* driver : {"no-such-driver", "alsa"}) {
    SCOPED_TRACE(driver);
    ScopedEnv env("SDL_AUDIODRIVER", driver);
    ScopedEnv pcm("AUDIODEV", "no-such-pcm");
    std::unique_ptr<SoundDevice> device;
    // Captures only what is printed while the device is created. The fallback must stay silent
    // there and be reported through SilentReason instead.
    testing::internal::CaptureStderr();
    ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Sdl, nullptr}, &device), SoundResult::Ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(device->Output(), SoundOutputKind::Null);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix such as "alsa: ".
    EXPECT_EQ(device->SilentReason().rfind(std::string(driver) + ": ", 0), 0u) << device->SilentReason();
    auto b = LoopingTone(*device);
    ASSERT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
    EXPECT_TRUE(CursorMoves(*b));
  }
  // The contrast to the loop above: when a device does open, there is no reason to report.
  ScopedEnv env("SDL_AUDIODRIVER", "dummy");
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Sdl, nullptr}, &device), SoundResult::Ok);
  EXPECT_EQ(device->SilentReason(), "");
}

// Nothing pulls frames here, so the sound can only finish if the null output keeps consuming it by
// itself.
TEST(SoundDevice, NullOutputPlaysAOneShotToItsEndInRealTime) {
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(SoundDevice::Create({SoundOutputKind::Null, nullptr}, &device), SoundResult::Ok);
  plat::SoundBufferDesc desc{0, 441 * 2, PcmFormat::Make(1, 44100, 16)};  // 10 ms
  std::unique_ptr<plat::SoundBuffer> b;
  ASSERT_EQ(device->CreateBuffer(desc, &b), SoundResult::Ok);
  ASSERT_EQ(b->Play(0), SoundResult::Ok);
  // Set to playing so that the loop runs at least once; a zero would end it before the first
  // query.
  uint32_t status = plat::kSoundStatusPlaying;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (status != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b->GetStatus(&status);
  }
  EXPECT_EQ(status, 0u);
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  // A one-shot that ran out leaves its cursor at the end, 441 * 2 = 882 bytes, and doesn't go back
  // to 0.
  EXPECT_EQ(play, desc.bytes);
}

TEST(SoundDevice, DefaultOptionsHandTheDeviceToATestsCapture) {
  auto capture = std::make_shared<plat::SoundCapture>();
  plat::SetDefaultSoundDeviceOptions({SoundOutputKind::Capture, capture});
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(SoundDevice::Create(&device), SoundResult::Ok);
  // Resets the shared defaults at once, so later tests don't get this capture. The device already
  // created keeps it, as the checks below show.
  plat::SetDefaultSoundDeviceOptions({});
  EXPECT_EQ(device->Output(), SoundOutputKind::Capture);
  EXPECT_EQ(device->Capture(), capture.get());
  EXPECT_TRUE(capture->IsAttached());

  plat::SoundBufferDesc desc{0, 8, PcmFormat::Make(2, 44100, 16)};
  std::unique_ptr<plat::SoundBuffer> b;
  ASSERT_EQ(device->CreateBuffer(desc, &b), SoundResult::Ok);
  void *p, *p2;
  uint32_t n, n2;
  ASSERT_EQ(b->Lock(0, 8, &p, &n, &p2, &n2, 0), SoundResult::Ok);
  const int16_t frames[] = {1, 2, 3, 4};
  std::memcpy(p, frames, 8);
  ASSERT_EQ(b->Unlock(p, 8, nullptr, 0), SoundResult::Ok);
  ASSERT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
  std::vector<int16_t> mix = capture->Pull(3);
  // The buffer holds two stereo frames, so pulling three gives 1, 2, then 3, 4, then the first
  // frame again.
  EXPECT_EQ(mix, (std::vector<int16_t>{1, 2, 3, 4, 1, 2}));
  EXPECT_EQ(capture->FramesPulled(), 3u);

  // A buffer may outlive its device; the capture then mixes nothing.
  device.reset();
  EXPECT_FALSE(capture->IsAttached());
  // Two frames of two channels make four zero samples.
  EXPECT_EQ(capture->Pull(2), (std::vector<int16_t>(4, 0)));
  EXPECT_EQ(b->SetCurrentPosition(4), SoundResult::Ok);
  uint32_t status = 0;
  EXPECT_EQ(b->GetStatus(&status), SoundResult::Ok);
  // The buffer still counts as playing, because nothing is left to advance it and losing the
  // device doesn't stop it.
  EXPECT_EQ(status, plat::kSoundStatusPlaying | plat::kSoundStatusLooping);
}

// For each step, tries a chosen error, then Ok, then the default error, then clearing. Injecting
// Ok lets the step succeed, just as clearing does.
TEST(SoundDevice, InjectedFaultsFailTheirStepUntilCleared) {
  using plat::SoundFault;
  // Runs the set-up in order and stops at the step that belongs to the fault, or earlier if
  // something before it fails. Each step needs the object made by the one before, so the order
  // can't change. Creating a buffer comes last and needs no check of its own.
  auto step = [](SoundFault fault) {
    std::unique_ptr<SoundDevice> device;
    SoundResult r = SoundDevice::Create({SoundOutputKind::Capture, nullptr}, &device);
    if (fault == SoundFault::CreateDevice || r != SoundResult::Ok) return r;
    r = device->SetCooperativeLevel(nullptr, plat::SoundCooperation::Priority);
    if (fault == SoundFault::SetCooperativeLevel || r != SoundResult::Ok) return r;
    std::unique_ptr<plat::SoundPrimaryBuffer> primary;
    r = device->CreatePrimaryBuffer(plat::kSoundCtrl3D, &primary);
    if (fault == SoundFault::CreatePrimaryBuffer || r != SoundResult::Ok) return r;
    r = primary->SetFormat(PcmFormat::Make(2, 44100, 16));
    if (fault == SoundFault::SetPrimaryFormat || r != SoundResult::Ok) return r;
    plat::SoundListener* listener = nullptr;
    r = primary->GetListener(&listener);
    if (fault == SoundFault::GetListener || r != SoundResult::Ok) return r;
    std::unique_ptr<plat::SoundBuffer> b;
    return device->CreateBuffer({0, 4, PcmFormat::Make(2, 44100, 16)}, &b);
  };
  const SoundFault faults[] = {SoundFault::CreateDevice,     SoundFault::SetCooperativeLevel,
                               SoundFault::CreatePrimaryBuffer, SoundFault::SetPrimaryFormat,
                               SoundFault::GetListener,      SoundFault::CreateBuffer};
  for (SoundFault f : faults) {
    SCOPED_TRACE(static_cast<int>(f));
    plat::InjectSoundFault(f, SoundResult::NoDriver);
    EXPECT_EQ(step(f), SoundResult::NoDriver);
    plat::InjectSoundFault(f, SoundResult::Ok);
    EXPECT_EQ(step(f), SoundResult::Ok);
    plat::InjectSoundFault(f);
    EXPECT_EQ(step(f), SoundResult::Failed);
    // Faults stay in force until cleared, so without this the default error would also break the
    // steps tested in later passes.
    plat::ClearSoundFaults();
    EXPECT_EQ(step(f), SoundResult::Ok);
  }
  std::unique_ptr<SoundDevice> device;
  plat::InjectSoundFault(SoundFault::CreateDevice, SoundResult::NoDriver);
  // The overload without options must obey the fault too, and leave the pointer null.
  EXPECT_EQ(SoundDevice::Create(&device), SoundResult::NoDriver);
  EXPECT_EQ(device, nullptr);
  plat::ClearSoundFaults();
}

// Compares the text of the names, not their addresses, so the strings may live anywhere.
TEST(SoundDevice, ResultsHaveNames) {
  EXPECT_STREQ(plat::SoundResultName(SoundResult::Ok), "ok");
  EXPECT_STREQ(plat::SoundResultName(SoundResult::ControlUnavailable), "control unavailable");
  EXPECT_STREQ(plat::SoundResultName(SoundResult::BufferLost), "buffer lost");
  EXPECT_STREQ(plat::SoundOutputName(SoundOutputKind::Capture), "capture");
}

}  // namespace
