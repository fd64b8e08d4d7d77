// Sounds at rates other than the output's, as the capture output delivers
// them: band-limited, with the cursor, seams and timing of the source.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

#include "SoundTestSupport.h"
#include "platform/SoundMixer.h"

namespace {

using namespace sound_test;
using plat::kSoundPlayLooping;

using SoundResample = CaptureTest;

constexpr double kPi = 3.14159265358979323846;

// `frames` frames of a sine of `hz` at `rate` and `amplitude` per channel; the
// right channel is the left one inverted.
std::vector<int16_t> Sine(unsigned channels, double rate, double hz, size_t frames, double amplitude = 16000) {
  std::vector<int16_t> v;
  for (size_t i = 0; i < frames; ++i) {
    auto s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * double(i) / rate)));
    v.push_back(s);
    if (channels == 2) v.push_back(static_cast<int16_t>(-s));
  }
  return v;
}

// Power per bin of `x` (a power of two long) under a 4-term Blackman-Harris
// window, whose leakage stays below -92 dB.
std::vector<double> PowerSpectrum(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    double t = 2 * kPi * double(i) / double(n);
    double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = x[i] * w;
  }
  Fft(a);
  std::vector<double> p(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) p[k] = std::norm(a[k]);
  return p;
}

constexpr size_t kWindow = 8192;
constexpr double kBinHz = plat::kMixRate / double(kWindow);
// Bins on each side of a tone that hold its main lobe.
constexpr long kLobe = 8;

struct ToneLevels {
  double toneDb;   // the tone against a perfect sine of the source's amplitude
  double worstDb;  // the strongest bin away from the tone, against the tone's peak
  double worstHz;
};

// Levels of a tone of `hz` in kWindow frames of one channel of `mix` from
// output frame `from`.
ToneLevels Measure(const std::vector<int16_t>& mix, size_t from, int channel, double hz, double amplitude = 16000) {
  std::vector<double> x(kWindow), ideal(kWindow);
  for (size_t i = 0; i < kWindow; ++i) {
    x[i] = mix[2 * (from + i) + channel];
    ideal[i] = amplitude * std::sin(2 * kPi * hz * double(i) / plat::kMixRate);
  }
  std::vector<double> p = PowerSpectrum(x), ref = PowerSpectrum(ideal);
  const long center = std::lround(hz / kBinHz);
  double tone = 0, toneRef = 0, peak = 0, worst = 0;
  long worstBin = 0;
  for (long k = 0; k < long(p.size()); ++k) {
    if (std::labs(k - center) <= kLobe) {
      tone += p[k];
      toneRef += ref[k];
      peak = std::max(peak, p[k]);
    } else if (p[k] > worst) {
      worst = p[k];
      worstBin = k;
    }
  }
  return {10 * std::log10(tone / toneRef), 10 * std::log10(std::max(worst, 1e-30) / peak), worstBin * kBinHz};
}

TEST_F(SoundResample, TonesComeThroughWithoutImagesOrAliases) {
  struct Case {
    unsigned channels, rate;
    double hz;
    size_t frames;  // of the source
    bool looping;
  };
  const Case cases[] = {
      {1, 11025, 3000, 11025, false},
      {1, 22050, 5000, 22050, false},
      {2, 48000, 5000, 48000, false},
      {2, 32000, 9000, 32000, false},
      {1, 8000, 1000, 8000, false},
      // Loops of whole periods, played across many seams; the second is
      // shorter than the filter.
      {1, 22050, 5000, 441, true},
      {2, 11025, 11025 / 4.0, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz source, " << c.hz << " Hz tone"
                                    << (c.looping ? ", looping" : ""));
    auto b = Make16(c.channels, c.rate, Sine(c.channels, c.rate, c.hz, c.frames));
    ASSERT_EQ(b->Play(c.looping ? uint32_t{kSoundPlayLooping} : 0u), SoundResult::Ok);
    // Past the start, where the sound begins from silence.
    std::vector<int16_t> mix = capture->Pull(kWindow + 1000);
    for (int channel = 0; channel < int(c.channels); ++channel) {
      ToneLevels t = Measure(mix, 1000, channel, c.hz);
      EXPECT_NEAR(t.toneDb, 0.0, 0.1) << "channel " << channel;
      EXPECT_LT(t.worstDb, -60.0) << "channel " << channel << " at " << t.worstHz << " Hz";
    }
  }
}

