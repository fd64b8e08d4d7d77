// Mono buffers placed in space as the capture output delivers them: level
// from distance and cone, sides from the direction in the listener's frame,
// rate from the Doppler shift, deferred settings at the commit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::Sound3DApply;
using plat::Sound3DMode;
using plat::Sound3DParams;
using plat::SoundListenerParams;
using plat::SoundVector;

constexpr double kPi = 3.14159265358979323846;
// Volume control comes with 3D because the last test also sets a volume on a buffer made with
// these flags.
constexpr uint32_t kCtrl3D = plat::kSoundCtrlVolume | plat::kSoundCtrl3D;

// Adds a primary buffer and its listener to the capture fixture. The tests place a looping source,
// pull frames from the capture output and compare what each side delivers with the source's own
// samples.
class Sound3DMix : public CaptureTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first: the primary buffer is created on its device.
    CaptureTest::SetUp();
    ASSERT_EQ(device->CreatePrimaryBuffer(plat::kSoundCtrl3D, &primary), SoundResult::Ok);
    ASSERT_EQ(primary->GetListener(&listener), SoundResult::Ok);
  }

  // A looping mono buffer of `samples` at `rate`, and its 3D part.
  std::unique_ptr<plat::SoundBuffer> Placed(const std::vector<int16_t>& samples, plat::Sound3DBuffer** b3,
                                            unsigned rate = plat::kMixRate) {
    // The caller owns the returned buffer, which is already playing, and has to keep it while it
    // listens; b3 is a plain pointer obtained from that buffer.
    auto b = Make16(1, rate, samples, kCtrl3D);
    EXPECT_EQ(b->Get3D(b3), SoundResult::Ok);
    EXPECT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
    return b;
  }

  // The level of each side over the next frames, against the source's.
  std::pair<double, double> Levels(double source) {
    // The last of the 100 frames stands for the level, so the 99 before it go unchecked. With a
    // source of 20000, a sample of 10000 reads as 0.5. Each call also moves playback on, which is
    // why the sources loop.
    const std::vector<int16_t> mix = capture->Pull(100);
    return {L(mix, 99) / source, R(mix, 99) / source};
  }

  std::unique_ptr<plat::SoundPrimaryBuffer> primary;
  // Not owned: it is obtained from primary.
  plat::SoundListener* listener = nullptr;
};

Sound3DParams At(float x, float y, float z) {
  Sound3DParams p;
  p.position = {x, y, z};
  return p;
}

