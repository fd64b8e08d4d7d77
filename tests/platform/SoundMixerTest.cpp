// The mix as the capture output delivers it, sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::kSoundPlayLooping;
using plat::kSoundStatusLooping;
using plat::kSoundStatusPlaying;

using SoundMix = CaptureTest;

// Varied samples including both extremes.
std::vector<int16_t> Noise(size_t n, uint32_t seed) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<int16_t>(seed >> 16);
  }
  v[0] = -32768;
  v[1] = 32767;
  return v;
}

TEST_F(SoundMix, OutputRateSamplesPassThroughBitForBit) {
  for (unsigned channels : {2u, 1u}) {
    SCOPED_TRACE(channels);
    const size_t frames = 1000;
    std::vector<int16_t> src = Noise(frames * channels, 7 + channels);
    auto b = Make16(channels, 44100, src);
    ASSERT_EQ(b->Play(0), SoundResult::Ok);
    std::vector<int16_t> mix = capture->Pull(frames);
    for (size_t i = 0; i < frames; ++i) {
      ASSERT_EQ(L(mix, i), src[i * channels]) << i;
      ASSERT_EQ(R(mix, i), src[i * channels + channels - 1]) << i;
    }
  }
}

TEST_F(SoundMix, VolumeAndPanAttenuateEachSide) {
  struct Case {
    unsigned channels;
    int32_t volume, pan;
    double left, right;  // attenuation of each side in 1/100 dB; -10000 is silence
  };
  const Case cases[] = {
      {2, -10000, 0, -10000, -10000}, {2, -600, 0, -600, -600},     {2, 0, 1000, -1000, 0},
      {2, 0, -1000, 0, -1000},        {2, -600, 1000, -1600, -600}, {2, 0, 10000, -10000, 0},
      {2, 0, -10000, 0, -10000},      {2, -5000, -6000, -5000, -10000}, {1, 0, 0, 0, 0},
      {1, -600, 1000, -1600, -600},   {1, -600, -1000, -600, -1600},
  };
  const std::vector<int16_t> values = {30000, -20000, 12345, -1, 1000, 32767, -32768, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, volume " << c.volume << ", pan " << c.pan);
    std::vector<int16_t> src;
    for (size_t i = 0; i < values.size(); ++i) {
      src.push_back(values[i]);
      if (c.channels == 2) src.push_back(values[values.size() - 1 - i]);
    }
    auto b = Make16(c.channels, 44100, src);
    ASSERT_EQ(b->SetVolume(c.volume), SoundResult::Ok);
    ASSERT_EQ(b->SetPan(c.pan), SoundResult::Ok);
    ASSERT_EQ(b->Play(0), SoundResult::Ok);
    std::vector<int16_t> mix = capture->Pull(values.size());
    auto expect = [](int16_t s, double att) -> double {
      return att <= -10000 ? 0.0 : s * std::pow(10.0, att / 2000.0);
    };
    for (size_t i = 0; i < values.size(); ++i) {
      int16_t sl = src[i * c.channels], sr = src[i * c.channels + c.channels - 1];
      // Full level and silence are exact; other gains within one step.
      if (c.left == 0 || c.left == -10000)
        EXPECT_EQ(L(mix, i), expect(sl, c.left)) << i;
      else
        EXPECT_NEAR(L(mix, i), expect(sl, c.left), 1.0) << i;
      if (c.right == 0 || c.right == -10000)
        EXPECT_EQ(R(mix, i), expect(sr, c.right)) << i;
      else
        EXPECT_NEAR(R(mix, i), expect(sr, c.right), 1.0) << i;
    }
  }
}

TEST_F(SoundMix, EightBitSamplesAreUnsignedAroundTheMiddle) {
  const std::vector<uint8_t> bytes = {0x00, 0x80, 0xFF, 0x40, 0x81, 0x7F};
  const int16_t expect[] = {-32768, 0, 32512, -16384, 256, -256};
  auto mono = Make(PcmFormat::Make(1, 44100, 8), bytes);
  ASSERT_EQ(mono->Play(0), SoundResult::Ok);
  std::vector<int16_t> mix = capture->Pull(6);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(L(mix, i), expect[i]) << i;
    EXPECT_EQ(R(mix, i), expect[i]) << i;
  }
  mono.reset();
  auto stereo = Make(PcmFormat::Make(2, 44100, 8), bytes);
  ASSERT_EQ(stereo->Play(0), SoundResult::Ok);
  mix = capture->Pull(3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(L(mix, i), expect[2 * i]) << i;
    EXPECT_EQ(R(mix, i), expect[2 * i + 1]) << i;
  }
}

