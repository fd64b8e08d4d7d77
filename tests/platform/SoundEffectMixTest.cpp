// The eight effects as the capture output delivers them, each measured on a
// test signal against what its parameters promise; and effects following the
// buffer's cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include "SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::SoundEffectKind;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = plat::kMixRate;
constexpr uint32_t kCtrlEffects = plat::kSoundCtrlVolume | plat::kSoundCtrlEffects;

class SoundEffectMix : public CaptureTest {
 protected:
  // A buffer of `samples` at the mix rate carrying one effect with `params`.
  std::unique_ptr<plat::SoundBuffer> WithEffect(unsigned channels, const std::vector<int16_t>& samples,
                                                const plat::SoundEffectParams& params) {
    auto b = Make16(channels, plat::kMixRate, samples, kCtrlEffects);
    const auto kind = static_cast<SoundEffectKind>(params.index());
    EXPECT_EQ(b->SetEffects(&kind, 1), SoundResult::Ok);
    plat::SoundEffect* e = nullptr;
    EXPECT_EQ(b->GetEffect(kind, 0, &e), SoundResult::Ok);
    EXPECT_EQ(e->SetParams(params), SoundResult::Ok);
    return b;
  }

  // Plays `b` once and returns each side of the next `frames` frames, full
  // scale 1.
  std::vector<std::vector<double>> Play(plat::SoundBuffer& b, size_t frames, uint32_t flags = 0) {
    EXPECT_EQ(b.Play(flags), SoundResult::Ok);
    const std::vector<int16_t> mix = capture->Pull(frames);
    std::vector<std::vector<double>> sides(2, std::vector<double>(frames));
    for (size_t i = 0; i < frames; ++i) {
      sides[0][i] = L(mix, i) / 32768.0;
      sides[1][i] = R(mix, i) / 32768.0;
    }
    return sides;
  }
};

// Interleaved samples of `channels` channels from a function of the frame.
template <class F>
std::vector<int16_t> Signal(unsigned channels, size_t frames, F f) {
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) s[i * channels + c] = static_cast<int16_t>(std::lround(32767 * f(i, c)));
  return s;
}

std::vector<int16_t> Sine(unsigned channels, size_t frames, double hz, double amplitude) {
  return Signal(channels, frames, [&](size_t i, unsigned) { return amplitude * std::sin(2 * kPi * hz * i / kRate); });
}

// Amplitude of the `hz` component of x[from, from + n).
double Component(const std::vector<double>& x, size_t from, size_t n, double hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    re += x[from + i] * std::cos(2 * kPi * hz * i / kRate);
    im += x[from + i] * std::sin(2 * kPi * hz * i / kRate);
  }
  return 2 * std::hypot(re, im) / n;
}

// The same over the whole cycles of `hz` from `from` on.
double ToneLevel(const std::vector<double>& x, size_t from, double hz) {
  const double cycles = std::floor((x.size() - from) * hz / kRate);
  return Component(x, from, static_cast<size_t>(std::lround(cycles * kRate / hz)), hz);
}

double Peak(const std::vector<double>& x, size_t from, size_t n) {
  double p = 0;
  for (size_t i = from; i < from + n; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

// The 60 dB time of a decay given as energies, one every `step` seconds:
// the energy still to come from `from` on, its fall from -5 dB to -25 dB
// fitted by a line; NaN when too few energies fall in that range.
double SixtyDbTime(const std::vector<double>& energies, size_t from, double step) {
  std::vector<double> rest(energies.size() + 1, 0.0);
  for (size_t i = energies.size(); i-- > from;) rest[i] = rest[i + 1] + energies[i];
  double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
  for (size_t i = from; i < energies.size(); ++i) {
    const double db = 10 * std::log10(rest[i] / rest[from]);
    if (db > -5) continue;
    if (db < -25) break;
    const double t = static_cast<double>(i) * step;
    n += 1;
    st += t;
    sd += db;
    stt += t * t;
    std_ += t * db;
  }
  if (n < 5) return NAN;
  return -60 / ((n * std_ - st * sd) / (n * stt - st * st));
}

struct Band {
  double lo, hi;  // Hz
};
constexpr size_t kWindow = 1024, kHop = 256;

// The energy of `x` in each band, one for every hop, from Hann windows.
std::vector<std::vector<double>> BandEnergies(const std::vector<double>& x, const std::vector<Band>& bands) {
  std::vector<std::vector<double>> out(bands.size());
  std::vector<std::complex<double>> a(kWindow);
  for (size_t from = 0; from + kWindow <= x.size(); from += kHop) {
    for (size_t i = 0; i < kWindow; ++i) a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / kWindow));
    Fft(a);
    for (size_t b = 0; b < bands.size(); ++b) {
      double e = 0;
      for (size_t k = 1; k < kWindow / 2; ++k) {
        const double hz = k * kRate / kWindow;
        if (hz >= bands[b].lo && hz < bands[b].hi) e += std::norm(a[k]);
      }
      out[b].push_back(e);
    }
  }
  return out;
}

