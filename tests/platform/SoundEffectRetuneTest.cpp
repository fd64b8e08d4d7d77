// Effects given new settings while they play: a looping second of noise at
// -11 dBFS through one effect whose settings go between two extremes, as the
// capture output delivers it. Each 5 s of the mix stays within 3 dB of the
// louder setting held still, no stretch of it falls silent, and the buffer
// keeps playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::SoundEffectKind;

constexpr size_t kSecond = plat::kMixRate;
constexpr size_t kWindow = 5 * kSecond;    // the span each level is read over
constexpr size_t kStretch = kSecond / 10;  // the span no silence may last
constexpr size_t kToggled = 30 * kSecond;  // how long the settings move
constexpr size_t kSettle = 2 * kSecond;    // before a held setting's level is read
constexpr double kAbove = 3;               // dB over the louder held setting
constexpr double kSilentBelow = 20;        // dB under the quieter held setting
constexpr uint32_t kTwentyMs = kSecond / 50;

// One effect's settings going to and fro, `every` frames, at each rate given.
struct Retune {
  const char* name;
  plat::SoundEffectParams a, b;
  std::vector<uint32_t> every;
};

std::ostream& operator<<(std::ostream& os, const Retune& r) { return os << r.name; }

// The loop's second of noise at -11 dBFS.
const std::vector<int16_t>& Noise() {
  static const std::vector<int16_t> noise = [] {
    const double amplitude = std::pow(10.0, -11 / 20.0) * std::sqrt(3.0);
    std::vector<int16_t> s(kSecond);
    uint32_t seed = 1;
    for (int16_t& v : s) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<int16_t>(std::lround(32767 * amplitude * (static_cast<double>(seed >> 8) / (1 << 23) - 1)));
    }
    return s;
  }();
  return noise;
}

// The level of the left side of frames [from, from + n), in dBFS.
double Level(const std::vector<int16_t>& mix, size_t from, size_t n) {
  double energy = 0;
  for (size_t i = from; i < from + n; ++i) energy += std::pow(L(mix, i) / 32768.0, 2);
  return 10 * std::log10(energy / static_cast<double>(n));
}

std::string Fixed(double v) {
  std::ostringstream os;
  os.setf(std::ios::fixed);
  os.precision(1);
  os << v;
  return os.str();
}

class SoundEffectMixing : public CaptureTest {
 protected:
  // `frames` of the looping noise (or `source`) through the effect, starting
  // with `first` and given `next(k)` after the k-th `every` frames.
  std::vector<int16_t> Mix(const plat::SoundEffectParams& first, size_t frames, size_t every,
                           const std::function<plat::SoundEffectParams(size_t)>& next,
                           const std::vector<int16_t>& source = Noise()) {
    const auto kind = static_cast<SoundEffectKind>(first.index());
    auto b = Make16(1, plat::kMixRate, source, plat::kSoundCtrlVolume | plat::kSoundCtrlEffects);
    plat::SoundEffect* e = nullptr;
    EXPECT_EQ(b->SetEffects(&kind, 1), SoundResult::Ok);
    EXPECT_EQ(b->GetEffect(kind, 0, &e), SoundResult::Ok);
    std::vector<int16_t> mix(frames * 2);
    if (!e) return mix;
    EXPECT_EQ(e->SetParams(first), SoundResult::Ok);
    EXPECT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
    for (size_t done = 0, k = 1; done < frames; done += every, ++k) {
      capture->Pull(mix.data() + 2 * done, std::min(every, frames - done));
      if (every < frames) e->SetParams(next(k));
    }
    EXPECT_EQ(Status(*b), plat::kSoundStatusPlaying | plat::kSoundStatusLooping);
    return mix;
  }

  // The level of a setting held still over `window`, once the effect has
  // filled.
  double Held(const plat::SoundEffectParams& p, size_t window = kWindow) {
    return Level(Mix(p, kSettle + window, kSettle + window, nullptr), kSettle, window);
  }