TEST_F(SoundMix, EightBitSilenceIsSilentAndNewBuffersAreSilent) {
  plat::SoundBufferDesc desc{0, 400, PcmFormat::Make(1, 44100, 8)};
  std::unique_ptr<plat::SoundBuffer> b8, b16;
  ASSERT_EQ(device->CreateBuffer(desc, &b8), SoundResult::Ok);
  desc.format = PcmFormat::Make(2, 44100, 16);
  ASSERT_EQ(device->CreateBuffer(desc, &b16), SoundResult::Ok);
  b8->Play(0);
  b16->Play(0);
  for (int16_t s : capture->Pull(100)) ASSERT_EQ(s, 0);
}

// A ramp: each frame differs from the last.
std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(1000 + 100 * i);
  return v;
}

// A sine of `periods` whole periods over `n` frames, and its value at a
// fractional frame.
constexpr double kAmplitude = 10000;
double SineAt(double frame, size_t n, double periods) {
  return kAmplitude * std::sin(2 * 3.14159265358979323846 * periods * frame / double(n));
}
std::vector<int16_t> SineFrames(size_t n, double periods) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(std::lround(SineAt(double(i), n, periods)));
  return v;
}

// Frames before the end (and after the start) of a one-shot whose outputs
// the silence around it reaches.
constexpr size_t kFilterReach = 16;
// Band-limited outputs of a smooth signal lie on its curve within this;
// halfway between frames a straight line misses it by about 100 (1 kHz at 22050 Hz).
constexpr double kCurveTolerance = 5;

TEST_F(SoundMix, HalfRateSourcesInterpolateAndTakeTwiceAsLong) {
  // A 1 kHz sine at 22050 Hz: every source frame gives two output frames,
  // the second on the curve halfway to the next frame.
  const size_t n = 100;
  const double periods = 1000.0 * n / 22050;
  const std::vector<int16_t> src = SineFrames(n, periods);
  std::vector<int16_t> first;
  for (bool byFrequency : {false, true}) {
    SCOPED_TRACE(byFrequency ? "44100 Hz played at 22050 Hz" : "22050 Hz source");
    auto b = byFrequency ? Make16(1, 44100, src, plat::kSoundCtrlFrequency) : Make16(1, 22050, src);
    if (byFrequency) {
      ASSERT_EQ(b->SetFrequency(22050), SoundResult::Ok);
    }
    ASSERT_EQ(b->Play(0), SoundResult::Ok);
    std::vector<int16_t> mix = capture->Pull(50);
    // The cursor moves at the source's own rate: 25 frames of 2 bytes.
    EXPECT_EQ(PlayCursor(*b), 50u);
    std::vector<int16_t> rest = capture->Pull(2 * n + 10 - 50);
    mix.insert(mix.end(), rest.begin(), rest.end());
    for (size_t j = 2 * kFilterReach; j < 2 * (n - kFilterReach); ++j) {
      ASSERT_NEAR(L(mix, j), SineAt(j / 2.0, n, periods), kCurveTolerance) << j;
      ASSERT_EQ(R(mix, j), L(mix, j)) << j;
    }
    // The sound ends after its last frame's two outputs.
    EXPECT_NE(L(mix, 2 * n - 1), 0);
    for (size_t i = 2 * n; i < 2 * n + 10; ++i) ASSERT_EQ(L(mix, i), 0) << i;
    EXPECT_EQ(Status(*b), 0u);
    // The rate set on the buffer plays as the same rate in its format.
    if (byFrequency)
      EXPECT_EQ(mix, first);
    else
      first = mix;
  }
}