TEST_F(SoundResample, FasterSourcesLoseWhatLiesAboveTheOutputBand) {
  // A tone the output cannot hold must not fold back into its band.
  for (unsigned rate : {48000u, 96000u, 200000u}) {
    SCOPED_TRACE(rate);
    const double hz = rate == 48000 ? 23000 : 30000;
    auto b = Make16(1, rate, Sine(1, rate, hz, rate));
    ASSERT_EQ(b->Play(0), SoundResult::Ok);
    std::vector<int16_t> mix = capture->Pull(kWindow + 1000);
    // Everything left is measured against the source's full tone.
    std::vector<double> x(kWindow);
    for (size_t i = 0; i < kWindow; ++i) x[i] = mix[2 * (1000 + i)];
    std::vector<double> ideal(kWindow);
    for (size_t i = 0; i < kWindow; ++i) ideal[i] = 16000 * std::sin(2 * kPi * 5000 * double(i) / plat::kMixRate);
    std::vector<double> p = PowerSpectrum(x), ref = PowerSpectrum(ideal);
    double peakRef = *std::max_element(ref.begin(), ref.end());
    size_t worst = std::max_element(p.begin(), p.end()) - p.begin();
    EXPECT_LT(10 * std::log10(std::max(p[worst], 1e-30) / peakRef), -60.0) << "at " << worst * kBinHz << " Hz";
  }
}

TEST_F(SoundResample, OutputDoesNotDependOnHowThePullsAreCut) {
  struct Case {
    PcmFormat format;
    bool looping;
  };
  const Case cases[] = {
      {PcmFormat::Make(2, 11025, 8), false}, {PcmFormat::Make(1, 22050, 16), true},
      {PcmFormat::Make(2, 48000, 16), true}, {PcmFormat::Make(1, 31333, 16), false},
      {PcmFormat::Make(2, 96000, 8), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.rate << " Hz, " << c.format.bits << " bits");
    std::vector<uint8_t> bytes(c.format.blockAlign * 3001);
    uint32_t seed = c.format.rate;
    for (uint8_t& v : bytes) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    auto b = Make(c.format, bytes);
    const size_t total = 4096 + 300;
    ASSERT_EQ(b->Play(c.looping ? uint32_t{kSoundPlayLooping} : 0u), SoundResult::Ok);
    std::vector<int16_t> whole = capture->Pull(total);
    ASSERT_EQ(b->Stop(), SoundResult::Ok);
    ASSERT_EQ(b->SetCurrentPosition(0), SoundResult::Ok);
    ASSERT_EQ(b->Play(c.looping ? uint32_t{kSoundPlayLooping} : 0u), SoundResult::Ok);
    std::vector<int16_t> pieces;
    for (size_t done = 0; done < total; ++done) {
      std::vector<int16_t> one = capture->Pull(1);
      pieces.insert(pieces.end(), one.begin(), one.end());
    }
    ASSERT_EQ(pieces, whole);
  }
}

TEST_F(SoundResample, OneShotsEndAfterTheirLengthAtTheirRate) {
  for (unsigned rate : {11025u, 22050u, 32000u, 48000u, 96000u}) {
    SCOPED_TRACE(rate);
    const uint32_t frames = 1000;
    auto b = Make16(1, rate, std::vector<int16_t>(frames, 8000));
    // Output frames whose position lies inside the sound, at its 32.32 step.
    const uint64_t step = (uint64_t(rate) << 32) / plat::kMixRate;
    const size_t outputs = static_cast<size_t>(((uint64_t(frames) << 32) + step - 1) / step);
    ASSERT_EQ(b->Play(0), SoundResult::Ok);
    std::vector<int16_t> mix = capture->Pull(outputs - 1);
    EXPECT_LT(PlayCursor(*b), frames * 2);
    EXPECT_EQ(Status(*b), plat::kSoundStatusPlaying);
    std::vector<int16_t> last = capture->Pull(1);
    EXPECT_NE(L(last, 0), 0);
    for (int16_t s : capture->Pull(50)) ASSERT_EQ(s, 0);
    EXPECT_EQ(Status(*b), 0u);
    EXPECT_EQ(PlayCursor(*b), frames * 2);
  }
}