TEST_F(SoundEffectMix, EchoRepeatsAtTheDelaysWithTheFeedback) {
  struct Echo {
    size_t frame;
    unsigned side;
    double level;
  };
  struct Case {
    const char* name;
    unsigned channels;
    bool impulseRight;
    plat::EchoParams params;
    std::vector<Echo> expect;  // every sample not listed is silent
  };
  const double a = 0.5;
  // Delays of 100 and 150 ms are 4410 and 6615 frames.
  const Case cases[] = {
      {"each side its own delay", 2, true, {50, 40, 100, 150, 0},
       {{0, 0, a / 2}, {0, 1, a / 2}, {4410, 0, a / 2}, {8820, 0, a * 0.2}, {13230, 0, a * 0.08},
        {6615, 1, a / 2}, {13230, 1, a * 0.2}}},
      {"pan delay crosses sides", 2, false, {50, 40, 100, 150, 1},
       {{0, 0, a / 2}, {4410, 0, a / 2}, {11025, 1, a * 0.2}, {15435, 0, a * 0.08}}},
      {"mono takes the left delay", 1, false, {75, 50, 100, 150, 1},
       {{0, 0, a / 4}, {0, 1, a / 4}, {4410, 0, a * 0.75}, {4410, 1, a * 0.75}, {8820, 0, a * 0.375},
        {8820, 1, a * 0.375}, {13230, 0, a * 0.1875}, {13230, 1, a * 0.1875}}},
      {"out of range: no wet share, delays clamped", 2, true, {-5, 40, 0.2f, 9000, 0}, {{0, 0, a}, {0, 1, a}}},
  };
  const size_t frames = 16000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = WithEffect(c.channels, Signal(c.channels, frames + 100, [&](size_t i, unsigned ch) {
                          return i == 0 && (ch == 0 || c.impulseRight) ? a : 0.0;
                        }),
                        c.params);
    auto out = Play(*b, frames);
    for (unsigned side = 0; side < 2; ++side) {
      std::vector<double> expect(frames, 0.0);
      for (const Echo& e : c.expect)
        if (e.side == side) expect[e.frame] = e.level;
      for (size_t i = 0; i < frames; ++i) ASSERT_NEAR(out[side][i], expect[i], 2 / 32768.0) << side << " " << i;
    }
  }
}