TEST_F(SoundMix, OddRatesKeepTheirFractionAcrossPulls) {
  // 11025 Hz: one source frame every four output frames, in any pull sizes.
  const size_t n = 64;
  const double periods = 800.0 * n / 11025;
  auto b = Make16(1, 11025, SineFrames(n, periods));
  ASSERT_EQ(b->Play(0), SoundResult::Ok);
  std::vector<int16_t> mix;
  for (size_t size : {1, 2, 3, 5, 1, 4, 7, 64, 1, 100, 3, 2, 63}) {
    std::vector<int16_t> part = capture->Pull(size);
    mix.insert(mix.end(), part.begin(), part.end());
    EXPECT_EQ(PlayCursor(*b), mix.size() / 2 / 4 * 2) << mix.size() / 2;
  }
  ASSERT_EQ(mix.size() / 2, 4 * n);
  for (size_t j = 4 * kFilterReach; j < 4 * (n - kFilterReach); ++j)
    ASSERT_NEAR(L(mix, j), SineAt(j / 4.0, n, periods), kCurveTolerance) << j;
}

TEST_F(SoundMix, LoopingWrapsWithoutAGap) {
  const size_t n = 100;
  const std::vector<int16_t> mono = Ramp(n);
  std::vector<int16_t> stereo;
  for (int16_t s : mono) {
    stereo.push_back(s);
    stereo.push_back(static_cast<int16_t>(-s));
  }
  auto b = Make16(2, 44100, stereo);
  ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
  std::vector<int16_t> mix = capture->Pull(350);
  for (size_t i = 0; i < 350; ++i) {
    ASSERT_EQ(L(mix, i), mono[i % n]) << i;
    ASSERT_EQ(R(mix, i), -mono[i % n]) << i;
  }
  EXPECT_EQ(Status(*b), kSoundStatusPlaying | kSoundStatusLooping);
  EXPECT_EQ(PlayCursor(*b), 50u * 4);
  b.reset();

  // At half rate a loop of whole periods plays on its curve throughout: the
  // filter reads across the seam into the start and from the end.
  const double periods = 5;
  auto half = Make16(1, 22050, SineFrames(n, periods));
  ASSERT_EQ(half->Play(kSoundPlayLooping), SoundResult::Ok);
  mix = capture->Pull(4 * n + 7);
  for (size_t j = 0; j < 4 * n + 7; ++j) ASSERT_NEAR(L(mix, j), SineAt(j / 2.0, n, periods), kCurveTolerance) << j;
  EXPECT_EQ(PlayCursor(*half), ((4 * n + 7) / 2 % n) * 2);
}

TEST_F(SoundMix, ALoopPulledToItsEndHasItsCursorBackAtTheStart) {
  // Pulled exactly to its end, whether in one pull or across several, a loop
  // reports its start: a lock there works, and it plays on from there.
  const size_t n = 100;
  const std::vector<int16_t> src = Ramp(n);
  for (size_t pull : {n, n / 4}) {
    SCOPED_TRACE(pull);
    auto b = Make16(1, 44100, src);
    ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
    for (size_t done = 0; done < n; done += pull) capture->Pull(pull);
    EXPECT_EQ(PlayCursor(*b), 0u);
    void* p = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(b->Lock(PlayCursor(*b), 2, &p, &bytes, nullptr, nullptr, 0), SoundResult::Ok);
    if (p) {
      EXPECT_EQ(b->Unlock(p, bytes, nullptr, 0), SoundResult::Ok);
    }
    ASSERT_EQ(b->Stop(), SoundResult::Ok);
    ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
    const std::vector<int16_t> mix = capture->Pull(3);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(L(mix, i), src[i]) << i;
    EXPECT_EQ(PlayCursor(*b), 3u * 2);
  }
}

