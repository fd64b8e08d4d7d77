// Buffer creation, locking, controls, effects, 3D and lost buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::SoundBufferDesc;

using SoundBufferApi = CaptureTest;

// Changes one thing at a time in a descriptor that is otherwise valid, so a refusal can be put
// down to that change. The accepted list then sits right on the limits that the refused list steps
// over.
TEST_F(SoundBufferApi, RefusesInvalidFormatsSizesAndFlags) {
  const PcmFormat good = PcmFormat::Make(2, 44100, 16);
  // Starts from a fresh copy of the base on each call, so a change made for one entry can't leak
  // into the next. The base holds 4000 bytes, which is 1000 stereo 16-bit frames of 4 bytes.
  auto with = [&](auto change) {
    SoundBufferDesc d{kCtrlVolumePan, 4000, good};
    change(d);
    return d;
  };
  // The derived format fields must agree with the basic ones: stereo 16-bit means a block of 4
  // bytes and 44100 * 4 = 176400 bytes per second, so 2 and 88200 are refused. Rates of 99 and
  // 200001 are one step outside the range, and 3 bytes hold less than one frame.
  const SoundBufferDesc refused[] = {
      with([](SoundBufferDesc& d) { d.format = PcmFormat{}; }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(0, 44100, 16); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(3, 44100, 16); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 44100, 0); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 44100, 12); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 44100, 24); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 0, 16); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 99, 16); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 200001, 16); }),
      with([](SoundBufferDesc& d) { d.format.blockAlign = 2; }),
      with([](SoundBufferDesc& d) { d.format.bytesPerSecond = 88200; }),
      with([](SoundBufferDesc& d) { d.bytes = 0; }),
      with([](SoundBufferDesc& d) { d.bytes = 3; }),
      with([](SoundBufferDesc& d) { d.bytes = plat::kMaxSoundBufferBytes + 1; }),
      with([](SoundBufferDesc& d) { d.flags |= 1u << 20; }),
      with([](SoundBufferDesc& d) { d.flags = plat::kSoundCtrl3D | plat::kSoundCtrlPan; }),
  };
  // The pointer starts null on each pass and must still be null afterwards, so a refusal hands out
  // no buffer. The index in the message tells which entry failed.
  for (size_t i = 0; i < std::size(refused); ++i) {
    std::unique_ptr<plat::SoundBuffer> b;
    EXPECT_EQ(device->CreateBuffer(refused[i], &b), SoundResult::InvalidParam) << i;
    EXPECT_EQ(b, nullptr) << i;
  }
  // The smallest size is one whole frame, 4 bytes here. 4003 bytes make 1000 frames with 3 bytes
  // left over, and Size() still reports 4003 rather than a rounded figure.
  const SoundBufferDesc accepted[] = {
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(1, 100, 8); }),
      with([](SoundBufferDesc& d) { d.format = PcmFormat::Make(2, 200000, 16); }),
      with([](SoundBufferDesc& d) { d.bytes = 4; }),
      with([](SoundBufferDesc& d) { d.bytes = 4003; }),  // a partial last frame is never played
      with([](SoundBufferDesc& d) { d.flags = 0xFF & ~plat::kSoundCtrlPan; }),
  };
  for (size_t i = 0; i < std::size(accepted); ++i) {
    std::unique_ptr<plat::SoundBuffer> b;
    EXPECT_EQ(device->CreateBuffer(accepted[i], &b), SoundResult::Ok) << i;
    // This has to be fatal, since the next line dereferences the buffer.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Size(), accepted[i].bytes);
  }
}