TEST_F(Sound3DMix, DistanceDirectionAndConeSetEachSidesLevel) {
  struct Case {
    const char* name;
    Sound3DParams source;
    SoundListenerParams listener;
    double left, right;  // gains
  };
  // Takes the parameters by value, so a table row can alter a few fields of At() in place and hand
  // back the changed copy.
  auto with = [](Sound3DParams p, auto change) {
    change(p);
    return p;
  };
  SoundListenerParams ahead, turned, rolloff2, rolloff0, moved, farLeft;
  // Facing the other way along z swaps the sides: a source at x = 3 moves from the right ear to
  // the left.
  turned.front = {0, 0, -1};
  rolloff2.rolloffFactor = 2;
  // Without rolloff the level no longer falls with distance, so these cases hear the direction
  // alone.
  rolloff0.rolloffFactor = 0;
  moved.position = {100, 0, 0};
  // Facing along x puts +z on the left, so the source at (100, 0, 2), two units from this
  // listener, is heard at 0.5 on the left and not at all on the right.
  moved.front = {1, 0, 0};
  // Against a source at 3e38 the difference is 6e38, more than a float can hold, so the offset
  // must not be worked out in floats.
  farLeft.position = {-3e38f, 0, 0};
  farLeft.rolloffFactor = 0;
  // The side nearer the source keeps the full level and the other gets sqrt(1 - x), x being the
  // sideways part of the unit direction. At 45 degrees x is 0.707 and the far side 0.541; on the
  // diagonal of three equal axes x is 0.577 and the far side 0.650.
  const double s45 = std::sqrt(1 - std::sqrt(0.5)), diagonal = std::sqrt(1 - std::sqrt(1 / 3.0));
  // The expected levels follow min / (min + rolloff * (d - min)), with d held between the minimum
  // and maximum distance. At d = 2 and minimum 1 this gives 1/2, and with rolloff 2 it gives 1 /
  // (1 + 2) = 1/3.
  const Case cases[] = {
      {"at the listener", At(0, 0, 0), ahead, 1, 1},
      {"within the minimum distance", At(0, 0.5f, 0.5f), ahead, 1, 1},
      {"twice the minimum distance ahead", At(0, 0, 2), ahead, 0.5, 0.5},
      {"twice the minimum distance behind", with(At(0, 0, -8), [](auto& p) { p.minDistance = 4; }), ahead, 0.5, 0.5},
      {"four times, above", At(0, 4, 0), ahead, 0.25, 0.25},
      {"at the maximum distance", with(At(0, 0, 5), [](auto& p) { p.maxDistance = 5; }), ahead, 0.2, 0.2},
      {"beyond the maximum distance", with(At(0, 0, 50), [](auto& p) { p.maxDistance = 5; }), ahead, 0.2, 0.2},
      {"rolloff 2", At(0, 0, 2), rolloff2, 1.0 / 3, 1.0 / 3},
      {"rolloff 0", At(0, 0, 20), rolloff0, 1, 1},
      // Distances beyond the floats' range are still far.
      {"1e38 on each axis: beyond the maximum distance", At(1e38f, 1e38f, 1e38f), ahead, 0, 0},
      {"1e38 on each axis, rolloff 0: from its side", At(1e38f, 1e38f, 1e38f), rolloff0, diagonal, 1},
      {"6e38 apart, rolloff 0", At(3e38f, 0, 0), farLeft, 0, 1},
      {"to the right", At(3, 0, 0), ahead, 0, 1.0 / 3},
      {"to the left", At(-3, 0, 0), ahead, 1.0 / 3, 0},
      {"to the right, listener turned round", At(3, 0, 0), turned, 1.0 / 3, 0},
      {"ahead right", At(1, 0, 1), ahead, s45 / std::sqrt(2), 1 / std::sqrt(2)},
      {"listener moved and facing along x", At(100, 0, 2), moved, 0.5, 0},
      {"head-relative ignores the listener", with(At(2, 0, 0), [](auto& p) { p.mode = Sound3DMode::HeadRelative; }),
       moved, 0, 0.5},
      {"disabled", with(At(2, 0, 0), [](auto& p) { p.mode = Sound3DMode::Disabled; }), moved, 1, 1},
      {"cone facing the listener",
       with(At(0, 0, 2),
            [](auto& p) {
              // The source sits at z = 2, so this points its cone straight at the listener: 0
              // degrees off the axis, inside the 45 to either side, and the outside volume has no
              // effect.
              p.coneOrientation = {0, 0, -1};
              p.insideConeAngle = 90;
              p.outsideConeAngle = 180;
              p.coneOutsideVolume = -600;
            }),
       ahead, 0.5, 0.5},
      {"cone facing away",
       with(At(0, 0, 2),
            [](auto& p) {
              // The orientation stays at its default, which points away from the listener here.
              // The whole outside volume applies: -600 hundredths of a decibel is a factor of
              // 10^-0.3, about 0.5, on top of the 0.5 from distance.
              p.insideConeAngle = 90;
              p.outsideConeAngle = 180;
              p.coneOutsideVolume = -600;
            }),
       ahead, 0.5 * std::pow(10, -0.3), 0.5 * std::pow(10, -0.3)},
      {"cone side-on, two thirds of the way out",
       with(At(0, 0, 2),
            [](auto& p) {
              // The listener is 90 degrees off this axis. The half angles are 30 and 120, so it
              // lies (90 - 30) / (120 - 30) = 2/3 of the way out, and 2/3 of -600 is -400, a
              // factor of 10^-0.2.
              p.coneOrientation = {1, 0, 0};
              p.insideConeAngle = 60;
              p.outsideConeAngle = 240;
              p.coneOutsideVolume = -600;
            }),
       ahead, 0.5 * std::pow(10, -0.2), 0.5 * std::pow(10, -0.2)},
  };
  // A constant signal makes any frame show the gain directly; the tolerance of 0.002 below is 40
  // steps at this level.
  const int16_t level = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Sound3DBuffer* b3 = nullptr;
    auto b = Placed(std::vector<int16_t>(1000, level), &b3);
    // The cases share one listener, so the full set is written every time and nothing of the
    // previous case stays behind.
    ASSERT_EQ(listener->SetParams(c.listener, Sound3DApply::Immediate), SoundResult::Ok);
    ASSERT_EQ(b3->SetParams(c.source, Sound3DApply::Immediate), SoundResult::Ok);
    auto [left, right] = Levels(level);
    EXPECT_NEAR(left, c.left, 0.002);
    EXPECT_NEAR(right, c.right, 0.002);
  }
}