  // Checks a mix of moving settings against the louder and quieter held
  // levels; its levels go into `record`.
  void Check(const std::vector<int16_t>& mix, double louder, double quieter, std::string* record) {
    *record += "[";
    for (size_t from = 0; from + kWindow <= mix.size() / 2; from += kWindow) {
      const double level = Level(mix, from, kWindow);
      *record += (from ? " " : "") + Fixed(level);
      EXPECT_LE(level, louder + kAbove) << "from " << from / kSecond << " s";
    }
    *record += "]";
    const auto clipped = std::count_if(mix.begin(), mix.end(), [](int16_t v) { return v <= -32767 || v >= 32767; });
    *record += " clipped " + std::to_string(clipped);
    double quietest = 0;
    for (size_t from = 0; from + kStretch <= mix.size() / 2; from += kStretch)
      quietest = std::min(quietest, Level(mix, from, kStretch));
    *record += ", quietest 0.1 s " + Fixed(quietest);
    EXPECT_GE(quietest, quieter - kSilentBelow);
  }
};

// The loudest and the clipped samples of the left side of frames [from, from + n).
struct Peaks {
  int peak = 0;
  size_t clipped = 0;
};

Peaks PeaksOf(const std::vector<int16_t>& mix, size_t from, size_t n) {
  Peaks p;
  for (size_t i = from; i < from + n; ++i) {
    p.peak = std::max(p.peak, std::abs(int{L(mix, i)}));
    p.clipped += L(mix, i) <= -32767 || L(mix, i) >= 32767;
  }
  return p;
}

class SoundEffectRetune : public SoundEffectMixing, public testing::WithParamInterface<Retune> {};

// The default room with its treble cut, HF reference and HF ratio.
plat::ReverbParams Room(int32_t roomHf, float hfReference, float hfRatio = 0.83f) {
  plat::ReverbParams p;
  p.roomHf = roomHf;
  p.hfReference = hfReference;
  p.decayHfRatio = hfRatio;
  return p;
}

// The default room with its decay, HF ratio and HF reference.
plat::ReverbParams Decaying(float decayTime, float hfRatio, float hfReference) {
  plat::ReverbParams p;
  p.decayTime = decayTime;
  p.decayHfRatio = hfRatio;
  p.hfReference = hfReference;
  return p;
}

// The default distortion with its filters.
plat::DistortionParams Distortion(float postEqCenterHz, float postEqBandwidthHz, float preLowpassCutoffHz) {
  return {-18, 15, postEqCenterHz, postEqBandwidthHz, preLowpassCutoffHz};
}

// The chorus or flanger with its defaults but for the delay and feedback,
// half of the sound through it.
template <class P>
P Swept(float delayMs, float feedback) {
  P p;
  p.wetDryMix = 50;
  p.delayMs = delayMs;
  p.feedback = feedback;
  return p;
}

// Each effect's settings that shape its sound, between their ends; the first
// rows are the cases seen to run away or fall silent.
const Retune kRetunes[] = {
    {"EqCentre", plat::ParamEqParams{80, 1, 15}, plat::ParamEqParams{16000, 1, 15}, {128, kTwentyMs, 44, 1}},
    {"DistortionPostEqCentre", Distortion(100, 100, 8000), Distortion(8000, 100, 8000), {128, kTwentyMs, 44}},
    {"ReverbHfReference", Room(-10000, 20), Room(-10000, 20000), {128, kTwentyMs, kSecond}},
    {"ReverbHfReferenceOnceIn5s", Room(-10000, 5000), Room(-10000, 20), {uint32_t{kWindow}}},
    {"EqLowBoostHighCut", plat::ParamEqParams{80, 1, 15}, plat::ParamEqParams{16000, 1, -15},
     {1, 44, 128, kTwentyMs, kSecond}},
    {"EqWideLowBoostHighCut", plat::ParamEqParams{80, 36, 15}, plat::ParamEqParams{16000, 1, -15}, {128, kTwentyMs}},
    {"DistortionWidePostEqCentre", Distortion(100, 8000, 8000), Distortion(8000, 8000, 8000),
     {1, 44, 128, kTwentyMs}},
    {"ReverbLongHfReference", Decaying(20, 0.1f, 20), Decaying(20, 0.1f, 20000), {44, 128}},
    {"ReverbHangarHfReference", Decaying(10, 0.23f, 20), Decaying(10, 0.23f, 20000), {64, 300}},
    {"ReverbDecayRisingTreble", Decaying(0.1f, 2, 5000), Decaying(20, 2, 5000), {1, 44}},
    {"EqBandwidth", plat::ParamEqParams{80, 1, 15}, plat::ParamEqParams{80, 36, 15}, {128, kTwentyMs}},
    {"EqGain", plat::ParamEqParams{80, 1, -15}, plat::ParamEqParams{80, 1, 15}, {128, kTwentyMs}},
    {"DistortionPostEqBandwidth", Distortion(8000, 100, 8000), Distortion(8000, 8000, 8000), {128, kTwentyMs}},
    {"DistortionPreLowpass", Distortion(2400, 2400, 100), Distortion(2400, 2400, 8000), {128, kTwentyMs}},
    {"ReverbRoomHf", Room(0, 20), Room(-10000, 20), {128, kTwentyMs}},
    {"ReverbHfRatio", Room(0, 5000, 0.1f), Room(0, 5000, 2), {128, kTwentyMs}},
    {"EchoDelays", plat::EchoParams{50, 50, 1, 1, 0}, plat::EchoParams{50, 50, 2000, 2000, 0}, {128, kTwentyMs}},
    {"ChorusDelay", Swept<plat::ChorusParams>(0, 99), Swept<plat::ChorusParams>(20, 99), {128, kTwentyMs}},
    {"ChorusFeedback", Swept<plat::ChorusParams>(20, -99), Swept<plat::ChorusParams>(20, 99), {128, kTwentyMs}},
    {"FlangerDelay", Swept<plat::FlangerParams>(0, 99), Swept<plat::FlangerParams>(4, 99), {128, kTwentyMs}},
    {"FlangerFeedback", Swept<plat::FlangerParams>(2, -99), Swept<plat::FlangerParams>(2, 99), {128, kTwentyMs}},
    {"CompressorTimes", plat::CompressorParams{0, 0.01f, 50, -20, 3, 0},
     plat::CompressorParams{0, 500, 3000, -20, 3, 4}, {128, kTwentyMs}},
    {"CompressorThreshold", plat::CompressorParams{0, 10, 200, -60, 100, 4},
     plat::CompressorParams{0, 10, 200, 0, 100, 4}, {128, kTwentyMs}},
    {"GargleRate", plat::GargleParams{1, plat::kGargleTriangle}, plat::GargleParams{1000, plat::kGargleTriangle},
     {128, kTwentyMs}},
};