// Makes three edits through successive locks and checks their combined result at the end through a
// lock on the whole buffer. Each step relies on the bytes the one before it left behind.
TEST_F(SoundBufferApi, LockHandsOutTwoRegionsWhenTheRangeWraps) {
  std::vector<uint8_t> bytes(1000);
  // The pattern repeats after 256 bytes, so bytes[900] is 900 - 768 = 132 while bytes[199] is 199.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  auto b = Make(PcmFormat::Make(1, 44100, 8), bytes);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;

  // 900 + 300 = 1200 runs 200 past the end of the 1000 bytes, so the first region covers 900 to
  // 999 and the second covers 0 to 199.
  ASSERT_EQ(b->Lock(900, 300, &p1, &n1, &p2, &n2, 0), SoundResult::Ok);
  ASSERT_EQ(n1, 100u);
  ASSERT_EQ(n2, 200u);
  // The regions hold the current contents.
  EXPECT_EQ(static_cast<uint8_t*>(p1)[0], bytes[900]);
  EXPECT_EQ(static_cast<uint8_t*>(p2)[199], bytes[199]);
  std::memset(p1, 0xAA, n1);
  std::memset(p2, 0xBB, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), SoundResult::Ok);

  // No wrap: no second region.
  ASSERT_EQ(b->Lock(100, 50, &p1, &n1, &p2, &n2, 0), SoundResult::Ok);
  EXPECT_EQ(n1, 50u);
  // Both variables still hold values from the wrapped lock above, so these checks show that Lock
  // itself writes null and zero when there is no second region.
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  // Publishing fewer bytes than locked writes only those.
  std::memset(p1, 0xCC, n1);
  // Bytes 100 to 109 become 0xCC. Bytes 110 to 199 must keep 0xBB from the first lock, although
  // the memset filled the whole locked region of 50.
  ASSERT_EQ(b->Unlock(p1, 10, nullptr, 0), SoundResult::Ok);

  // With this flag the offset and size are ignored: 12345 lies far outside the buffer and a size
  // of 0 is refused without the flag.
  ASSERT_EQ(b->Lock(12345, 0, &p1, &n1, &p2, &n2, plat::kSoundLockEntireBuffer), SoundResult::Ok);
  ASSERT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 0u);
  const uint8_t* all = static_cast<uint8_t*>(p1);
  // The order of the conditions matters, because bytes 100 to 109 were written twice and the later
  // 0xCC has to override 0xBB. Bytes 200 to 899 were never touched and keep the initial pattern.
  for (size_t i = 0; i < 1000; ++i) {
    uint8_t expect = bytes[i];
    if (i < 200) expect = 0xBB;
    if (i >= 100 && i < 110) expect = 0xCC;
    if (i >= 900) expect = 0xAA;
    ASSERT_EQ(all[i], expect) << i;
  }
  // Publishing zero bytes ends the lock and writes nothing.
  ASSERT_EQ(b->Unlock(p1, 0, nullptr, 0), SoundResult::Ok);
}

// Refused calls must not change the lock state. The first half checks bad arguments with no lock
// open, the second half checks misuse while one is open.
TEST_F(SoundBufferApi, LockAndUnlockRefuseBadUse) {
  auto b = Make(PcmFormat::Make(1, 44100, 8), std::vector<uint8_t>(1000, 0x80));
  void *p1, *p2;
  uint32_t n1, n2;
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), SoundResult::InvalidParam);
  EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), SoundResult::InvalidParam);
  // An offset equal to the size is refused and not wrapped round to 0, even though the range
  // itself may wrap.
  EXPECT_EQ(b->Lock(1000, 1, &p1, &n1, &p2, &n2, 0), SoundResult::InvalidParam);
  // The range wraps, 900 + 200 = 1100, so a second region is needed and there is nowhere to return
  // it.
  EXPECT_EQ(b->Lock(900, 200, &p1, &n1, nullptr, nullptr, 0), SoundResult::InvalidParam);
  EXPECT_EQ(b->Lock(0, 10, nullptr, &n1, nullptr, nullptr, 0), SoundResult::InvalidParam);
  EXPECT_EQ(b->Lock(0, 10, &p1, &n1, nullptr, nullptr, 1u << 5), SoundResult::InvalidParam);
  // None of the refused locks above left a lock open, so there is nothing to unlock.
  EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), SoundResult::InvalidCall);

  // Splits into 100 bytes at the end and 100 at the start, which makes 101 one byte too many for
  // either region below.
  ASSERT_EQ(b->Lock(900, 200, &p1, &n1, &p2, &n2, 0), SoundResult::Ok);
  void *q1, *q2;
  // Only one lock may be open at a time. Separate pointers keep p1 and p2 intact for the unlocks
  // below, which give their byte counts as literals because n1 and n2 are passed in again here.
  EXPECT_EQ(b->Lock(0, 10, &q1, &n1, &q2, &n2, 0), SoundResult::InvalidCall);
  // The pointer must be the very one that Lock returned: 10 bytes from p1 + 1 would still fit in
  // the region, yet the call is refused.
  EXPECT_EQ(b->Unlock(static_cast<uint8_t*>(p1) + 1, 10, nullptr, 0), SoundResult::InvalidParam);
  EXPECT_EQ(b->Unlock(p1, 101, nullptr, 0), SoundResult::InvalidParam);
  EXPECT_EQ(b->Unlock(p1, 100, p2, 101), SoundResult::InvalidParam);
  // Succeeds only because the three refused unlocks left the lock open. It closes the lock, so the
  // same call right after it is an invalid call.
  EXPECT_EQ(b->Unlock(p1, 100, p2, 100), SoundResult::Ok);
  EXPECT_EQ(b->Unlock(p1, 100, p2, 100), SoundResult::InvalidCall);
}