TEST_F(SoundEffectMix, ChorusAndFlangerMoveTheDelayWithTheirWave) {
  auto check = [&](const auto& p, double seconds) {
    SCOPED_TRACE(testing::Message() << (p.kChorus ? "chorus " : "flanger ") << p.delayMs << " ms, depth " << p.depth
                                    << ", " << p.frequency << " Hz");
    // Twenty clicks a cycle; each comes out delayed, split between the two
    // frames around its delay.
    const size_t every = static_cast<size_t>(std::lround(kRate / (20 * p.frequency)));
    const size_t frames = static_cast<size_t>(seconds * kRate);
    auto b = WithEffect(2, Signal(2, frames + 100, [&](size_t i, unsigned) { return i % every ? 0.0 : 0.5; }), p);
    auto out = Play(*b, frames);
    auto wave = [&](double cycle) {
      cycle -= std::floor(cycle);
      if (p.waveform == plat::kModulationSine) return std::sin(2 * kPi * cycle);
      return cycle < 0.25 ? 4 * cycle : cycle < 0.75 ? 2 - 4 * cycle : 4 * cycle - 4;
    };
    double low = 1e9, high = 0;
    for (unsigned side = 0; side < 2; ++side) {
      const double shift = side == 0 ? 0 : (p.phase - plat::kPhaseZero) * 0.25;
      for (size_t click = 0; click + every <= frames; click += every) {
        double sum = 0, moment = 0;
        for (size_t i = click; i < click + every; ++i) {
          sum += out[side][i];
          moment += out[side][i] * static_cast<double>(i - click);
        }
        ASSERT_NEAR(sum, 0.5, 0.05) << click;  // more while the delay grows
        const double delayMs = moment / sum / kRate * 1000;
        // The delay when the click comes out.
        double expectMs = 0;
        for (int k = 0; k < 4; ++k) {
          const double t = static_cast<double>(click) / kRate + expectMs / 1000;
          expectMs = std::max(1000 / kRate, p.delayMs * (1 + p.depth / 100 * wave(p.frequency * t + shift)));
        }
        ASSERT_NEAR(delayMs, expectMs, 0.005) << side << " " << click;
        low = std::min(low, delayMs);
        high = std::max(high, delayMs);
      }
    }
    // The clicks come near both bounds of the sweep.
    const double swing = p.delayMs * p.depth / 100;
    EXPECT_NEAR(high, p.delayMs + swing, 0.15 * swing);
    EXPECT_NEAR(low, std::max(1000 / kRate, p.delayMs - swing), 0.15 * swing);
  };
  check(plat::ChorusParams{100, 10, 0, 1.1f, plat::kModulationSine, 16, plat::kPhasePlus90}, 1.0);
  check(plat::ChorusParams{100, 50, 0, 2, plat::kModulationTriangle, 10, plat::kPhasePlus180}, 0.6);
  check(plat::FlangerParams{100, 100, 0, 1, plat::kModulationSine, 2, plat::kPhaseZero}, 1.0);
  check(plat::FlangerParams{100, 50, 0, 5, plat::kModulationTriangle, 3, plat::kPhaseMinus90}, 0.4);
}

TEST_F(SoundEffectMix, CompressorLowersWhatPassesTheThresholdAndRecovers) {
  struct Case {
    plat::CompressorParams params;
    double loud;  // amplitude of the tone before it drops to 0.01
  };
  const Case cases[] = {
      {{0, 10, 200, -20, 4, 0}, 0.5},
      {{6, 5, 100, -30, 2, 4}, 0.5},
      {{0, 1, 300, -10, 100, 2}, 0.9},
  };
  const size_t loudFrames = 44100, frames = 3 * 44100;
  const double quiet = 0.01;
  for (const Case& c : cases) {
    const plat::CompressorParams& p = c.params;
    SCOPED_TRACE(testing::Message() << "threshold " << p.thresholdDb << ", ratio " << p.ratio);
    auto b = WithEffect(2, Signal(2, frames, [&](size_t i, unsigned) {
                          return (i < loudFrames ? c.loud : quiet) * std::sin(2 * kPi * 1000 * i / kRate);
                        }),
                        p);
    auto out = Play(*b, frames);
    const double over = Db(c.loud) - p.thresholdDb;
    const double expectDb = p.thresholdDb + over / p.ratio + p.gainDb;
    // After the attack: the level above the threshold divided by the ratio.
    const size_t settled = static_cast<size_t>(10 * p.attackMs * kRate / 1000);
    for (size_t at = settled; at + 441 <= loudFrames; at += 441)
      ASSERT_NEAR(Db(Peak(out[0], at, 441)), expectDb, 0.3) << at;
    // Just after the drop the gain is still down; after the release it is
    // back to the gain alone.
    EXPECT_LT(Db(Peak(out[0], loudFrames + 441, 441)), Db(quiet) + p.gainDb - 0.5 * over * (1 - 1 / p.ratio));
    const size_t released = loudFrames + static_cast<size_t>(6 * p.releaseMs * kRate / 1000);
    EXPECT_NEAR(Db(Peak(out[0], released, 441)), Db(quiet) + p.gainDb, 0.2);
    // The level is read ahead of the sound by the predelay.
    const size_t lead = static_cast<size_t>(std::lround(p.predelayMs * kRate / 1000));
    EXPECT_EQ(out[0][lead], 0.0);
    EXPECT_NE(out[0][lead + 1], 0.0);
  }
}

