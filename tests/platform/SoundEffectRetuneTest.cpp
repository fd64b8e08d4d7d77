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

class SoundEffectRetune : public CaptureTest, public testing::WithParamInterface<Retune> {
 protected:
  // `frames` of the looping noise through the effect, starting with `first`
  // and given `next(k)` after the k-th `every` frames.
  std::vector<int16_t> Mix(const plat::SoundEffectParams& first, size_t frames, size_t every,
                           const std::function<plat::SoundEffectParams(size_t)>& next) {
    const auto kind = static_cast<SoundEffectKind>(first.index());
    auto b = Make16(1, plat::kMixRate, Noise(), plat::kSoundCtrlVolume | plat::kSoundCtrlEffects);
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

  // The level of a setting held still, once the effect has filled.
  double Held(const plat::SoundEffectParams& p) {
    return Level(Mix(p, kSettle + kWindow, kSettle + kWindow, nullptr), kSettle, kWindow);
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

// The default room with its treble cut, HF reference and HF ratio.
plat::ReverbParams Room(int32_t roomHf, float hfReference, float hfRatio = 0.83f) {
  plat::ReverbParams p;
  p.roomHf = roomHf;
  p.hfReference = hfReference;
  p.decayHfRatio = hfRatio;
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