// A getter has to return the very number that was set, even where neighbouring values would sound
// alike, so the control value can't be worked back from a rounded gain.
TEST_F(SoundBufferApi, ControlsReturnExactlyWhatWasSetAndRefuseOutOfRange) {
  const uint32_t all = plat::kSoundCtrlVolume | plat::kSoundCtrlPan | plat::kSoundCtrlFrequency;
  auto b = Make16(2, 22050, std::vector<int16_t>(200), all);
  // Starts at 1, which is no valid volume, so a getter that fails to write its result shows up on
  // the first pass.
  int32_t v = 1;
  for (int32_t set : {-10000, -9999, -9822, -600, -1, 0}) {
    ASSERT_EQ(b->SetVolume(set), SoundResult::Ok);
    ASSERT_EQ(b->GetVolume(&v), SoundResult::Ok);
    EXPECT_EQ(v, set);
  }
  EXPECT_EQ(b->SetVolume(-10001), SoundResult::InvalidParam);
  EXPECT_EQ(b->SetVolume(1), SoundResult::InvalidParam);
  // Both refused calls must leave the last accepted volume, 0, in place.
  b->GetVolume(&v);
  EXPECT_EQ(v, 0);

  for (int32_t set : {-10000, -1, 0, 1, 10000}) {
    ASSERT_EQ(b->SetPan(set), SoundResult::Ok);
    ASSERT_EQ(b->GetPan(&v), SoundResult::Ok);
    EXPECT_EQ(v, set);
  }
  EXPECT_EQ(b->SetPan(-10001), SoundResult::InvalidParam);
  EXPECT_EQ(b->SetPan(10001), SoundResult::InvalidParam);

  uint32_t hz = 0;
  // Before a frequency is set, the getter reports the rate of the buffer's own format.
  ASSERT_EQ(b->GetFrequency(&hz), SoundResult::Ok);
  EXPECT_EQ(hz, 22050u);
  for (uint32_t set : {100u, 44100u, 200000u}) {
    ASSERT_EQ(b->SetFrequency(set), SoundResult::Ok);
    ASSERT_EQ(b->GetFrequency(&hz), SoundResult::Ok);
    EXPECT_EQ(hz, set);
  }
  EXPECT_EQ(b->SetFrequency(99), SoundResult::InvalidParam);
  EXPECT_EQ(b->SetFrequency(200001), SoundResult::InvalidParam);
  EXPECT_EQ(b->GetVolume(nullptr), SoundResult::InvalidParam);
}