TEST_F(SoundResample, ConstantSignalsStayExactThroughEveryRateChange) {
  // Every phase of every filter has unity gain: a constant comes out exact,
  // also while the rate changes between filters and across the seam.
  for (unsigned bits : {16u, 8u}) {
    SCOPED_TRACE(bits);
    const size_t frames = 300;
    std::vector<uint8_t> bytes;
    if (bits == 16)
      bytes = Bytes(std::vector<int16_t>(frames * 2, -12345));
    else
      bytes.assign(frames * 2, 0xC0);
    const int16_t expect = bits == 16 ? -12345 : 0x40 * 256;
    auto b = Make(PcmFormat::Make(2, 22050, bits), bytes, kCtrlVolumePan | plat::kSoundCtrlFrequency);
    ASSERT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
    capture->Pull(100);  // past the start from silence
    for (unsigned hz : {22050u, 44100u, 48000u, 11025u, 199999u, 100u, 44099u, 44101u, 30000u}) {
      ASSERT_EQ(b->SetFrequency(hz), SoundResult::Ok);
      std::vector<int16_t> mix = capture->Pull(777);
      for (size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(mix[i], expect) << hz << " Hz, sample " << i;
    }
  }
}


// A looping ring of noise at `rate`, playing from its start.
class SoundRing : public CaptureTest {
 protected:
  std::unique_ptr<plat::SoundBuffer> Ring(const PcmFormat& format, uint32_t frames) {
    std::vector<uint8_t> bytes(format.blockAlign * frames);
    uint32_t seed = format.rate + frames;
    for (uint8_t& v : bytes) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    auto b = Make(format, bytes);
    EXPECT_EQ(b->Play(kSoundPlayLooping), SoundResult::Ok);
    return b;
  }

  // Overwrites `bytes` bytes from `offset` (wrapping) with a constant.
  void Scribble(plat::SoundBuffer& b, uint32_t offset, uint32_t bytes) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b.Lock(offset % b.Size(), bytes, &p1, &n1, &p2, &n2, 0), SoundResult::Ok);
    std::memset(p1, 0x5A, n1);
    if (n2) std::memset(p2, 0x5A, n2);
    ASSERT_EQ(b.Unlock(p1, n1, p2, n2), SoundResult::Ok);
  }
};

TEST_F(SoundRing, RewritingAtTheWriteCursorLeavesTheNextPullAlone) {
  for (const PcmFormat& f : {PcmFormat::Make(2, 22050, 16), PcmFormat::Make(1, 11025, 8),
                             PcmFormat::Make(2, 48000, 16), PcmFormat::Make(1, 200000, 16)}) {
    SCOPED_TRACE(f.rate);
    auto b = Ring(f, 30000);
    capture->Pull(1000);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), SoundResult::Ok);
    std::vector<int16_t> expect = capture->Pull(plat::sound_detail::MixerCore::kBlockFrames);
    // Again from the start, this time with everything from the write cursor
    // to well before the play cursor rewritten before the same pull.
    ASSERT_EQ(b->SetCurrentPosition(0), SoundResult::Ok);
    capture->Pull(1000);
    Scribble(*b, write, b->Size() / 2);
    EXPECT_EQ(capture->Pull(plat::sound_detail::MixerCore::kBlockFrames), expect);
  }
}

TEST_F(SoundRing, RefillingWhatWasJustPlayedLeavesTheSoundAlone) {
  // A ring refilled right behind its play cursor, as streams do: the next
  // outputs still hear the frames that were played, not their successors.
  for (const PcmFormat& f : {PcmFormat::Make(2, 22050, 16), PcmFormat::Make(1, 11025, 8),
                             PcmFormat::Make(2, 96000, 16)}) {
    SCOPED_TRACE(f.rate);
    auto b = Ring(f, 30000);
    capture->Pull(1000);
    std::vector<int16_t> expect = capture->Pull(300);
    ASSERT_EQ(b->SetCurrentPosition(0), SoundResult::Ok);
    capture->Pull(1000);
    const uint32_t play = PlayCursor(*b);
    Scribble(*b, play + b->Size() - 2000 * f.blockAlign, 2000 * f.blockAlign);
    EXPECT_EQ(capture->Pull(300), expect);
  }
}

}  // namespace