TEST_F(SoundEffectMix, DistortionAddsHarmonicsThatGrowWithTheEdge) {
  const size_t frames = 22050, from = 4410, n = 17640;  // 400 cycles of 1 kHz after settling
  double last = -200;
  for (float edge : {0.f, 5.f, 20.f, 50.f, 100.f}) {
    SCOPED_TRACE(edge);
    auto b = WithEffect(1, Sine(1, frames, 1000, 0.25), plat::DistortionParams{0, edge, 3000, 8000, 8000});
    auto out = Play(*b, frames);
    const double fundamental = Component(out[0], from, n, 1000);
    double harmonics = 0;
    for (int h = 2; h <= 9; ++h) harmonics += std::pow(Component(out[0], from, n, 1000.0 * h), 2);
    const double ratioDb = 10 * std::log10(harmonics / (fundamental * fundamental) + 1e-20);
    if (edge == 0) {
      EXPECT_LT(ratioDb, -50);
    } else {
      EXPECT_GT(ratioDb, last + 3);
    }
    last = ratioDb;
  }
  EXPECT_GT(last, -12);
}

TEST_F(SoundEffectMix, GargleSweepsTheLevelAtTheRate) {
  struct Case {
    uint32_t rate, shape;
    uint32_t heard;  // the rate in effect
  };
  const Case cases[] = {
      {20, plat::kGargleTriangle, 20}, {20, plat::kGargleSquare, 20}, {441, plat::kGargleTriangle, 441},
      {100, plat::kGargleSquare, 100}, {5000, plat::kGargleTriangle, 1000}, {0, 7, 1},
  };
  const size_t frames = 44100;
  const double level = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, shape " << c.shape);
    auto b = WithEffect(2, Signal(2, frames, [&](size_t, unsigned) { return level; }),
                        plat::GargleParams{c.rate, c.shape});
    auto out = Play(*b, frames);
    const bool square = c.shape != plat::kGargleTriangle;
    for (size_t i = 0; i < frames; ++i) {
      const double cycle = std::fmod(static_cast<double>(i) * c.heard / kRate, 1.0);
      const double m = square ? (cycle < 0.5 ? 1.0 : 0.0) : 1 - std::fabs(1 - 2 * cycle);
      // A square's edges may fall a frame either way.
      const double tolerance = square && std::fabs(std::fmod(cycle + 1e-3, 0.5)) < 2e-3 ? 1.0 : 2 / 32768.0;
      ASSERT_NEAR(out[0][i], level * m, tolerance) << i;
      ASSERT_EQ(out[1][i], out[0][i]) << i;
    }
  }
}

TEST_F(SoundEffectMix, ParamEqPeaksAtTheCentreWithHalfTheGainHalfABandwidthAway) {
  struct Case {
    float center, semitones, gain;
  };
  const Case cases[] = {{1000, 12, 12}, {250, 24, -9}, {4000, 6, 15}, {2000, 36, -15}, {12000, 4, 6}, {80, 12, 10}};
  const size_t frames = 44100, from = 22050;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.center << " Hz, " << c.semitones << " semitones, " << c.gain << " dB");
    const double half = std::pow(2.0, c.semitones / 24);
    for (double at : {1.0, 1 / half, half}) {
      const double hz = c.center * at;
      SCOPED_TRACE(hz);
      auto b = WithEffect(1, Sine(1, frames, hz, 0.1), plat::ParamEqParams{c.center, c.semitones, c.gain});
      auto out = Play(*b, frames);
      const double gainDb = Db(ToneLevel(out[0], from, hz) / 0.1);
      EXPECT_NEAR(gainDb, at == 1.0 ? c.gain : c.gain / 2, at == 1.0 ? 0.5 : std::fabs(c.gain) * 0.1);
    }
  }
}