// Setter and getter must agree: without the creation flag, both are refused with the same result.
TEST_F(SoundBufferApi, ControlsTheBufferLacksAreUnavailable) {
  using plat::kSoundCtrlFrequency;
  using plat::kSoundCtrlPan;
  using plat::kSoundCtrlVolume;
  // The flags to create the buffer with, and which of the three controls should then work.
  struct Case {
    uint32_t flags;
    bool volume, pan, frequency;
  };
  // The first is how loaded sounds are made: no frequency control.
  const Case cases[] = {{kSoundCtrlVolume | kSoundCtrlPan | plat::kSoundGlobalFocus, true, true, false},
                        {kSoundCtrlFrequency, false, false, true},
                        {0, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    auto b = Make16(1, 44100, std::vector<int16_t>(100), c.flags);
    auto ok = [](bool has) { return has ? SoundResult::Ok : SoundResult::ControlUnavailable; };
    // These stay unset because only the result codes are checked.
    int32_t v;
    uint32_t hz;
    EXPECT_EQ(b->SetVolume(-100), ok(c.volume));
    EXPECT_EQ(b->GetVolume(&v), ok(c.volume));
    EXPECT_EQ(b->SetPan(100), ok(c.pan));
    EXPECT_EQ(b->GetPan(&v), ok(c.pan));
    EXPECT_EQ(b->SetFrequency(22050), ok(c.frequency));
    EXPECT_EQ(b->GetFrequency(&hz), ok(c.frequency));
    // None of the flag sets asks for effects or 3D, so both requests below are refused in each
    // case.
    plat::SoundEffectKind echo = plat::SoundEffectKind::Echo;
    EXPECT_EQ(b->SetEffects(&echo, 1), SoundResult::ControlUnavailable);
    plat::Sound3DBuffer* b3 = nullptr;
    EXPECT_EQ(b->Get3D(&b3), SoundResult::ControlUnavailable);
  }
}

// Puts one effect of each listed kind on a buffer and checks that its parameters are kept by type,
// then covers the reverb-only calls, lookup by index and the rule about stopped buffers.
TEST_F(SoundBufferApi, EffectsStoreTheirParameterBlocks) {
  using K = plat::SoundEffectKind;
  auto b = Make16(2, 44100, std::vector<int16_t>(2000), plat::kSoundCtrlVolume | plat::kSoundCtrlEffects);
  // Runs parallel to the blocks below: kinds[i] takes blocks[i]. A new kind must go into the same
  // place in both arrays.
  const K kinds[] = {K::Echo, K::Chorus, K::Compressor, K::Distortion, K::Flanger, K::Gargle, K::ParamEq, K::Reverb};
  ASSERT_EQ(b->SetEffects(kinds, std::size(kinds)), SoundResult::Ok);

  // The values lie within the limits that the clamping test uses, so they should read back
  // unchanged.
  const plat::SoundEffectParams blocks[] = {
      plat::EchoParams{40, 30, 250, 260, 1},
      plat::ChorusParams{50, 10, 25, 1.1f, 1, 16, 3},
      plat::CompressorParams{3, 10, 200, -20, 3, 4},
      plat::DistortionParams{-18, 15, 2400, 2400, 8000},
      plat::FlangerParams{50, 100, -50, 0.25f, 1, 2, 2},
      plat::GargleParams{20, 1},
      plat::ParamEqParams{8000, 12, -3},
      plat::ReverbParams{-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},
  };
  for (size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE(i);
    plat::SoundEffect* e = nullptr;
    ASSERT_EQ(b->GetEffect(kinds[i], 0, &e), SoundResult::Ok);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind(), kinds[i]);
    // Another kind's block is refused; its own is stored and read back.
    EXPECT_EQ(e->SetParams(blocks[(i + 1) % std::size(blocks)]), SoundResult::InvalidParam);
    // Follows a refused block of another kind, so it also shows that the refusal left the effect
    // usable.
    ASSERT_EQ(e->SetParams(blocks[i]), SoundResult::Ok);
    // The visit calls GetParams with the struct type that the variant holds. Stripping const and
    // the reference from that type gives a writable object to read into.
    std::visit(
        [&](const auto& expect) {
          std::decay_t<decltype(expect)> got{};
          ASSERT_EQ(e->GetParams(&got), SoundResult::Ok);
          EXPECT_TRUE(got == expect);
        },
        blocks[i]);
    plat::EchoParams wrong;
    // Echo is skipped because for that effect this is the right type and the read would succeed.
    if (kinds[i] != K::Echo) {
      EXPECT_EQ(e->GetParams(&wrong), SoundResult::InvalidParam);
    }
  }

  plat::SoundEffect* reverb = nullptr;
  ASSERT_EQ(b->GetEffect(K::Reverb, 0, &reverb), SoundResult::Ok);
  uint32_t preset = 0;
  int32_t quality = 0;
  EXPECT_EQ(reverb->SetReverbPreset(17), SoundResult::Ok);
  EXPECT_EQ(reverb->SetReverbQuality(3), SoundResult::Ok);
  // The refused 4 must leave the 3 set just before it, as the read below checks.
  EXPECT_EQ(reverb->SetReverbQuality(4), SoundResult::InvalidParam);
  EXPECT_EQ(reverb->GetReverbPreset(&preset), SoundResult::Ok);
  EXPECT_EQ(reverb->GetReverbQuality(&quality), SoundResult::Ok);
  EXPECT_EQ(preset, 17u);
  EXPECT_EQ(quality, 3);
  plat::SoundEffect* echo = nullptr;
  ASSERT_EQ(b->GetEffect(K::Echo, 0, &echo), SoundResult::Ok);
  // The result is an invalid call, not an invalid parameter: the preset number is fine, but the
  // effect is of the wrong kind.
  EXPECT_EQ(echo->SetReverbPreset(1), SoundResult::InvalidCall);

  // Indices count effects of one kind; absent ones are not found.
  const K twoEchoes[] = {K::Echo, K::Gargle, K::Echo};
  // Setting effects replaces the whole earlier list, which is why the reverb can no longer be
  // found below.
  ASSERT_EQ(b->SetEffects(twoEchoes, 3), SoundResult::Ok);
  plat::SoundEffect *first = nullptr, *second = nullptr, *none = nullptr;
  EXPECT_EQ(b->GetEffect(K::Echo, 0, &first), SoundResult::Ok);
  // Index 1 is the second echo, although it stands third in the list with a gargle between the
  // two.
  EXPECT_EQ(b->GetEffect(K::Echo, 1, &second), SoundResult::Ok);
  EXPECT_NE(first, second);
  EXPECT_EQ(b->GetEffect(K::Echo, 2, &none), SoundResult::NotFound);
  EXPECT_EQ(b->GetEffect(K::Reverb, 0, &none), SoundResult::NotFound);
  EXPECT_EQ(none, nullptr);

  // Only a stopped buffer changes its effects; none clears them.
  ASSERT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
  // Even clearing the list is refused while the buffer plays. The same call succeeds after the
  // stop.
  EXPECT_EQ(b->SetEffects(nullptr, 0), SoundResult::InvalidCall);
  ASSERT_EQ(b->Stop(), SoundResult::Ok);
  EXPECT_EQ(b->SetEffects(nullptr, 0), SoundResult::Ok);
  EXPECT_EQ(b->GetEffect(K::Echo, 0, &none), SoundResult::NotFound);
}

