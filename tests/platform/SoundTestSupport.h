// A capture device and helpers for building buffers from samples.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/SoundDevice.h"

namespace sound_test {

using plat::PcmFormat;
using plat::SoundResult;

// The default flags of Make and Make16. A test that needs another control passes its own flags, as
// the one that changes the frequency does.
constexpr uint32_t kCtrlVolumePan = plat::kSoundCtrlVolume | plat::kSoundCtrlPan;

// Copies the samples in the host's byte order, two bytes each, so n samples give 2n bytes.
inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// The discrete Fourier transform in place (a size of a power of 2).
inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Puts the input in bit-reversed order. j counts along with i but carries from the top bit down:
  // for n = 8 it runs 4, 2, 6, 1, 5, 3, 7.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping just when i < j moves each pair once; a second swap would undo the first.
    if (i < j) std::swap(a[i], a[j]);
  }
  // Joins pairs of transforms of len / 2 into one of len. Nothing is scaled, so n ones give n in
  // bin 0.
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * 3.14159265358979323846 / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t j = 0; j < len / 2; ++j, w *= step) {
        const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
      }
    }
  }
}

// Left and right of output frame i.
inline int16_t L(const std::vector<int16_t>& mix, size_t i) { return mix[2 * i]; }
inline int16_t R(const std::vector<int16_t>& mix, size_t i) { return mix[2 * i + 1]; }

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::SoundDeviceOptions options;
    options.output = plat::SoundOutputKind::Capture;
    ASSERT_EQ(plat::SoundDevice::Create(options, &device), SoundResult::Ok);
    // Borrowed from the device, so it must not be used after the device is gone.
    capture = device->Capture();
    ASSERT_NE(capture, nullptr);
  }

  // A buffer holding `bytes` in `format`.
  std::unique_ptr<plat::SoundBuffer> Make(const PcmFormat& format, const std::vector<uint8_t>& bytes,
                                          uint32_t flags = kCtrlVolumePan) {
    plat::SoundBufferDesc desc;
    desc.flags = flags;
    desc.bytes = static_cast<uint32_t>(bytes.size());
    desc.format = format;
    std::unique_ptr<plat::SoundBuffer> b;
    EXPECT_EQ(device->CreateBuffer(desc, &b), SoundResult::Ok);
    // ASSERT_* needs a function returning void, so a failed create is reported by EXPECT and
    // handed on as null.
    if (!b) return b;
    void* p = nullptr;
    uint32_t n = 0;
    // With this flag the size of 0 is not the length asked for: n must come back as the whole
    // buffer, in one piece.
    EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, plat::kSoundLockEntireBuffer), SoundResult::Ok);
    EXPECT_EQ(n, bytes.size());
    std::memcpy(p, bytes.data(), n);
    EXPECT_EQ(b->Unlock(p, n, nullptr, 0), SoundResult::Ok);
    return b;
  }

  std::unique_ptr<plat::SoundBuffer> Make16(unsigned channels, unsigned rate, const std::vector<int16_t>& samples,
                                            uint32_t flags = kCtrlVolumePan) {
    return Make(PcmFormat::Make(channels, rate, 16), Bytes(samples), flags);
  }

  uint32_t Status(const plat::SoundBuffer& b) {
    uint32_t s = 0;
    EXPECT_EQ(b.GetStatus(&s), SoundResult::Ok);
    return s;
  }

  // In bytes, not frames: 1000 mono 16-bit frames end at 2000.
  uint32_t PlayCursor(const plat::SoundBuffer& b) {
    uint32_t play = 0;
    EXPECT_EQ(b.GetCurrentPosition(&play, nullptr), SoundResult::Ok);
    return play;
  }

  std::unique_ptr<plat::SoundDevice> device;
  plat::SoundCapture* capture = nullptr;
};

}  // namespace sound_test