TEST_F(SoundEffectMix, ReverbDecaysInItsDecayTime) {
  for (uint32_t preset : {plat::kReverbRoom, plat::kReverbBathroom, plat::kReverbConcertHall, plat::kReverbArena}) {
    SCOPED_TRACE(preset);
    const SoundEffectKind kind = SoundEffectKind::Reverb;
    // A short smooth pulse: its sound lies well below the treble, whose
    // decay the HF ratio shortens.
    const size_t pulse = 64;
    plat::ReverbParams p;
    auto b = Make16(1, plat::kMixRate, Signal(1, 200000, [&](size_t i, unsigned) {
                      return i < pulse ? 0.9 * std::pow(std::sin(kPi * i / pulse), 2) : 0.0;
                    }),
                    kCtrlEffects);
    ASSERT_EQ(b->SetEffects(&kind, 1), SoundResult::Ok);
    plat::SoundEffect* e = nullptr;
    ASSERT_EQ(b->GetEffect(kind, 0, &e), SoundResult::Ok);
    ASSERT_EQ(e->SetReverbPreset(preset), SoundResult::Ok);
    ASSERT_EQ(e->GetParams(&p), SoundResult::Ok);
    const size_t frames = std::min<size_t>(200000, static_cast<size_t>((0.8 * p.decayTime + 0.2) * kRate));
    auto out = Play(*b, frames);
    // Below 1 kHz: two first-order low passes.
    std::vector<double> low(frames);
    const double k = std::exp(-2 * kPi * 1000 / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
      s1 = out[0][i] + k * (s1 - out[0][i]);
      s2 = s1 + k * (s2 - s1);
      low[i] = s2;
    }
    // The energy still to come, from the late reverb on: its fall from
    // -5 dB to -25 dB, fitted by a line, gives the 60 dB time.
    const size_t start = static_cast<size_t>((p.reflectionsDelay + p.reverbDelay + 0.05) * kRate);
    std::vector<double> energies(frames);
    for (size_t i = 0; i < frames; ++i) energies[i] = low[i] * low[i];
    EXPECT_NEAR(SixtyDbTime(energies, start, 1 / kRate), p.decayTime, 0.1 * p.decayTime);
  }
}

TEST_F(SoundEffectMix, EveryRoomsBassTrebleAndWholeSoundDecayInTheirTimes) {
  // 0.1 s of noise into each room with its treble uncut (the times are
  // measured here, not the treble's level), and what the room adds to it by
  // bands. Where the treble outlasts the bass, the bass falls by 60 dB in
  // the decay time and the treble above 8 kHz in the decay time × the HF
  // ratio; where it is shorter, the treble ends no later (the diffusers
  // themselves ring for about 0.15 s). The whole sound lies in between.
  const size_t burst = 4410;
  for (uint32_t preset = 0; preset < plat::kReverbPresetCount; ++preset) {
    SCOPED_TRACE(preset);
    plat::SoundEffect room(SoundEffectKind::Reverb);
    ASSERT_EQ(room.SetReverbPreset(preset), SoundResult::Ok);
    plat::ReverbParams p;
    ASSERT_EQ(room.GetParams(&p), SoundResult::Ok);
    p.roomHf = 0;
    const double bass = p.decayTime, treble = p.decayTime * p.decayHfRatio;
    const double start = burst / kRate + p.reflectionsDelay + p.reverbDelay + 0.05;
    const size_t frames = static_cast<size_t>((start + 1.5 * std::max(bass, treble) + 0.5) * kRate);
    uint32_t seed = 1;
    const std::vector<int16_t> noise = Signal(1, frames, [&](size_t i, unsigned) {
      seed = seed * 1664525u + 1013904223u;
      return i < burst ? (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) : 0.0;
    });
    auto b = WithEffect(1, noise, p);
    std::vector<double> added = Play(*b, frames)[0];
    for (size_t i = 0; i < burst; ++i) added[i] -= noise[i] / 32768.0;
    const auto e = BandEnergies(added, {{0, 1000}, {8000, kRate}, {0, kRate}});
    const size_t from = static_cast<size_t>(start * kRate) / kHop;
    const double step = kHop / kRate;
    const double high = SixtyDbTime(e[1], from, step);
    if (p.decayHfRatio >= 1) {
      EXPECT_NEAR(SixtyDbTime(e[0], from, step), bass, 0.1 * bass);
      EXPECT_NEAR(high, treble, 0.1 * treble);
    } else {
      EXPECT_LE(high, std::max(1.1 * treble, 0.2));
    }
    const double whole = SixtyDbTime(e[2], from, step);
    EXPECT_GE(whole, 0.9 * std::min(bass, treble));
    EXPECT_LE(whole, 1.1 * std::max(bass, treble));
  }
}

TEST_F(SoundEffectMix, ATrebleThatOutlastsTheBassStillEnds) {
  // A click through a room of 1 s whose treble lasts 1.3 or 2 times as long
  // leaves not one step of the output 10 s on.
  for (float ratio : {1.3f, 2.0f}) {
    SCOPED_TRACE(ratio);
    plat::ReverbParams p;
    p.decayTime = 1;
    p.decayHfRatio = ratio;
    const size_t frames = 11 * 44100;
    auto b = WithEffect(1, Signal(1, frames, [](size_t i, unsigned) { return i == 0 ? 1.0 : 0.0; }), p);
    const auto out = Play(*b, frames);
    EXPECT_EQ(Peak(out[0], 10 * 44100, 44100), 0.0);
  }
}