TEST_P(SoundEffectRetune, StaysWithinTheHeldLevelsAndAudible) {
  const Retune& r = GetParam();
  const double a = Held(r.a), b = Held(r.b);
  std::string record = "held " + Fixed(a) + " " + Fixed(b);
  for (uint32_t every : r.every) {
    SCOPED_TRACE(testing::Message() << "every " << every << " frames; held " << a << " and " << b << " dBFS");
    record += "; every " + std::to_string(every) + ": ";
    Check(Mix(r.a, kToggled, every, [&](size_t k) { return k % 2 ? r.b : r.a; }), std::max(a, b), std::min(a, b),
          &record);
  }
  RecordProperty("levels", record);
}

INSTANTIATE_TEST_SUITE_P(EachEffect, SoundEffectRetune, testing::ValuesIn(kRetunes),
                         [](const testing::TestParamInfo<Retune>& info) { return std::string(info.param.name); });

using SoundRoomRetune = SoundEffectRetune;

TEST_F(SoundRoomRetune, ARoomToggledBetweenItsEndsComesBackToItsDefaults) {
  // Decay 0.1 and 20 s at HF ratio 2 toggled every 44 frames for 10 s, then
  // the defaults: the 5 s after them are as loud as the defaults held.
  const plat::ReverbParams a = Decaying(0.1f, 2, 5000), b = Decaying(20, 2, 5000), defaults;
  const double held = Held(defaults);
  const size_t toggled = 10 * kSecond;
  const auto mix = Mix(a, toggled + kSettle + kWindow, 44, [&](size_t k) {
    return k * 44 >= toggled ? defaults : k % 2 ? b : a;
  });
  const double after = Level(mix, toggled + kSettle, kWindow);
  RecordProperty("levels", "held " + Fixed(held) + ", after " + Fixed(after));
  EXPECT_NEAR(after, held, 1);
}

TEST_F(SoundRoomRetune, ATrebleCutRetunedAtRandomEveryBlockStaysBelowTheUncutRoom) {
  // The HF reference and the cut drawn afresh for every block of the mixer:
  // no setting is louder than the room without a cut.
  plat::ReverbParams p = Room(0, 5000);
  const double uncut = Held(p), cut = Held(Room(-10000, 20));
  std::mt19937 random(44);
  std::string record = "held " + Fixed(uncut) + " " + Fixed(cut) + "; every 256: ";
  Check(Mix(p, kToggled, 256,
            [&](size_t) {
              p.hfReference = static_cast<float>(20 * std::pow(1000.0, std::uniform_real_distribution<>()(random)));
              p.roomHf = std::uniform_int_distribution<int32_t>(-10000, 0)(random);
              return p;
            }),
        uncut, cut, &record);
  RecordProperty("levels", record);
}

}  // namespace