TEST_F(Sound3DMix, VectorsThatAreNotFiniteAndDistancesThatAreNotPositiveAreRefused) {
  // A source two units to the right, heard at half level on the right only,
  // keeps its place and the listener its own when a setting is refused, at
  // once or deferred; nothing of it comes with the next commit.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  using SourceChange = std::function<void(Sound3DParams&)>;
  // Each entry spoils a single field of parameters that are otherwise accepted, so a refusal can
  // come from that field alone.
  const std::pair<const char*, SourceChange> sources[] = {
      {"position +inf", [&](auto& p) { p.position.x = inf; }},
      {"position -inf", [&](auto& p) { p.position.z = -inf; }},
      {"position NaN", [&](auto& p) { p.position.y = nan; }},
      {"velocity inf", [&](auto& p) { p.velocity.z = inf; }},
      {"velocity NaN", [&](auto& p) { p.velocity.x = nan; }},
      {"cone orientation inf", [&](auto& p) { p.coneOrientation.x = inf; }},
      {"cone orientation NaN", [&](auto& p) { p.coneOrientation.z = nan; }},
      {"minimum distance 0", [&](auto& p) { p.minDistance = 0; }},
      {"minimum distance -1", [&](auto& p) { p.minDistance = -1; }},
      {"minimum distance NaN", [&](auto& p) { p.minDistance = nan; }},
      {"minimum distance inf", [&](auto& p) { p.minDistance = inf; }},
      {"maximum distance 0", [&](auto& p) { p.maxDistance = 0; }},
      {"maximum distance -1", [&](auto& p) { p.maxDistance = -1; }},
      {"maximum distance NaN", [&](auto& p) { p.maxDistance = nan; }},
      {"maximum distance inf", [&](auto& p) { p.maxDistance = inf; }},
  };
  using ListenerCall = std::function<SoundResult(plat::SoundListener&, Sound3DApply)>;
  auto with = [](auto change) {
    // The change is captured by value because the returned call outlives this function's argument.
    // It starts from default parameters, so the other fields stay valid.
    return [change](plat::SoundListener& l, Sound3DApply apply) {
      SoundListenerParams p;
      change(p);
      return l.SetParams(p, apply);
    };
  };
  // The first four go through the setters for one property, the rest through SetParams. Zero is
  // listed as refused for the distance factor but not for rolloff or Doppler, where other tests
  // here use it as a valid setting.
  const std::pair<const char*, ListenerCall> listeners[] = {
      {"position inf", [&](auto& l, auto apply) { return l.SetPosition(inf, 0, 0, apply); }},
      {"position NaN", [&](auto& l, auto apply) { return l.SetPosition(0, 0, nan, apply); }},
      {"front NaN", [&](auto& l, auto apply) { return l.SetOrientation(nan, 0, 1, 0, 1, 0, apply); }},
      {"top -inf", [&](auto& l, auto apply) { return l.SetOrientation(0, 0, 1, 0, -inf, 0, apply); }},
      {"all, position inf", with([&](auto& p) { p.position.y = inf; })},
      {"all, velocity NaN", with([&](auto& p) { p.velocity.z = nan; })},
      {"all, front inf", with([&](auto& p) { p.front.z = inf; })},
      {"all, top NaN", with([&](auto& p) { p.top.x = nan; })},
      {"distance factor 0", with([&](auto& p) { p.distanceFactor = 0; })},
      {"distance factor -1", with([&](auto& p) { p.distanceFactor = -1; })},
      {"distance factor NaN", with([&](auto& p) { p.distanceFactor = nan; })},
      {"distance factor inf", with([&](auto& p) { p.distanceFactor = inf; })},
      {"rolloff factor NaN", with([&](auto& p) { p.rolloffFactor = nan; })},
      {"Doppler factor NaN", with([&](auto& p) { p.dopplerFactor = nan; })},
  };
  plat::Sound3DBuffer* b3 = nullptr;
  auto b = Placed(std::vector<int16_t>(1000, 20000), &b3);
  const Sound3DParams there = At(2, 0, 0);
  ASSERT_EQ(b3->SetParams(there, Sound3DApply::Immediate), SoundResult::Ok);
  auto heardThere = [&] {
    auto [left, right] = Levels(20000);
    // Exactly zero, without a tolerance: a source straight to the right leaves nothing on the
    // left.
    EXPECT_EQ(left, 0);
    EXPECT_NEAR(right, 0.5, 0.002);
  };
  for (Sound3DApply apply : {Sound3DApply::Immediate, Sound3DApply::Deferred}) {
    SCOPED_TRACE(apply == Sound3DApply::Immediate ? "at once" : "deferred");
    for (const auto& [name, change] : sources) {
      SCOPED_TRACE(name);
      Sound3DParams p = there;
      change(p);
      EXPECT_EQ(b3->SetParams(p, apply), SoundResult::InvalidParam);
      // Committing after a refusal brings out anything the refused call had left pending; without
      // it a deferred leftover would go unnoticed.
      ASSERT_EQ(listener->CommitDeferred(), SoundResult::Ok);
      Sound3DParams got;
      ASSERT_EQ(b3->GetParams(&got), SoundResult::Ok);
      EXPECT_EQ(got, there);
      heardThere();
    }
    for (const auto& [name, call] : listeners) {
      SCOPED_TRACE(name);
      EXPECT_EQ(call(*listener, apply), SoundResult::InvalidParam);
      ASSERT_EQ(listener->CommitDeferred(), SoundResult::Ok);
      SoundListenerParams got;
      ASSERT_EQ(listener->GetParams(&got), SoundResult::Ok);
      // No listener setting is accepted in this test, so the parameters must still be the default
      // ones.
      EXPECT_EQ(got, SoundListenerParams{});
      heardThere();
    }
  }
}