// Setting finite values outside the limits succeeds, and each is pulled to the nearest limit, so a
// caller learns of the change only by reading the block back.
TEST_F(SoundBufferApi, EffectsStartAtTheirDefaultsAndClampTheirParameters) {
  using K = plat::SoundEffectKind;
  auto b = Make16(1, 44100, std::vector<int16_t>(2000), plat::kSoundCtrlVolume | plat::kSoundCtrlEffects);
  // The three blocks of a case must hold the same struct type, because the effect kind is taken
  // from the first.
  struct Case {
    plat::SoundEffectParams defaults, given, clamped;
  };
  // In the echo row, -1 becomes 0, 101 becomes 100 and 2500 becomes 2000. In the flanger row only
  // the third, sixth and seventh values are out of range, so the others must come through
  // untouched.
  const Case cases[] = {
      {plat::EchoParams{50, 50, 500, 500, 0}, plat::EchoParams{-1, 101, 0, 2500, 3},
       plat::EchoParams{0, 100, 1, 2000, 1}},
      {plat::ChorusParams{50, 10, 25, 1.1f, 1, 16, 3}, plat::ChorusParams{120, -5, -150, 11, -1, 25, 9},
       plat::ChorusParams{100, 0, -99, 10, 0, 20, 4}},
      {plat::CompressorParams{0, 10, 200, -20, 3, 4}, plat::CompressorParams{70, 0, 10, 5, 0.5f, 9},
       plat::CompressorParams{60, 0.01f, 50, 0, 1, 4}},
      {plat::DistortionParams{-18, 15, 2400, 2400, 8000}, plat::DistortionParams{3, 200, 50, 9000, 10},
       plat::DistortionParams{0, 100, 100, 8000, 100}},
      {plat::FlangerParams{50, 100, -50, 0.25f, 1, 2, 2}, plat::FlangerParams{50, 100, 100, 0.25f, 1, 6, -1},
       plat::FlangerParams{50, 100, 99, 0.25f, 1, 4, 0}},
      {plat::GargleParams{20, 0}, plat::GargleParams{0, 5}, plat::GargleParams{1, 1}},
      {plat::ParamEqParams{8000, 12, 0}, plat::ParamEqParams{20000, 0.5f, -20}, plat::ParamEqParams{16000, 1, -15}},
      {plat::ReverbParams{-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},
       plat::ReverbParams{100, -20000, 11, 0.01f, 3, 2000, 1, 3000, -1, 101, -1, 30000},
       plat::ReverbParams{0, -10000, 10, 0.1f, 2, 1000, 0.3f, 2000, 0, 100, 0, 20000}},
  };
  for (const Case& c : cases) {
    // Works only while the order of the variant's types matches the numbering of the effect kinds.
    // Reordering one without the other would create the wrong effect.
    const auto kind = static_cast<K>(c.defaults.index());
    SCOPED_TRACE(static_cast<int>(kind));
    ASSERT_EQ(b->SetEffects(&kind, 1), SoundResult::Ok);
    plat::SoundEffect* e = nullptr;
    ASSERT_EQ(b->GetEffect(kind, 0, &e), SoundResult::Ok);
    // The argument only selects which struct to read into; its values are ignored. The inner
    // lambda names its return type because std::visit needs the same type from each alternative,
    // and the structs differ.
    auto read = [&](const plat::SoundEffectParams& like) {
      return std::visit(
          [&](const auto& p) -> plat::SoundEffectParams {
            std::decay_t<decltype(p)> got{};
            EXPECT_EQ(e->GetParams(&got), SoundResult::Ok);
            return got;
          },
          like);
    };
    // Must come before SetParams, while the new effect still has its starting values.
    EXPECT_TRUE(read(c.defaults) == c.defaults);
    ASSERT_EQ(e->SetParams(c.given), SoundResult::Ok);
    EXPECT_TRUE(read(c.defaults) == c.clamped);
  }

  // A preset sets the whole room; numbers beyond the list are refused.
  plat::SoundEffect* reverb = nullptr;
  // Uses the effect left by the last pass of the loop, so the reverb case has to stay last in the
  // table.
  ASSERT_EQ(b->GetEffect(K::Reverb, 0, &reverb), SoundResult::Ok);
  ASSERT_EQ(reverb->SetReverbPreset(plat::kReverbConcertHall), SoundResult::Ok);
  plat::ReverbParams hall;
  ASSERT_EQ(reverb->GetParams(&hall), SoundResult::Ok);
  EXPECT_EQ(hall, (plat::ReverbParams{-1000, -500, 0, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100, 100, 5000}));
  // The count is the first number past the valid presets. Refusing it must leave the concert hall
  // selected, as the read below checks.
  EXPECT_EQ(reverb->SetReverbPreset(plat::kReverbPresetCount), SoundResult::InvalidParam);
  uint32_t preset = 0;
  ASSERT_EQ(reverb->GetReverbPreset(&preset), SoundResult::Ok);
  EXPECT_EQ(preset, plat::kReverbConcertHall);
}