TEST_F(SoundMix, PlayOnceStopsAtTheEndAndStaysThere) {
  const std::vector<int16_t> src = Noise(300 * 2, 3);
  auto b = Make16(2, 44100, src);
  ASSERT_EQ(b->Play(0), SoundResult::Ok);
  capture->Pull(200);
  EXPECT_EQ(Status(*b), kSoundStatusPlaying);
  EXPECT_EQ(PlayCursor(*b), 200u * 4);
  std::vector<int16_t> mix = capture->Pull(200);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(L(mix, i), src[2 * (200 + i)]) << i;
  for (size_t i = 100; i < 200; ++i) ASSERT_EQ(L(mix, i), 0) << i;
  EXPECT_EQ(Status(*b), 0u);
  EXPECT_EQ(PlayCursor(*b), 300u * 4);

  // Played again, it starts over.
  ASSERT_EQ(b->Play(0), SoundResult::Ok);
  mix = capture->Pull(3);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(L(mix, i), src[2 * i]);

  // Stop keeps the cursor; playing resumes there.
  ASSERT_EQ(b->Stop(), SoundResult::Ok);
  for (int16_t s : capture->Pull(10)) ASSERT_EQ(s, 0);
  EXPECT_EQ(PlayCursor(*b), 3u * 4);
  ASSERT_EQ(b->Play(0), SoundResult::Ok);
  mix = capture->Pull(1);
  EXPECT_EQ(L(mix, 0), src[2 * 3]);
}

TEST_F(SoundMix, SetCurrentPositionMovesAPlayingBuffer) {
  const std::vector<int16_t> src = Noise(1000 * 2, 11);
  auto b = Make16(2, 44100, src);
  ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
  capture->Pull(10);
  // An offset inside a frame goes to the frame's start.
  ASSERT_EQ(b->SetCurrentPosition(500 * 4 + 2), SoundResult::Ok);
  EXPECT_EQ(PlayCursor(*b), 500u * 4);
  std::vector<int16_t> mix = capture->Pull(5);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(L(mix, i), src[2 * (500 + i)]);
    EXPECT_EQ(R(mix, i), src[2 * (500 + i) + 1]);
  }
  EXPECT_EQ(b->SetCurrentPosition(1000 * 4 + 1), SoundResult::InvalidParam);
  EXPECT_EQ(PlayCursor(*b), 505u * 4);
}

TEST_F(SoundMix, WriteCursorLeadsThePlayCursorWhilePlaying) {
  auto b = Make16(2, 44100, Noise(2000 * 2, 5));
  uint32_t play = 1, write = 2;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), SoundResult::Ok);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
  capture->Pull(1900);
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), SoundResult::Ok);
  EXPECT_EQ(play, 1900u * 4);
  uint32_t lead = (write + b->Size() - play) % b->Size();
  EXPECT_GT(lead, 0u);
  EXPECT_EQ(lead % 4, 0u);
  EXPECT_LT(lead, b->Size() / 2);
}

TEST_F(SoundMix, TheSumSaturatesToSixteenBits) {
  auto a = Make16(2, 44100, {30000, -30000, 100, -100});
  auto b = Make16(2, 44100, {10000, -10000, 200, -200});
  a->Play(0);
  b->Play(0);
  std::vector<int16_t> mix = capture->Pull(2);
  EXPECT_EQ(L(mix, 0), 32767);
  EXPECT_EQ(R(mix, 0), -32768);
  EXPECT_EQ(L(mix, 1), 300);
  EXPECT_EQ(R(mix, 1), -300);
}

TEST_F(SoundMix, UnlockPublishesAllAtOnce) {
  std::vector<int16_t> src(400 * 2, 1000);
  auto b = Make16(2, 44100, src);
  ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
  // Rewrite the whole buffer, wrapping around the play cursor.
  capture->Pull(100);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(300 * 4, 400 * 4, &p1, &n1, &p2, &n2, 0), SoundResult::Ok);
  ASSERT_EQ(n1, 100u * 4);
  ASSERT_EQ(n2, 300u * 4);
  std::vector<int16_t> fresh(400 * 2, -2000);
  std::memcpy(p1, fresh.data(), n1);
  std::memcpy(p2, fresh.data(), n2);
  // Until the unlock the mixer plays the old contents.
  for (int16_t s : capture->Pull(250)) ASSERT_EQ(s, 1000);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), SoundResult::Ok);
  for (int16_t s : capture->Pull(500)) ASSERT_EQ(s, -2000);
}

}  // namespace