namespace {

// One change of settings while the sound plays.
struct Change {
  const char* name;
  plat::SoundEffectParams a, b;
};

std::ostream& operator<<(std::ostream& os, const Change& c) { return os << c.name; }

class SoundEffectChange : public SoundEffectMixing {
 protected:
  // `a` held for `at` frames, then `b` for `after`.
  std::vector<int16_t> Changed(const plat::SoundEffectParams& a, const plat::SoundEffectParams& b, size_t at,
                               size_t after) {
    return Mix(a, at + after, at, [&](size_t) { return b; });
  }
  Peaks HeldPeaks(const plat::SoundEffectParams& p) {
    return PeaksOf(Mix(p, kSettle + kWindow, kSettle + kWindow, nullptr), kSettle, kWindow);
  }
};

class SoundEffectOneChange : public SoundEffectChange, public testing::WithParamInterface<Change> {};

// Changes that clicked or clipped once, and one of each effect's settings
// that shape its sound.
const Change kChanges[] = {
    {"EqDefaultToLowBoost", plat::ParamEqParams{}, plat::ParamEqParams{80, 1, 15}},
    {"EqDefaultTo200Hz", plat::ParamEqParams{}, plat::ParamEqParams{200, 3, 9}},
    {"EqDefaultTo1000Hz", plat::ParamEqParams{}, plat::ParamEqParams{1000, 6, 12}},
    {"EqHighCutToLowBoost", plat::ParamEqParams{16000, 1, -15}, plat::ParamEqParams{80, 1, 15}},
    {"DistortionPostEqCentreDown", Distortion(8000, 8000, 8000), Distortion(100, 8000, 8000)},
    {"DistortionPostEqMoved", plat::DistortionParams{}, Distortion(200, 4000, 8000)},
};

TEST_P(SoundEffectOneChange, MakesNoSampleFarOverTheLouderSettingHeld) {
  // Each setting held; then the first held 2 s and the second given once, at
  // eight instants: the 0.3 s after the change peak at most 6 dB over the
  // louder held peak and clip nothing that neither setting clips.
  const Change& c = GetParam();
  const Peaks a = HeldPeaks(c.a), b = HeldPeaks(c.b);
  const int louder = std::max(a.peak, b.peak);
  Peaks worst;
  for (size_t k = 0; k < 8; ++k) {
    const size_t at = kSettle + k * 1013;
    const Peaks p = PeaksOf(Changed(c.a, c.b, at, 3 * kStretch), at, 3 * kStretch);
    worst.peak = std::max(worst.peak, p.peak);
    worst.clipped = std::max(worst.clipped, p.clipped);
  }
  RecordProperty("peaks", "held " + std::to_string(a.peak) + " " + std::to_string(b.peak) + "; changed " +
                              std::to_string(worst.peak) + ", clipped " + std::to_string(worst.clipped));
  EXPECT_LE(20 * std::log10(worst.peak / double(louder)), 6) << worst.peak << " against " << louder;
  if (a.clipped == 0 && b.clipped == 0) {
    EXPECT_EQ(worst.clipped, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(EachEffect, SoundEffectOneChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

class SoundEffectSmallChange : public SoundEffectChange, public testing::WithParamInterface<Change> {};

// Changes too small to hear, on settings whose state holds much of their
// sound: a narrow boost and a long room.
const Change kSmallChanges[] = {
    {"EqNarrowBoost", plat::ParamEqParams{200, 3, 15}, plat::ParamEqParams{200.5f, 3, 15}},
    {"ReverbLongRoom", Room(0, 5000, 1), [] {
       plat::ReverbParams p = Room(0, 5000, 1);
       p.reverb = 199;
       return p;
     }()},
};

TEST_P(SoundEffectSmallChange, CarriesTheSoundOn) {
  // The first setting held, and the same with the second given after 2 s:
  // the 20 ms after the change stay within -20 dB of what the effect adds
  // (an effect that started its state afresh would lose it).
  const Change& c = GetParam();
  const size_t at = kSettle, span = kTwentyMs;
  const auto held = Mix(c.a, at + span, at + span, nullptr), changed = Changed(c.a, c.b, at, span);
  double added = 0, off = 0;
  for (size_t i = at; i < at + span; ++i) {
    added += std::pow(L(held, i) - Noise()[i % kSecond], 2.0);
    off += std::pow(L(changed, i) - L(held, i), 2.0);
  }
  RecordProperty("off", Fixed(10 * std::log10(off / added)));
  EXPECT_LT(10 * std::log10(off / added), -20);
}

INSTANTIATE_TEST_SUITE_P(EachEffect, SoundEffectSmallChange, testing::ValuesIn(kSmallChanges),
                         [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

class SoundEffectStep : public SoundEffectChange, public testing::WithParamInterface<Change> {};

// A second of 1 kHz at -26 dBFS, looping.
const std::vector<int16_t>& Tone() {
  static const std::vector<int16_t> tone = [] {
    std::vector<int16_t> s(kSecond);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(std::lround(1640 * std::sin(2 * 3.14159265358979323846 * 1000 * i / kSecond)));
    return s;
  }();
  return tone;
}

// The largest step from one sample of the left side to the next in frames
// [from, from + n).
int LargestStep(const std::vector<int16_t>& mix, size_t from, size_t n) {
  int step = 0;
  for (size_t i = from; i < from + n; ++i) step = std::max(step, std::abs(L(mix, i) - L(mix, i - 1)));
  return step;
}

// Changes that move a delay by half the tone's period, or a gain.
const Change kSteps[] = {
    {"DistortionGain", plat::DistortionParams{-30, 0, 1000, 2000, 8000}, plat::DistortionParams{0, 0, 1000, 2000, 8000}},
    {"EchoDelay", plat::EchoParams{50, 0, 100, 100, 0}, plat::EchoParams{50, 0, 100.5f, 100.5f, 0}},
    {"ChorusDelay", plat::ChorusParams{50, 0, 0, 1, 1, 10, 2}, plat::ChorusParams{50, 0, 0, 1, 1, 10.5f, 2}},
    {"FlangerDelay", plat::FlangerParams{50, 0, 0, 1, 1, 2, 2}, plat::FlangerParams{50, 0, 0, 1, 1, 2.5f, 2}},
    {"CompressorGain", plat::CompressorParams{0, 10, 200, -20, 3, 4}, plat::CompressorParams{20, 10, 200, -20, 3, 4}},
};

TEST_P(SoundEffectStep, MovesTheToneWithoutAStep) {
  // A tone through the first setting, the second given after 2 s at eight
  // instants: no step from one sample to the next in the 20 ms after it is
  // more than 1.5 times the largest of either setting held.
  const Change& c = GetParam();
  auto held = [&](const plat::SoundEffectParams& p) {
    return LargestStep(Mix(p, kSettle + kSecond, kSettle + kSecond, nullptr, Tone()), kSettle, kSecond);
  };
  const int larger = std::max(held(c.a), held(c.b));
  int worst = 0;
  for (size_t k = 0; k < 8; ++k) {
    const size_t at = kSettle + k * 1013;
    worst = std::max(worst, LargestStep(Mix(c.a, at + kTwentyMs, at, [&](size_t) { return c.b; }, Tone()), at,
                                        kTwentyMs));
  }
  RecordProperty("steps", "held " + std::to_string(larger) + ", changed " + std::to_string(worst));
  EXPECT_LE(worst, 1.5 * larger);
}

INSTANTIATE_TEST_SUITE_P(EachEffect, SoundEffectStep, testing::ValuesIn(kSteps),
                         [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// Every pair of an effect's corners, the ends of the settings that shape its
// sound, toggled.
struct CornerSet {
  const char* name;
  std::vector<plat::SoundEffectParams> corners;
  std::vector<uint32_t> every;
  size_t frames;  // how long each pair is toggled
};

std::ostream& operator<<(std::ostream& os, const CornerSet& c) { return os << c.name; }

// The 2^n corners of `n` settings, `make` taking which are at their high end.
template <class F>
std::vector<plat::SoundEffectParams> Corners(unsigned n, F make) {
  std::vector<plat::SoundEffectParams> out;
  for (unsigned bits = 0; bits < (1u << n); ++bits) out.push_back(make([bits](unsigned i) { return (bits >> i) & 1; }));
  return out;
}

const CornerSet kCornerSets[] = {
    {"Eq", Corners(3, [](auto high) {
       return plat::ParamEqParams{high(0) ? 16000.f : 80.f, high(1) ? 36.f : 1.f, high(2) ? 15.f : -15.f};
     }),
     {44, 128, kTwentyMs},
     2 * kSecond},
    {"Distortion", Corners(3, [](auto high) {
       return Distortion(high(0) ? 8000.f : 100.f, high(1) ? 8000.f : 100.f, high(2) ? 8000.f : 100.f);
     }),
     {44, 128, kTwentyMs},
     2 * kSecond},
    {"Reverb", Corners(4, [](auto high) {
       plat::ReverbParams p;
       p.decayTime = high(0) ? 20.f : 0.1f;
       p.decayHfRatio = high(1) ? 2.f : 0.1f;
       p.hfReference = high(2) ? 20000.f : 20.f;
       p.density = high(3) ? 100.f : 0.f;
       return p;
     }),
     {128, kTwentyMs},
     kSecond},
    {"Echo", Corners(3, [](auto high) {
       const float delay = high(0) ? 2000.f : 1.f;
       return plat::EchoParams{50, high(1) ? 100.f : 0.f, delay, delay, static_cast<int32_t>(high(2))};
     }),
     {128, kTwentyMs},
     2 * kSecond},
    {"Chorus", Corners(3, [](auto high) {
       return plat::ChorusParams{50, high(0) ? 100.f : 0.f, high(1) ? 99.f : -99.f, 1.1f, 1, high(2) ? 20.f : 0.f, 3};
     }),
     {128, kTwentyMs},
     2 * kSecond},
    {"Flanger", Corners(3, [](auto high) {
       return plat::FlangerParams{50, high(0) ? 100.f : 0.f, high(1) ? 99.f : -99.f, 0.25f, 1, high(2) ? 4.f : 0.f, 2};
     }),
     {128, kTwentyMs},
     2 * kSecond},
    {"Compressor", Corners(3, [](auto high) {
       return plat::CompressorParams{0, high(0) ? 500.f : 0.01f, 200, high(1) ? 0.f : -60.f, high(2) ? 100.f : 1.f, 4};
     }),
     {128, kTwentyMs},
     2 * kSecond},
    {"Gargle", Corners(2, [](auto high) {
       return plat::GargleParams{high(0) ? 1000u : 1u, uint32_t{high(1)}};
     }),
     {128, kTwentyMs},
     2 * kSecond},
};

class SoundEffectCorners : public SoundEffectMixing, public testing::WithParamInterface<CornerSet> {};

TEST_P(SoundEffectCorners, EveryPairToggledStaysWithinTheLouderHeld) {
  // Each pair of corners toggled at each rate (for 2 s, the room's for 1 s,
  // in which those that ran away went far over): its level stays within 3 dB
  // of the louder of the two held, and no 0.1 s falls silent.
  const CornerSet& set = GetParam();
  std::vector<double> held;
  for (const auto& c : set.corners) held.push_back(Held(c, set.frames));
  size_t over = 0, runs = 0;
  double worst = -1e9;
  for (size_t i = 0; i < set.corners.size(); ++i)
    for (size_t j = i + 1; j < set.corners.size(); ++j)
      for (uint32_t every : set.every) {
        const auto& a = set.corners[i];
        const auto& b = set.corners[j];
        const auto mix = Mix(a, set.frames, every, [&](size_t k) { return k % 2 ? b : a; });
        const double level = Level(mix, 0, set.frames) - std::max(held[i], held[j]);
        double quietest = 0;
        for (size_t from = 0; from + kStretch <= set.frames; from += kStretch)
          quietest = std::min(quietest, Level(mix, from, kStretch));
        EXPECT_GE(quietest, std::min(held[i], held[j]) - kSilentBelow) << "corners " << i << " and " << j;
        ++runs;
        worst = std::max(worst, level);
        if (level > kAbove) {
          ++over;
          ADD_FAILURE() << "corners " << i << " and " << j << " every " << every << ": " << Fixed(level)
                        << " dB over the louder held";
        }
      }
  RecordProperty("over", std::to_string(over) + " of " + std::to_string(runs) + ", worst " + Fixed(worst) + " dB");
}

INSTANTIATE_TEST_SUITE_P(EachEffect, SoundEffectCorners, testing::ValuesIn(kCornerSets),
                         [](const testing::TestParamInfo<CornerSet>& info) { return std::string(info.param.name); });

}  // namespace