// Clamping can't deal with NaN, since ordered comparisons with it are false. Infinity could be
// clamped but is refused too, unlike finite values out of range.
TEST_F(SoundBufferApi, EffectsRefuseParametersThatAreNotNumbers) {
  // A block with one field not a finite number is refused whole; the
  // settings stored before stay.
  using K = plat::SoundEffectKind;
  auto b = Make16(1, 44100, std::vector<int16_t>(2000), plat::kSoundCtrlVolume | plat::kSoundCtrlEffects);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The kept blocks differ from the effects' defaults, so a refusal that reset the effect would be
  // told apart from one that kept its settings.
  struct Case {
    plat::SoundEffectParams kept, bad;
  };
  // The odd value moves between fields: third for echo, fourth for chorus and reverb, sixth for
  // flanger. The second equalizer row has it only in the last field, so a check that stops early
  // would miss it.
  const Case cases[] = {
      {plat::EchoParams{40, 30, 100, 200, 1}, plat::EchoParams{40, 30, nan, 200, 1}},
      {plat::ChorusParams{40, 20, 10, 2, 0, 8, 1}, plat::ChorusParams{40, 20, 10, inf, 0, 8, 1}},
      {plat::CompressorParams{6, 20, 300, -10, 4, 2}, plat::CompressorParams{6, 20, 300, -inf, 4, 2}},
      {plat::DistortionParams{-10, 50, 1000, 500, 4000}, plat::DistortionParams{nan, nan, nan, nan, nan}},
      {plat::FlangerParams{40, 50, 20, 1, 0, 3, 2}, plat::FlangerParams{40, 50, 20, 1, 0, nan, 2}},
      {plat::ParamEqParams{1000, 6, 9}, plat::ParamEqParams{nan, nan, nan}},
      {plat::ParamEqParams{1000, 6, 9}, plat::ParamEqParams{1000, 6, inf}},
      {plat::ReverbParams{-500, -200, 1, 2, 1, -1000, 0.01f, 100, 0.02f, 80, 90, 4000},
       plat::ReverbParams{-500, -200, 1, nan, 1, -1000, 0.01f, 100, 0.02f, 80, 90, 4000}},
  };
  for (const Case& c : cases) {
    const auto kind = static_cast<K>(c.kept.index());
    SCOPED_TRACE(static_cast<int>(kind));
    // Replaces the effect on each pass, so nothing stored for an earlier case carries over.
    ASSERT_EQ(b->SetEffects(&kind, 1), SoundResult::Ok);
    plat::SoundEffect* e = nullptr;
    ASSERT_EQ(b->GetEffect(kind, 0, &e), SoundResult::Ok);
    ASSERT_EQ(e->SetParams(c.kept), SoundResult::Ok);
    EXPECT_EQ(e->SetParams(c.bad), SoundResult::InvalidParam);
    std::visit(
        [&](const auto& kept) {
          std::decay_t<decltype(kept)> got{};
          EXPECT_EQ(e->GetParams(&got), SoundResult::Ok);
          EXPECT_TRUE(got == kept);
        },
        c.kept);
  }
}