TEST_F(SoundEffectMix, TheRoomsTrebleCutLeavesItsBass) {
  // Steady tones through the default room with its treble cut, against the
  // uncut room: what the room adds keeps its level below 1 kHz and falls by
  // the cut from an octave above the reference (5 kHz) up.
  const size_t frames = 110250, from = 66150;
  auto added = [&](double hz, int32_t roomHf) {
    plat::ReverbParams p;
    p.roomHf = roomHf;
    const std::vector<int16_t> tone = Sine(1, frames, hz, 0.5);
    auto b = WithEffect(1, tone, p);
    std::vector<double> out = Play(*b, frames)[0];
    for (size_t i = 0; i < frames; ++i) out[i] -= tone[i] / 32768.0;
    return Component(out, from, 44100, hz);
  };
  for (double hz : {100.0, 250.0, 500.0, 900.0, 10000.0, 16000.0}) {
    SCOPED_TRACE(hz);
    const double uncut = added(hz, 0);
    for (int32_t roomHf : {-6000, -10000}) {
      SCOPED_TRACE(roomHf);
      const double gainDb = Db(added(hz, roomHf) / uncut);
      if (hz < 1000)
        EXPECT_NEAR(gainDb, 0, 1);
      else if (roomHf == -6000)
        EXPECT_NEAR(gainDb, -60, 1.5);
      else
        EXPECT_LT(gainDb, -90);  // below the output's last bit
    }
  }
}

TEST_F(SoundEffectMix, ADensityTurnedToAndFroWhilePlayingKeepsTheRoomsLevel) {
  // A looping second of noise at -11 dBFS through a room whose density goes
  // between 0 and 100 every 20 ms for a minute: every second of the mix stays
  // within 1 dB of the room's steady level, no sample clipped, and what the
  // room adds within 2 dB of its own.
  constexpr size_t kSecond = 44100, kToggle = 882;
  uint32_t seed = 1;
  const double amplitude = std::pow(10.0, -11 / 20.0) * std::sqrt(3.0);
  const std::vector<int16_t> noise = Signal(1, kSecond, [&](size_t, unsigned) {
    seed = seed * 1664525u + 1013904223u;
    return amplitude * (static_cast<double>(seed >> 8) / (1 << 23) - 1);
  });
  // The mix's level and the room's share of it in each second, in dBFS.
  struct Level {
    double mix, added;
  };
  auto levels = [&](const std::vector<int16_t>& mix) {
    std::vector<Level> out;
    for (size_t from = 0; from + kSecond <= mix.size() / 2; from += kSecond) {
      double mixEnergy = 0, addedEnergy = 0;
      for (size_t i = from; i < from + kSecond; ++i) {
        const double v = L(mix, i) / 32768.0, added = v - noise[i % kSecond] / 32768.0;
        mixEnergy += v * v;
        addedEnergy += added * added;
      }
      out.push_back({10 * std::log10(mixEnergy / kSecond), 10 * std::log10(addedEnergy / kSecond)});
    }
    return out;
  };
  plat::ReverbParams defaults, longRoom;
  longRoom.decayTime = 5;
  longRoom.decayHfRatio = 1;
  longRoom.roomHf = 0;
  for (const plat::ReverbParams& room : {defaults, longRoom}) {
    SCOPED_TRACE(room.decayTime);
    auto steadyRoom = WithEffect(1, noise, room);
    ASSERT_EQ(steadyRoom->Play(plat::kSoundPlayLooping), SoundResult::Ok);
    const Level steady = levels(capture->Pull(12 * kSecond)).back();
    ASSERT_EQ(steadyRoom->Stop(), SoundResult::Ok);

    auto b = WithEffect(1, noise, room);
    plat::SoundEffect* e = nullptr;
    ASSERT_EQ(b->GetEffect(SoundEffectKind::Reverb, 0, &e), SoundResult::Ok);
    ASSERT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
    std::vector<int16_t> mix;
    plat::ReverbParams p = room;
    for (size_t done = 0; done < 60 * kSecond; done += kToggle) {
      const std::vector<int16_t> part = capture->Pull(kToggle);
      mix.insert(mix.end(), part.begin(), part.end());
      p.density = 100 - p.density;
      ASSERT_EQ(e->SetParams(p), SoundResult::Ok);
    }
    EXPECT_EQ(Status(*b), plat::kSoundStatusPlaying | plat::kSoundStatusLooping);
    const auto clipped = std::count_if(mix.begin(), mix.end(), [](int16_t v) { return v <= -32767 || v >= 32767; });
    EXPECT_EQ(clipped, 0);
    // The first second off, if any (the room's share from the second second
    // on, once the room has filled).
    const std::vector<Level> heard = levels(mix);
    auto firstOff = [&](double Level::*level, size_t from, double tolerance) {
      for (size_t s = from; s < heard.size(); ++s)
        if (!(std::fabs(heard[s].*level - steady.*level) <= tolerance))
          return testing::Message() << "second " << s << ": " << heard[s].*level << " dBFS";
      return testing::Message() << "none";
    };
    EXPECT_EQ(firstOff(&Level::mix, 0, 1).GetString(), "none") << "steady " << steady.mix << " dBFS";
    EXPECT_EQ(firstOff(&Level::added, 1, 2).GetString(), "none") << "steady " << steady.added << " dBFS";
  }
}

