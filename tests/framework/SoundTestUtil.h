// Helpers for the sound tests: WAV images built chunk by chunk, Ogg Vorbis
// encodes and reference decodes, and a device on the capture output whose
// message boxes are recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/GDSound.h"
#include "framework/GMediaObjectBase.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/SoundDevice.h"
#include "support/TempDir.h"
#include "support/VorbisCodec.h"

namespace sound_test {

// Low byte first, keeping only the low 16 bits: 0x1234 gives 34 12. The braces build the string
// from two characters, so zero bytes are kept.
inline std::string U16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string U32(uint32_t v) { return U16(v) + U16(v >> 16); }

// A chunk with its pad byte.
inline std::string Chunk(const std::string& id, const std::string& body) {
  // The size field leaves out the pad byte: a 3-byte body states 3 but takes 8 + 3 + 1 = 12 bytes.
  std::string c = id + U32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() & 1) c.push_back('\0');
  return c;
}

inline std::string FmtBody(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
  // Bytes per frame: two channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
  const uint32_t align = channels * bits / 8;
  return U16(tag) + U16(channels) + U32(rate) + U32(align * rate) + U16(align) + U16(bits);
}

// The size counts "WAVE" and the chunks but not the 8 bytes before them.
inline std::string Riff(const std::string& chunks) { return "RIFF" + U32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks; }

// Copies host byte order, which matches the WAV format on a little-endian machine.
inline std::string Bytes(const std::vector<int16_t>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Samples are interleaved by channel; tag 1 marks plain PCM. The headers add up to 44 bytes.
inline std::string Wav(uint32_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, 16)) + Chunk("data", Bytes(samples)));
}

// Reproducible noise-like samples, distinct frame by frame.
inline std::vector<int16_t> Pattern(size_t count, uint32_t seed) {
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps, so a seed gives the same sequence everywhere. The upper half
    // divided by 3 is at most 21845 and fits a 16-bit sample.
    seed = seed * 1664525u + 1013904223u;
    s[i] = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) / 3);
  }
  return s;
}

// Tones with a little noise, which compress like music.
inline std::vector<int16_t> Music(size_t frames, unsigned channels, unsigned rate, uint32_t seed) {
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      double t = static_cast<double>(i) / rate;
      // Each channel has its own base tone, 220 Hz and 330 Hz for the first two. The parts add up
      // to at most about 15050 either way, so the cast cannot overflow.
      double v = 9000 * std::sin(2 * 3.14159265 * (220 + 110 * c) * t) + 4000 * std::sin(2 * 3.14159265 * 1375 * t) +
                 static_cast<int32_t>(seed >> 20) - 2048;
      s[i * channels + c] = static_cast<int16_t>(v);
    }
  return s;
}

// An Ogg Vorbis encode of interleaved 16-bit samples.
inline std::string EncodeOgg(const std::vector<int16_t>& samples, unsigned channels, unsigned rate,
                             float quality = 0.2f, int serial = 1234) {
  // The encoder asks for n frames from frame `first` on, one buffer per channel, so the callback
  // separates the interleaved samples and scales them to -1..1.
  const std::string out = testing_support::EncodeVorbis(
      channels, rate, samples.size() / channels, quality, serial, [&](float** buf, size_t first, size_t n) {
        for (size_t i = 0; i < n; ++i)
          for (unsigned c = 0; c < channels; ++c) buf[c][i] = samples[(first + i) * channels + c] / 32768.0f;
      });
  EXPECT_FALSE(out.empty());
  return out;
}

// An 8-byte header, then the Ogg data. The decoded size is taken from the caller unchecked, so a
// test can also state a wrong one.
inline std::string Kvb(const std::string& ogg, uint32_t pcmBytes) { return std::string("KVB\x01", 4) + U32(pcmBytes) + ogg; }

// libvorbisfile's decode with the game's sample conversion.
inline std::vector<int16_t> ReferenceDecode(const std::string& ogg, int* channels = nullptr, long* rate = nullptr) {
  testing_support::MemoryVorbisFile file(ogg);
  std::vector<int16_t> out;
  // A file that does not open gives an empty result and leaves *channels and *rate untouched.
  if (!file.IsOpen()) return out;
  const vorbis_info* vi = ov_info(file.get(), -1);
  if (channels) *channels = vi->channels;
  if (rate) *rate = vi->rate;
  float** pcm;
  int section;
  long n;
  // Zero means the end and a negative value an error; both stop the loop and keep what was decoded
  // so far. The pcm buffers belong to the library and are valid only until the next read.
  while ((n = ov_read_float(file.get(), &pcm, 1024, &section)) > 0)
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < vi->channels; ++c) out.push_back(GMediaObjectBase::ConvertSample(pcm[c][i]));
  return out;
}

// A started device on the capture output; every message box is recorded.
class SoundFixture : public testing::Test {
 protected:
  struct Box {
    std::string text, caption;
  };

  void SetUp() override {
    capture = std::make_shared<plat::SoundCapture>();
    // Has to be set before Start, since Init opens the device with the default options.
    plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
    plat::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned) {
      boxes.push_back({text, caption});
      return plat::kAnswerOk;
    });
    plat::DriveClock(5000);
  }

  void TearDown() override {
    // The sound object is a member and outlives this call, so it is shut down here, while its
    // clock and output are still in place.
    sound.Shutdown();
    plat::ClearSoundFaults();
    plat::SetDefaultSoundDeviceOptions({});
    // The sink captures this fixture and must not stay registered after it is gone.
    plat::SetMessageBoxSink(nullptr);
    plat::ReleaseClock();
    plat::MessageQueue::Main().Clear();
  }

  void Start(int32_t use3D = 0, const char* pack = nullptr) {
    // A failed assertion leaves only Start; the calling test goes on.
    ASSERT_EQ(sound.Init(nullptr, pack, use3D, 100, 2, 2, 44100, 16), plat::SoundResult::Ok);
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    return dir / name;
  }

  // Mixes `frames` frames, ticking the handle after every `step`.
  std::vector<int16_t> Run(GSoundHandle h, size_t frames, size_t step = 2048) {
    // Holds interleaved stereo, two values per frame. The last piece is shortened to fit: 5000
    // frames in steps of 2048 are pulled as 2048, 2048 and 904. The step must not be zero, or the
    // loop makes no progress.
    std::vector<int16_t> out;
    out.reserve(frames * 2);
    while (out.size() < frames * 2) {
      const size_t n = std::min(step, frames - out.size() / 2);
      std::vector<int16_t> v = capture->Pull(n);
      out.insert(out.end(), v.begin(), v.end());
      sound.Tick(h);
    }
    return out;
  }

  std::shared_ptr<plat::SoundCapture> capture;
  std::vector<Box> boxes;
  testing_support::TempDir dir;
  // Declared last and so destroyed first, before the folder its files came from.
  GDSound sound;
};

// The first frame where two stereo mixes differ, or -1.
inline long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i / 2);
  // When one mix is a prefix of the other, the frame where the shorter one ends counts as the
  // difference.
  return a.size() == b.size() ? -1 : static_cast<long>(n / 2);
}

}  // namespace sound_test