// The getters report what is in force and not what is pending, and that is how the test tells
// deferred settings from applied ones.
TEST_F(SoundBufferApi, ThreeDSettingsWaitForTheCommitWhenDeferred) {
  auto b = Make16(1, 22050, std::vector<int16_t>(100), plat::kSoundCtrlVolume | plat::kSoundCtrl3D);
  plat::Sound3DBuffer* b3 = nullptr;
  ASSERT_EQ(b->Get3D(&b3), SoundResult::Ok);
  ASSERT_NE(b3, nullptr);
  plat::Sound3DParams p;
  ASSERT_EQ(b3->GetParams(&p), SoundResult::Ok);
  EXPECT_TRUE(p == plat::Sound3DParams{});

  std::unique_ptr<plat::SoundPrimaryBuffer> primary;
  // The listener is reached through a primary buffer created with the 3D flag. The same request
  // without the flag is refused at the end of the test.
  ASSERT_EQ(device->CreatePrimaryBuffer(plat::kSoundCtrl3D, &primary), SoundResult::Ok);
  plat::SoundListener* listener = nullptr;
  ASSERT_EQ(primary->GetListener(&listener), SoundResult::Ok);
  ASSERT_NE(listener, nullptr);
  primary.reset();  // the listener stays with the device

  plat::Sound3DParams moved;
  moved.position = {1, 2, 3};
  moved.velocity = {0, 0, -1};
  moved.minDistance = 5;
  ASSERT_EQ(b3->SetParams(moved, plat::Sound3DApply::Deferred), SoundResult::Ok);
  ASSERT_EQ(listener->SetPosition(4, 5, 6, plat::Sound3DApply::Deferred), SoundResult::Ok);
  // A second deferred call on the listener adds to the pending position and doesn't replace it:
  // both appear after the commit.
  ASSERT_EQ(listener->SetOrientation(1, 0, 0, 0, 1, 0, plat::Sound3DApply::Deferred), SoundResult::Ok);
  plat::SoundListenerParams lp;
  ASSERT_EQ(b3->GetParams(&p), SoundResult::Ok);
  ASSERT_EQ(listener->GetParams(&lp), SoundResult::Ok);
  EXPECT_TRUE(p == plat::Sound3DParams{});
  EXPECT_TRUE(lp == plat::SoundListenerParams{});

  // One commit on the listener applies its own pending settings and those of the buffer.
  ASSERT_EQ(listener->CommitDeferred(), SoundResult::Ok);
  ASSERT_EQ(b3->GetParams(&p), SoundResult::Ok);
  ASSERT_EQ(listener->GetParams(&lp), SoundResult::Ok);
  EXPECT_TRUE(p == moved);
  EXPECT_TRUE(lp.position == (plat::SoundVector{4, 5, 6}));
  EXPECT_TRUE(lp.front == (plat::SoundVector{1, 0, 0}));
  EXPECT_TRUE(lp.top == (plat::SoundVector{0, 1, 0}));
  // No deferred call set this, so the commit must leave it at its default.
  EXPECT_EQ(lp.dopplerFactor, 1.0f);

  // Immediate settings apply at once, and a pending block does not undo them.
  plat::SoundListenerParams all;
  all.distanceFactor = 2;
  // Leaves a position pending on purpose, so that the immediate block that follows has something
  // to compete with.
  ASSERT_EQ(listener->SetPosition(9, 9, 9, plat::Sound3DApply::Deferred), SoundResult::Ok);
  ASSERT_EQ(listener->SetParams(all, plat::Sound3DApply::Immediate), SoundResult::Ok);
  ASSERT_EQ(listener->GetParams(&lp), SoundResult::Ok);
  EXPECT_TRUE(lp == all);
  // Commits after the immediate call. The distance factor of 2 must survive, so a commit can't
  // bring back the whole block as it was when the position was deferred.
  listener->CommitDeferred();
  ASSERT_EQ(listener->GetParams(&lp), SoundResult::Ok);
  EXPECT_EQ(lp.distanceFactor, 2.0f);
  plat::Sound3DParams now;
  now.position = {7, 7, 7};
  ASSERT_EQ(b3->SetParams(now, plat::Sound3DApply::Immediate), SoundResult::Ok);
  ASSERT_EQ(b3->GetParams(&p), SoundResult::Ok);
  EXPECT_TRUE(p == now);

  // 3D is for mono buffers; the listener needs a 3D primary buffer.
  auto stereo = Make16(2, 22050, std::vector<int16_t>(100), plat::kSoundCtrl3D);
  // The buffer does have the 3D flag, so the refusal is about its two channels and is an invalid
  // call, not an unavailable control.
  EXPECT_EQ(stereo->Get3D(&b3), SoundResult::InvalidCall);
  ASSERT_EQ(device->CreatePrimaryBuffer(0, &primary), SoundResult::Ok);
  EXPECT_EQ(primary->GetListener(&listener), SoundResult::ControlUnavailable);
  // The variable still held the listener from above, so this shows that a failed call resets it to
  // null.
  EXPECT_EQ(listener, nullptr);
}

// Follows a buffer through loss, failed restores and recovery. Restoring brings back the contents
// but not the playback.
TEST_F(SoundBufferApi, ALostBufferRefusesUntilRestored) {
  auto b = Make16(2, 44100, std::vector<int16_t>(200, 500));
  ASSERT_EQ(b->Play(plat::kSoundPlayLooping), SoundResult::Ok);
  // The argument is the number of restores that will fail: the first two below are refused and the
  // third succeeds.
  b->LoseForTests(2);
  // The status is the lost bit alone, so the playing and looping bits are gone although the loop
  // was never stopped.
  EXPECT_EQ(Status(*b), plat::kSoundStatusLost);
  for (int16_t s : capture->Pull(10)) ASSERT_EQ(s, 0);
  void *p1, *p2;
  uint32_t n1, n2;
  EXPECT_EQ(b->Play(0), SoundResult::BufferLost);
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), SoundResult::BufferLost);
  EXPECT_EQ(b->Restore(), SoundResult::BufferLost);
  EXPECT_EQ(b->Restore(), SoundResult::BufferLost);
  EXPECT_EQ(b->Restore(), SoundResult::Ok);
  // The buffer comes back stopped and has to be started again.
  EXPECT_EQ(Status(*b), 0u);
  EXPECT_EQ(b->Play(0), SoundResult::Ok);
  // The old sample value is heard again without a new write.
  EXPECT_EQ(L(capture->Pull(1), 0), 500);
  // Restoring a buffer that isn't lost succeeds, even while it plays.
  EXPECT_EQ(b->Restore(), SoundResult::Ok);
}

// Two separate conditions are checked: the cooperative level has to be raised first, and even then
// only the mixer's own format is taken.
TEST_F(SoundBufferApi, PrimaryFormatNeedsThePriorityLevelAndTheMixFormat) {
  std::unique_ptr<plat::SoundPrimaryBuffer> primary;
  EXPECT_EQ(device->CreatePrimaryBuffer(plat::kSoundCtrlVolume, &primary), SoundResult::InvalidParam);
  ASSERT_EQ(device->CreatePrimaryBuffer(0, &primary), SoundResult::Ok);
  const PcmFormat mix = PcmFormat::Make(2, 44100, 16);
  // No level has been set yet. Normal is refused in the same way below, so only the step to
  // Priority makes the difference.
  EXPECT_EQ(primary->SetFormat(mix), SoundResult::PriorityNeeded);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, plat::SoundCooperation::Normal), SoundResult::Ok);
  EXPECT_EQ(primary->SetFormat(mix), SoundResult::PriorityNeeded);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, plat::SoundCooperation::Priority), SoundResult::Ok);
  EXPECT_EQ(primary->SetFormat(mix), SoundResult::Ok);
  EXPECT_EQ(primary->SetFormat(PcmFormat::Make(1, 22050, 8)), SoundResult::InvalidParam);
  EXPECT_EQ(primary->SetFormat(PcmFormat{}), SoundResult::InvalidParam);
  PcmFormat got;
  ASSERT_EQ(primary->GetFormat(&got), SoundResult::Ok);
  // The two refused formats must not have replaced the accepted one.
  EXPECT_TRUE(got == mix);
}