TEST_F(Sound3DMix, DeferredSettingsAreHeardAtTheCommit) {
  plat::Sound3DBuffer* b3 = nullptr;
  auto b = Placed(std::vector<int16_t>(1000, 20000), &b3);
  ASSERT_EQ(b3->SetParams(At(2, 0, 0), Sound3DApply::Deferred), SoundResult::Ok);
  // Still at the listener's own position, where the samples pass at exactly full level.
  EXPECT_EQ(Levels(20000), std::make_pair(1.0, 1.0));
  ASSERT_EQ(listener->CommitDeferred(), SoundResult::Ok);
  auto [left, right] = Levels(20000);
  EXPECT_EQ(left, 0);
  EXPECT_NEAR(right, 0.5, 0.002);
  // The listener turns round, deferred: heard at the commit only.
  ASSERT_EQ(listener->SetOrientation(0, 0, -1, 0, 1, 0, Sound3DApply::Deferred), SoundResult::Ok);
  // The source is still on the right: the pending turn must not be heard yet.
  EXPECT_EQ(Levels(20000).first, 0);
  ASSERT_EQ(listener->CommitDeferred(), SoundResult::Ok);
  std::tie(left, right) = Levels(20000);
  EXPECT_NEAR(left, 0.5, 0.002);
  EXPECT_EQ(right, 0);
  // An immediate listener move places the buffer at once.
  ASSERT_EQ(listener->SetPosition(2, 0, 1, Sound3DApply::Immediate), SoundResult::Ok);
  // The listener now faces -z from (2, 0, 1), so the source at (2, 0, 0) is straight ahead at the
  // minimum distance: full level on both sides. The orientation committed earlier has to survive
  // the move.
  std::tie(left, right) = Levels(20000);
  EXPECT_NEAR(left, 1, 0.002);
  EXPECT_NEAR(right, 1, 0.002);
}