TEST_F(SoundEffectMix, EffectsFollowTheCursor) {
  // An echo 100 ms behind a click that starts a looping second of sound.
  const size_t frames = 44100;
  const plat::EchoParams echo{50, 0, 100, 100, 0};
  auto b = WithEffect(2, Signal(2, frames, [&](size_t i, unsigned) { return i == 0 ? 0.5 : 0.0; }), echo);

  // Moving the cursor drops the echo still to come.
  auto out = Play(*b, 2000, plat::kSoundPlayLooping);
  EXPECT_EQ(out[0][0], 0.25);
  ASSERT_EQ(b->SetCurrentPosition(20000 * 4), SoundResult::Ok);
  out = Play(*b, 4000, plat::kSoundPlayLooping);
  for (double v : out[0]) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(PlayCursor(*b), 24000u * 4);

  // Over the loop's seam the click and its echo come as without one.
  out = Play(*b, 30000, plat::kSoundPlayLooping);
  EXPECT_EQ(out[0][20100], 0.25);
  EXPECT_EQ(out[0][20100 + 4410], 0.25);
  EXPECT_EQ(PlayCursor(*b), 9900u * 4);
  ASSERT_EQ(b->Stop(), SoundResult::Ok);

  // A one-shot play ends with its sound, echo and all, and starts afresh.
  ASSERT_EQ(b->SetCurrentPosition(frames * 4 - 400), SoundResult::Ok);
  out = Play(*b, 500);
  EXPECT_EQ(Status(*b), 0u);
  EXPECT_EQ(PlayCursor(*b), frames * 4);
  for (double v : out[1]) ASSERT_EQ(v, 0.0);
  out = Play(*b, 5000);
  EXPECT_EQ(out[0][0], 0.25);
  EXPECT_EQ(out[0][4410], 0.25);
}

TEST_F(SoundEffectMix, ASoundStoppedAtItsStartPlaysItsEffectsAfresh) {
  // A looping tone of 128 frames at half the mix rate, through an echo 1 ms
  // behind it: after one pass the cursor is back at the start; stopped there
  // and played again, it sounds as it did the first time, with no echo of
  // the pass before.
  auto b = Make16(1, plat::kMixRate / 2, Sine(1, 128, 1000, 0.5), kCtrlEffects);
  const SoundEffectKind kind = SoundEffectKind::Echo;
  ASSERT_EQ(b->SetEffects(&kind, 1), SoundResult::Ok);
  plat::SoundEffect* e = nullptr;
  ASSERT_EQ(b->GetEffect(kind, 0, &e), SoundResult::Ok);
  ASSERT_EQ(e->SetParams(plat::EchoParams{50, 0, 1, 1, 0}), SoundResult::Ok);
  const auto first = Play(*b, 256, plat::kSoundPlayLooping);
  ASSERT_EQ(b->Stop(), SoundResult::Ok);
  ASSERT_EQ(PlayCursor(*b), 0u);
  const auto again = Play(*b, 256, plat::kSoundPlayLooping);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(again[0][i], first[0][i]) << i;
}

}  // namespace