// A writer thread keeps a looping ring ahead of the mixer while the test
// pulls: every frame comes out as written, none stale or half written.
TEST_F(SoundBufferApi, ARingFedFromAnotherThreadPlaysSeamlessly) {
  // 300 doesn't divide 4096, so some chunks wrap: the one at offset 3900 puts 196 frames at the
  // end of the ring and 104 at its start.
  const uint32_t ringFrames = 4096, chunkFrames = 300, totalFrames = 44100;
  // Values run from -15000 to 15010, so they and their negatives fit in 16 bits. They repeat only
  // after 30011 frames, so a stale frame from one lap earlier, 4096 frames back, never has the
  // expected value.
  auto value = [](uint32_t frame) { return static_cast<int16_t>(frame % 30011 - 15000); };
  std::vector<int16_t> initial(ringFrames * 2);
  // Fills the whole ring before playback starts, so there is sound to pull before the writer has
  // run. The right channel is the negated left, which exposes swapped or half-written frames.
  for (uint32_t f = 0; f < ringFrames; ++f) initial[2 * f] = value(f), initial[2 * f + 1] = -value(f);
  auto ring = Make16(2, 44100, initial);
  ASSERT_EQ(ring->Play(plat::kSoundPlayLooping), SoundResult::Ok);

  // Both count frames since the start, not ring positions, so their difference is what is still
  // waiting in the ring. Only the writer advances the first and only the test thread the second.
  // Either side can set the failure flag, which ends both loops.
  std::atomic<uint32_t> written{ringFrames}, pulled{0};
  std::atomic<bool> failed{false};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::thread writer([&] {
    while (written < totalFrames && !failed) {
      uint32_t n = std::min(chunkFrames, totalFrames - written.load());
      // Waits while the chunk would overwrite frames not yet pulled. At the start 4096 + 300 - 0
      // is more than 4096, and the first chunk fits once two blocks of 256 are pulled: 4396 - 512
      // = 3884.
      if (written + n - pulled > ringFrames) {
        if (std::chrono::steady_clock::now() > deadline) failed = true;
        std::this_thread::yield();
        continue;
      }
      uint32_t at = written;
      void *p1, *p2;
      uint32_t n1, n2;
      if (ring->Lock((at % ringFrames) * 4, n * 4, &p1, &n1, &p2, &n2, 0) != SoundResult::Ok) {
        failed = true;
        break;
      }
      std::vector<int16_t> chunk(n * 2);
      for (uint32_t f = 0; f < n; ++f) chunk[2 * f] = value(at + f), chunk[2 * f + 1] = -value(at + f);
      std::memcpy(p1, chunk.data(), n1);
      // The rest of the chunk starts n1 bytes in. For the chunk at offset 3900 that is 784 bytes
      // in the first region and 416 in the second.
      if (n2) std::memcpy(p2, reinterpret_cast<uint8_t*>(chunk.data()) + n1, n2);
      if (ring->Unlock(p1, n1, p2, n2) != SoundResult::Ok) failed = true;
      // Raised only after the unlock, so the pulling side never counts on frames that aren't
      // published yet.
      written += n;
    }
  });
  const uint32_t block = 256;
  size_t mismatches = 0;
  // Only whole blocks are pulled: 172 of them, 44032 frames. That leaves 68 frames unread, which
  // fit in the ring, so the writer can still reach its total and finish.
  while (pulled + block <= totalFrames && !failed) {
    // Pulling before the block is fully written would play old frames from the previous lap.
    if (written < pulled + block) {
      if (std::chrono::steady_clock::now() > deadline) failed = true;
      std::this_thread::yield();
      continue;
    }
    std::vector<int16_t> mix = capture->Pull(block);
    for (uint32_t i = 0; i < block; ++i) {
      uint32_t f = pulled + i;
      // Mismatches are counted, not asserted: a fatal check would return from the test with the
      // thread still joinable, and destroying it then ends the program.
      if (L(mix, i) != value(f) || R(mix, i) != -value(f)) ++mismatches;
    }
    // Raised after the pull, since it gives the writer leave to overwrite those frames.
    pulled += block;
  }
  // Must come before the locals go out of scope, because the writer uses them by reference.
  writer.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