// The pitch is (c + listener speed towards the source) / (c - source speed towards the listener),
// with speeds scaled by the Doppler and distance factors. Doubling either factor turns 34.3 into
// 68.6 and gives 343 / 274.4 = 1.25. A speed of 1000 is cut to 171.5, which gives 2.
TEST_F(Sound3DMix, TheDopplerShiftFollowsTheVelocities) {
  struct Case {
    SoundVector sourceVelocity, listenerVelocity;
    float dopplerFactor, distanceFactor;
    double pitch;
  };
  const double c = 343;
  const Case cases[] = {
      {{0, 0, -34.3f}, {}, 1, 1, c / (c - 34.3)},  // approaching: about 10 % up
      {{0, 0, 34.3f}, {}, 1, 1, c / (c + 34.3)},   // receding
      {{}, {0, 0, 34.3f}, 1, 1, (c + 34.3) / c},   // the listener approaching
      {{0, 0, -34.3f}, {}, 0, 1, 1},               // no Doppler
      {{0, 0, -34.3f}, {}, 2, 1, c / (c - 68.6)},
      {{0, 0, -34.3f}, {}, 1, 2, c / (c - 68.6)},  // metres per unit
      {{34.3f, 0, 0}, {}, 1, 1, 1},                // crossing
      {{0, 0, -1000}, {}, 1, 1, 2},                // capped at half the speed of sound
  };
  // 441 Hz at 22050 frames a second: the filtered path.
  std::vector<int16_t> tone(22050);
  // One second holds 441 whole cycles of 50 samples, so the loop joins without a jump that would
  // add or shift a crossing.
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(12000 * std::sin(2 * kPi * 441 * i / 22050.0));
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sourceVelocity.z << " " << k.listenerVelocity.z << " " << k.dopplerFactor
                                    << " " << k.distanceFactor);
    plat::Sound3DBuffer* b3 = nullptr;
    auto b = Placed(tone, &b3, 22050);
    SoundListenerParams l;
    l.velocity = k.listenerVelocity;
    l.dopplerFactor = k.dopplerFactor;
    l.distanceFactor = k.distanceFactor;
    ASSERT_EQ(listener->SetParams(l, Sound3DApply::Immediate), SoundResult::Ok);
    Sound3DParams p = At(0, 0, 1);
    p.velocity = k.sourceVelocity;
    ASSERT_EQ(b3->SetParams(p, Sound3DApply::Immediate), SoundResult::Ok);
    // The frequency from the rising zero crossings over a second.
    const std::vector<int16_t> mix = capture->Pull(44100);
    // A negative value means that no crossing has been found yet.
    double first = -1, last = 0;
    int crossings = 0;
    // The first 1000 frames are left out of the measurement.
    for (size_t i = 1000; i < 44100; ++i) {
      const double a = L(mix, i - 1), v = L(mix, i);
      if (a < 0 && v >= 0) {
        // The crossing is placed between the two samples by a straight line: from -300 to 100 it
        // lies 300 / 400 = 0.75 of a frame after the first. As a is below zero and v is not, the
        // divisor cannot be zero.
        last = static_cast<double>(i - 1) + a / (a - v);
        if (first < 0) first = last;
        ++crossings;
      }
    }
    // Silence or a broken tone would give few crossings or none; stopping here also keeps the
    // division below from having an empty span.
    ASSERT_GT(crossings, 100);
    // n crossings enclose n - 1 periods. At the plain pitch a period is 100 output frames, and 1 /
    // 100 * 44100 / 441 = 1.
    EXPECT_NEAR((crossings - 1) / (last - first) * 44100 / 441, k.pitch, 0.001);
  }
}

TEST_F(Sound3DMix, UnplacedBuffersMixAsPlainOnes) {
  // A 3D buffer where the listener is, and a stereo one (3D is for mono
  // buffers), mix bit for bit like plain buffers, also after the listener moves.
  std::vector<int16_t> mono(3000), stereo(6000);
  // A scattered but repeatable pattern from -25000 to 24999. The subtraction wraps in size_t and
  // the cast restores the negative value: i = 1 gives 7919 - 25000 = -17081.
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>((i * 7919) % 50000 - 25000);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>((i * 104729) % 60000 - 30000);
  for (unsigned channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const std::vector<int16_t>& s = channels == 1 ? mono : stereo;
    auto plain = Make16(channels, 22050, s, plat::kSoundCtrlVolume);
    ASSERT_EQ(plain->SetVolume(-300), SoundResult::Ok);
    ASSERT_EQ(plain->Play(0), SoundResult::Ok);
    // 5000 output frames use 2500 of the 3000 source frames at half the output rate, so the
    // comparison ends before the sound does.
    const std::vector<int16_t> expect = capture->Pull(5000);
    // The plain buffer still has frames left and would be mixed into the second recording if it
    // stayed.
    plain.reset();
    auto placed = Make16(channels, 22050, s, kCtrl3D);
    ASSERT_EQ(placed->SetVolume(-300), SoundResult::Ok);
    // Moving the listener is kept to the stereo pass, which comes last: five units away, a mono 3D
    // buffer would change in level and side.
    if (channels == 2) {
      ASSERT_EQ(listener->SetPosition(5, 0, 0, Sound3DApply::Immediate), SoundResult::Ok);
    }
    ASSERT_EQ(placed->Play(0), SoundResult::Ok);
    EXPECT_EQ(capture->Pull(5000), expect);
  }
}

}  // namespace
