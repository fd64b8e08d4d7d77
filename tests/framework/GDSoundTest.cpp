// The sound device: start-up and its failure boxes, slots and handles, and
// loaded sounds in copies with their volume, pan, frequency, effects and 3D,
// heard through the capture output.
#include "framework/GDSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SoundTestUtil.h"
#include "framework/GMediaObject.h"

namespace {

using namespace sound_test;

// Gives these tests their own suite name. They share the inherited sound, capture and boxes, and
// call Start before using sound.
class GDSoundTest : public SoundFixture {};

// Each case arms one fault and then initialises a fresh GDSound. The primary buffer fault runs
// with 3D off and on.
TEST_F(GDSoundTest, StartUpFailuresShowTheirBoxAndTheGameGoesOnWithoutSound) {
  struct Case {
    plat::SoundFault fault;
    int32_t use3D;
    const char* box;  // null: no box
    plat::SoundResult result;
  } cases[] = {
      {plat::SoundFault::CreateDevice, 0, nullptr, plat::SoundResult::NoDriver},
      {plat::SoundFault::SetCooperativeLevel, 0, "DS CooperativeLevl Set FALSE", plat::SoundResult::InvalidParam},
      {plat::SoundFault::CreatePrimaryBuffer, 0, "PRIMARY BUFFER CREATE FAILED!", plat::SoundResult::Failed},
      {plat::SoundFault::SetPrimaryFormat, 0, "PRIMARY BUFFER CREATE FAILED!", plat::SoundResult::Failed},
      {plat::SoundFault::CreatePrimaryBuffer, 1, "PRIMARY BUFFER CREATE FAILED!", plat::SoundResult::Failed},
      {plat::SoundFault::GetListener, 1, "DS 3D LISTENER FALSE", plat::SoundResult::Failed},
  };
  const std::string wav = Put("a.wav", Wav(2, 44100, Pattern(4000, 1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // Boxes and armed faults outlive the GDSound of a case, so both are cleared first. Otherwise
    // the count of one box would include earlier cases.
    boxes.clear();
    plat::ClearSoundFaults();
    // The code injected here is the one Init is expected to hand back, so a failure is passed
    // through and not replaced by a general one.
    plat::InjectSoundFault(c.fault, c.fault == plat::SoundFault::CreateDevice ? plat::SoundResult::NoDriver
                                    : c.fault == plat::SoundFault::SetCooperativeLevel
                                        ? plat::SoundResult::InvalidParam
                                        : plat::SoundResult::Failed);
    GDSound s;
    EXPECT_EQ(s.Init(nullptr, nullptr, c.use3D, 100, 2, 2, 44100, 16), c.result);
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, "MESSAGE");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(s.IsInitialized(), 0);
    // Silently nothing.
    EXPECT_EQ(s.LoadSound(wav.c_str(), 1), -1);
    // Each kind of call has its own failure value: -1 for a slot, 0 for a load into a fixed slot
    // or for a handle, and -10000, full silence, for a volume.
    EXPECT_EQ(s.LoadStream(wav.c_str()), -1);
    EXPECT_EQ(s.LoadIntoHandleSlot(0x10000, wav.c_str()), 0);
    EXPECT_EQ(s.CreateBuffer(27), 0u);
    s.Play(0x10000);
    s.Tick(0x1B0000);
    EXPECT_EQ(s.IsPlaying(0x10000), 0);
    EXPECT_EQ(s.GetVolume(0x10000), -10000);
    EXPECT_EQ(s.GetDurationMs(0x10000), 0u);
  }
  // Once the fault is gone the same device starts.
  plat::ClearSoundFaults();
  GDSound s;
  EXPECT_EQ(s.Init(nullptr, nullptr, 1, 100, 2, 2, 44100, 16), plat::SoundResult::Ok);
  // With 3D on, the listener starts out equal to default-constructed parameters.
  plat::SoundListenerParams l;
  s.GetListener(&l);
  EXPECT_EQ(l, plat::SoundListenerParams{});
}

TEST_F(GDSoundTest, SlotsFrom27AreHandedOutAndASecondInitKeepsTheDevice) {
  Start();
  plat::SoundDevice* device = sound.Device();
  // The second call asks for 10 slots, but the table keeps its 100 and the device pointer stays
  // the same.
  EXPECT_EQ(sound.Init(nullptr, nullptr, 0, 10, 2, 2, 44100, 16), plat::SoundResult::Ok);
  EXPECT_EQ(sound.Device(), device);
  EXPECT_EQ(sound.GetSlotCount(), 100);

  const std::string wav = Put("a.wav", Wav(1, 22050, Pattern(2000, 1)));
  // A sound takes 1 to 10 copies. Counts just outside that range are refused without using up a
  // slot, so 27 is still free afterwards.
  EXPECT_EQ(sound.LoadSound(wav.c_str(), 0), -1);
  EXPECT_EQ(sound.LoadSound(wav.c_str(), 11), -1);
  EXPECT_EQ(sound.FindFreeSlot(), 27);
  // Slots 27 to 99 are filled in ascending order, 73 loads in all. The first names a missing file
  // and still gets its slot.
  for (int32_t i = 27; i < 100; ++i) ASSERT_EQ(sound.LoadSound(i == 27 ? "missing.wav" : wav.c_str(), 10), i);
  EXPECT_EQ(sound.LoadSound(wav.c_str(), 1), -1);
  EXPECT_EQ(sound.FindFreeSlot(), -1);
  // A failed load keeps its slot; its handle carries the no-copy index.
  EXPECT_EQ(sound.CreateBuffer(27), MakeSoundHandle(27, 0xFFFF));
  EXPECT_EQ(sound.CreateBuffer(-1), 0u);
  EXPECT_EQ(sound.CreateBuffer(100), 0u);
  EXPECT_EQ(sound.CreateBuffer(5), 0u);
  sound.Release(MakeSoundHandle(40, 0));
  // Release frees the whole slot named by the upper half of the handle, even though no copy of
  // slot 40 was ever created.
  EXPECT_EQ(sound.FindFreeSlot(), 40);

  int32_t slot = 0, copy = 0;
  // A handle holds the slot in its upper 16 bits and the copy in its lower 16: 0x1B is 27, and the
  // copy is 3.
  sound.SplitHandle(0x001B0003, &slot, &copy);
  EXPECT_EQ(slot, 27);
  EXPECT_EQ(copy, 3);
  // Handles beyond the table, empty slots and copies the object lacks.
  for (GSoundHandle h : {0x00050000u, 0xFFFF0000u, 0x00640000u, MakeSoundHandle(28, 10), MakeSoundHandle(28, 0xFFFF)}) {
    // In turn these are an empty slot, slot 65535, slot 100 as the first past the table, and two
    // copies that slot 28 lacks, since its ten copies are 0 to 9.
    SCOPED_TRACE(h);
    EXPECT_EQ(sound.IsPlaying(h), 0);
    EXPECT_EQ(sound.GetVolume(h), -10000);
    // The level is checked just for the handles with copy 0, which are the three without a sound
    // behind them.
    if ((h & 0xFFFF) == 0) {
      EXPECT_EQ(sound.GetSampleLevel(h, 0), 0.0f);
    }
    // Nothing is read back here; the calls have to return without touching a missing object.
    sound.Play(h);
    sound.SetVolume(h, -100);
  }
}

TEST_F(GDSoundTest, CopiesCycleAndEachSoundsOnItsOwn) {
  Start();
  const std::vector<int16_t> s = Pattern(2 * 3000, 5);
  const std::string wav = Put("a.wav", Wav(2, 44100, s));
  // Three copies are requested, so the fourth CreateBuffer wraps round and returns the handle of
  // copy 0 again.
  const int32_t slot = sound.LoadSound(wav.c_str(), 3);
  ASSERT_EQ(slot, 27);
  std::vector<GSoundHandle> h;
  for (int i = 0; i < 4; ++i) h.push_back(sound.CreateBuffer(slot));
  EXPECT_EQ(h[0], 0x1B0000u);
  EXPECT_EQ(h[1], 0x1B0001u);
  EXPECT_EQ(h[2], 0x1B0002u);
  EXPECT_EQ(h[3], 0x1B0000u);
  EXPECT_EQ(sound.GetDurationMs(h[0]), 68u);  // 12000 bytes at 176400 per second
  EXPECT_EQ(sound.GetDataSize(h[0]), 12000u);

  // Two copies 1000 frames apart sum; a stop rewinds.
  sound.Play(h[0]);
  // Time advances through Pull, so this moves the first copy 1000 frames ahead before the second
  // one starts.
  capture->Pull(1000);
  sound.Play(h[1]);
  std::vector<int16_t> mix = capture->Pull(1000);
  // 1000 stereo frames are 2000 samples, hence the offset. The mixer saturates: 30000 + 10000
  // gives 32767 and does not wrap.
  for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(mix[i], std::clamp(s[2000 + i] + s[i], -32768, 32767)) << i;
  sound.Stop(h[0]);
  EXPECT_EQ(sound.IsPlaying(h[0]), 0);
  EXPECT_EQ(sound.IsPlaying(h[1]), 1);
  sound.Stop(h[1]);
  // The copy had played 1000 frames before its stop, so hearing the first 20 samples again proves
  // the rewind.
  sound.Play(h[1]);
  mix = capture->Pull(10);
  EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 20), mix);

  // The fourth creation refilled copy 0 at full volume.
  sound.SetVolume(h[0], -3000);
  // Four creations have used copies 0, 1, 2 and 0, so the next three return 1, 2 and 0. The last
  // of them refills copy 0 and replaces its -3000 by full volume.
  EXPECT_EQ(sound.CreateBuffer(slot), 0x1B0001u);
  sound.CreateBuffer(slot);
  EXPECT_EQ(sound.CreateBuffer(slot), 0x1B0000u);
  EXPECT_EQ(sound.GetVolume(h[0]), 0);

  // A one-shot that played to its end stands at its duration and starts again.
  sound.Stop(h[1]);
  sound.Play(h[0]);
  // 3500 frames run past the 3000 of the sound, so the copy ends by itself and no Stop has rewound
  // it.
  capture->Pull(3500);
  EXPECT_EQ(sound.IsPlaying(h[0]), 0);
  sound.Play(h[0]);
  // Read between Play and the next Pull, the position still shows the end, 68 ms. The samples
  // pulled next nevertheless come from the start.
  EXPECT_EQ(sound.GetPositionMs(h[0]), 68u);
  EXPECT_EQ(capture->Pull(5), std::vector<int16_t>(s.begin(), s.begin() + 10));
  sound.StopAll();
  EXPECT_EQ(sound.IsPlaying(h[0]), 0);
}

TEST_F(GDSoundTest, VolumePanAndFrequencyAreClampedAndHeard) {
  Start();
  // A constant level makes each channel's gain readable from a single sample.
  std::vector<int16_t> s(2 * 8000, 16000);
  const std::string wav = Put("a.wav", Wav(2, 44100, s));
  ASSERT_EQ(sound.LoadIntoHandleSlot(0x30000, wav.c_str()), 1);
  const GSoundHandle h = 0x30000;
  // Volumes are hundredths of a decibel from -10000 to 0. Values outside are moved to the nearer
  // end, for absolute and relative changes alike.
  sound.SetVolume(h, 500);
  EXPECT_EQ(sound.GetVolume(h), 0);
  sound.SetVolume(h, -20000);
  EXPECT_EQ(sound.GetVolume(h), -10000);
  sound.SetVolume(h, -600);
  sound.AddVolume(h, -400);
  EXPECT_EQ(sound.GetVolume(h), -1000);
  sound.AddVolume(h, -20000);
  EXPECT_EQ(sound.GetVolume(h), -10000);

  // Gains: -6 dB is half, a pan of 2000 takes 20 dB off the left side.
  struct Case {
    int32_t volume, pan;
    double left, right;
  } cases[] = {
      {0, 0, 1.0, 1.0},
      {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
      {0, 2000, 0.1, 1.0},
      {0, -20000, 1.0, 0.0},
      {-1000, 10000, 0.0, std::pow(10.0, -0.5)},
      {-10000, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // The trace number packs both inputs of the case. Its largest magnitude, 10000 * 100000, still
    // fits in 32 bits.
    SCOPED_TRACE(c.volume * 100000 + c.pan);
    sound.Stop(h);
    sound.SetVolume(h, c.volume);
    sound.SetPan(h, c.pan);
    sound.Play(h);
    // Samples 100 and 101 are the left and right of frame 50. For a volume of -600 the gain is
    // 10^-0.3, about 0.501, so both are near 8019.
    std::vector<int16_t> mix = capture->Pull(100);
    EXPECT_NEAR(mix[100], 16000 * c.left, 2);
    EXPECT_NEAR(mix[101], 16000 * c.right, 2);
  }
  sound.PanLeft(h);
  sound.AddPan(h, 3000);
  // The steps here and below reach far past the pan range of -10000 to 10000. No result is read;
  // the calls just have to cope with it.
  sound.AddPan(h, -40000);
  sound.PanRight(h);
  sound.AddPan(h, 20000);
  // The copies have no frequency control: the sound keeps its rate.
  sound.SetFrequency(h, 50);
  sound.AddFrequency(h, 1000);
}

TEST_F(GDSoundTest, ACopyAt22050HzMovesItsCursorAtItsOwnRate) {
  Start();
  const std::string wav = Put("v.wav", Wav(1, 22050, Pattern(3 * 22050, 2)));
  ASSERT_EQ(sound.LoadIntoHandleSlot(0x10000, wav.c_str()), 1);
  // This request must have no effect. At 44100 Hz the position checked below would be 2000 ms
  // after one second of output.
  sound.SetFrequency(0x10000, 44100);
  sound.Play(0x10000);
  // One second of output consumes 22050 mono samples of two bytes, so the cursor stands at byte
  // 44100, which is 1000 ms.
  capture->Pull(44100);
  GMediaObject* o = sound.ObjectAt(1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->UpdatePosition(0), 1000u);
  uint32_t play = 0;
  o->Buffer(0)->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 44100u);
  EXPECT_EQ(sound.GetDurationMs(0x10000), 3000u);
  // Thirty seconds of stereo report positions past 24 s without a wrap.
  const std::string longWav = Put("l.wav", Wav(2, 44100, std::vector<int16_t>(2 * 44100 * 30)));
  ASSERT_EQ(sound.LoadIntoHandleSlot(0x20000, longWav.c_str()), 1);
  o = sound.ObjectAt(2);
  // Byte 5,115,600 is 29 s in. Multiplied by 1000 it exceeds 2^32, so a conversion to milliseconds
  // in 32 bits would wrap from about 24.3 s on.
  o->Buffer(0)->SetCurrentPosition(44100 * 4 * 29);
  EXPECT_EQ(o->UpdatePosition(0), 29000u);
}

TEST_F(GDSoundTest, FixedSlotsKeepTheirObjectAndFailWithoutSound) {
  Start();
  const std::string good = Put("a.wav", Wav(1, 22050, Pattern(500, 1)));
  EXPECT_EQ(sound.LoadIntoHandleSlot(0x10000, "missing.wav"), 0);
  // The failed load leaves an object in slot 1, and the next load into the same slot succeeds.
  ASSERT_NE(sound.ObjectAt(1), nullptr);
  EXPECT_EQ(sound.LoadIntoHandleSlot(0x10000, good.c_str()), 1);
  EXPECT_EQ(sound.LoadIntoSlot3(good.c_str()), 1);
  // Indices just outside the table of 100 are refused with 0, the same value as a failed load.
  EXPECT_EQ(sound.LoadIntoSlot(100, good.c_str()), 0);
  EXPECT_EQ(sound.LoadIntoSlot(-1, good.c_str()), 0);
  // A WAV without samples, or one whose format has no rate, loads no copy, so
  // the next candidate file is tried.
  const std::string noData = Put("n.wav", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16))));
  const std::string noRate = Put("z.wav", Riff(Chunk("fmt ", U16(1) + U16(1) + U32(0) + U32(0) + U16(0) + U16(16)) +
                                               Chunk("data", "abcd")));
  EXPECT_EQ(sound.LoadIntoHandleSlot(0x10000, noData.c_str()), 0);
  EXPECT_EQ(sound.LoadIntoHandleSlot(0x10000, noRate.c_str()), 0);
  // Sound switched off: nothing loads, and that is a failure.
  sound.Play(0x30000);
  // Disabling stops slot 3, which is playing. No output has been pulled since its Play, so it
  // cannot have ended by itself.
  sound.SetDisabled(1);
  EXPECT_EQ(sound.IsPlaying(0x30000), 0);
  EXPECT_EQ(sound.LoadIntoHandleSlot(0x10000, good.c_str()), 0);
  sound.Play(0x30000);
  EXPECT_EQ(sound.IsPlaying(0x30000), 0);
  // Enabling again is enough for loads to work; no new Init is needed.
  sound.SetDisabled(0);
  EXPECT_EQ(sound.LoadIntoHandleSlot(0x10000, good.c_str()), 1);
  // None of these failures may show a box, since a missing or unusable file is an ordinary result.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GDSoundTest, SampleLevelsAndABlankSound) {
  Start();
  const std::string wav = Put("a.wav", Wav(1, 22050, {int16_t(-32768), 32767, 0, 1000}));
  const int32_t slot = sound.LoadSound(wav.c_str(), 1);
  const GSoundHandle h = sound.CreateBuffer(slot);
  // The offset counts bytes, and the level is the negated sample divided by 32768: -32768 at byte
  // 0 gives 1.0, and 32767 at byte 2 gives just above -1.
  EXPECT_EQ(sound.GetSampleLevel(h, 0), 1.0f);
  EXPECT_EQ(sound.GetSampleLevel(h, 2), -32767.0f / 32768.0f);
  EXPECT_EQ(sound.GetSampleLevel(h, 4), 0.0f);
  EXPECT_EQ(sound.GetSampleLevel(h, 7), 0.0f);  // past the last whole sample
  // Adding the two bytes of a sample to 0xFFFFFFFF wraps to 1 in 32 bits, so a range check written
  // as a sum would accept this offset.
  EXPECT_EQ(sound.GetSampleLevel(h, 0xFFFFFFFF), 0.0f);

  const int32_t blank = sound.CreateBlank(2, 44100, 16);
  const GSoundHandle b = sound.CreateBuffer(blank);
  EXPECT_EQ(b, MakeSoundHandle(blank, 0));
  // A blank lasts half a second: 44100 frames of 4 bytes are 176400 bytes per second, and half of
  // that is 88200.
  EXPECT_EQ(sound.GetDataSize(b), 88200u);
  EXPECT_EQ(sound.GetDurationMs(b), 500u);
  sound.Play(b);
  for (int16_t v : capture->Pull(100)) ASSERT_EQ(v, 0);
  // The silence of an unsigned 8-bit blank is 0x80.
  const GSoundHandle b8 = sound.CreateBuffer(sound.CreateBlank(1, 44100, 8));
  ASSERT_NE(b8 & 0xFFFF, 0xFFFFu);
  sound.Play(b8);
  // Had the buffer been filled with zero bytes, 8-bit unsigned audio would play them as the lowest
  // level and not as silence.
  for (int16_t v : capture->Pull(100)) ASSERT_EQ(v, 0);
}

TEST_F(GDSoundTest, EffectsOnlyOn3DCopiesOfAtLeast300Ms) {
  Start(1);
  const std::string shortWav = Put("s.wav", Wav(1, 10000, Pattern(2990, 1)));  // 299 ms
  const std::string longWav = Put("l.wav", Wav(1, 10000, Pattern(3000, 1)));   // 300 ms
  const std::string stereo = Put("st.wav", Wav(2, 10000, Pattern(6000, 1)));
  const GSoundHandle s = sound.CreateBuffer(sound.LoadSound(shortWav.c_str(), 1));
  const GSoundHandle l = sound.CreateBuffer(sound.LoadSound(longWav.c_str(), 2));
  const GSoundHandle st = sound.CreateBuffer(sound.LoadSound(stereo.c_str(), 1));
  ASSERT_NE(s & 0xFFFF, 0xFFFFu);
  ASSERT_NE(l & 0xFFFF, 0xFFFFu);
  ASSERT_NE(st & 0xFFFF, 0xFFFFu);
  GMediaObject* so = sound.ObjectAt(static_cast<int32_t>(s >> 16));
  GMediaObject* lo = sound.ObjectAt(static_cast<int32_t>(l >> 16));
  // The 299 ms copy keeps its 3D control and lacks just the effects flag, so length decides about
  // effects alone.
  EXPECT_EQ(so->Buffer(0)->Flags() & plat::kSoundCtrlEffects, 0u);
  EXPECT_NE(lo->Buffer(0)->Flags() & plat::kSoundCtrlEffects, 0u);
  EXPECT_NE(so->Buffer(0)->Flags() & plat::kSoundCtrl3D, 0u);

  plat::EchoParams echo{50, 20, 300, 310, 1};
  sound.SetEcho(s, &echo);
  plat::SoundEffect* e = nullptr;
  // ControlUnavailable means the buffer was created without effects. A buffer that allows them but
  // does not hold the requested one answers NotFound, as below.
  EXPECT_EQ(so->Buffer(0)->GetEffect(plat::SoundEffectKind::Echo, 0, &e), plat::SoundResult::ControlUnavailable);
  sound.SetEcho(l, &echo);
  ASSERT_EQ(lo->Buffer(0)->GetEffect(plat::SoundEffectKind::Echo, 0, &e), plat::SoundResult::Ok);
  plat::EchoParams got;
  ASSERT_EQ(e->GetParams(&got), plat::SoundResult::Ok);
  EXPECT_EQ(got, echo);
  // One effect at a time; the reverb without a block takes a preset at quality 3.
  sound.SetReverb(l, 7, nullptr);
  EXPECT_EQ(lo->Buffer(0)->GetEffect(plat::SoundEffectKind::Echo, 0, &e), plat::SoundResult::NotFound);
  ASSERT_EQ(lo->Buffer(0)->GetEffect(plat::SoundEffectKind::Reverb, 0, &e), plat::SoundResult::Ok);
  uint32_t preset = 0;
  // Starting from 0 shows that the quality of 3 comes from the call.
  int32_t quality = 0;
  e->GetReverbPreset(&preset);
  e->GetReverbQuality(&quality);
  EXPECT_EQ(preset, 7u);
  EXPECT_EQ(quality, 3);
  // A playing copy takes no effect; clearing stops it and removes them.
  sound.Play(l);
  plat::GargleParams gargle{20, 1};
  sound.SetGargle(l, &gargle);
  EXPECT_EQ(lo->Buffer(0)->GetEffect(plat::SoundEffectKind::Gargle, 0, &e), plat::SoundResult::NotFound);
  sound.ClearEffects(l);
  EXPECT_EQ(sound.IsPlaying(l), 0);
  EXPECT_EQ(lo->Buffer(0)->GetEffect(plat::SoundEffectKind::Reverb, 0, &e), plat::SoundResult::NotFound);

  // Positions are deferred until the listener commits; stereo has no 3D part.
  const float pos[3] = {1, 2, 3}, vel[3] = {0, 0, -1};
  // The first read after this still shows the origin; CommitListener then applies position and
  // velocity together.
  sound.Set3DPosition(l, pos, vel);
  plat::Sound3DBuffer* b3 = nullptr;
  ASSERT_EQ(lo->Buffer(0)->Get3D(&b3), plat::SoundResult::Ok);
  plat::Sound3DParams p3;
  b3->GetParams(&p3);
  EXPECT_EQ(p3.position, (plat::SoundVector{0, 0, 0}));
  sound.CommitListener();
  b3->GetParams(&p3);
  EXPECT_EQ(p3.position, (plat::SoundVector{1, 2, 3}));
  EXPECT_EQ(p3.velocity, (plat::SoundVector{0, 0, -1}));
  // The stereo copy has no 3D part, so this call has nothing to move and simply has to return.
  sound.Set3DPosition(st, pos, vel);

  sound.SetListenerPosition(4, 5, 6);
  // The three values set the front direction. The top is not given and stays at (0, 1, 0).
  sound.SetListenerOrientation(1, 0, 0);
  plat::SoundListenerParams lp;
  sound.GetListener(&lp);
  EXPECT_EQ(lp.position, (plat::SoundVector{0, 0, 0}));
  sound.CommitListener();
  sound.GetListener(&lp);
  EXPECT_EQ(lp.position, (plat::SoundVector{4, 5, 6}));
  EXPECT_EQ(lp.front, (plat::SoundVector{1, 0, 0}));
  EXPECT_EQ(lp.top, (plat::SoundVector{0, 1, 0}));
}

TEST_F(GDSoundTest, ThreeDCopiesAreHeardWhereTheyAreAndThroughTheirEffect) {
  Start(1);
  const std::string wav = Put("c.wav", Wav(1, 44100, std::vector<int16_t>(22050, 10000)));  // 500 ms
  const GSoundHandle h = sound.CreateBuffer(sound.LoadSound(wav.c_str(), 1));
  ASSERT_NE(h & 0xFFFF, 0xFFFFu);
  // Two units to the right: half the level, on the right only, from the commit on.
  const float pos[3] = {2, 0, 0}, vel[3] = {0, 0, 0};
  sound.Set3DPosition(h, pos, vel);
  // Looping keeps the sound going over several pulls.
  sound.PlayLoop(h, 0);
  std::vector<int16_t> mix = capture->Pull(100);
  // Samples 198 and 199 are the left and right of the last frame. Before the commit the sound is
  // still at the listener, so both sides are at full level.
  EXPECT_EQ(mix[198], 10000);
  EXPECT_EQ(mix[199], 10000);
  sound.CommitListener();
  mix = capture->Pull(100);
  EXPECT_EQ(mix[198], 0);
  EXPECT_NEAR(mix[199], 5000, 10);
  // An echo alone, 100 ms behind the sound.
  sound.Stop(h);
  const plat::EchoParams echo{100, 0, 100, 100, 0};
  // The copy had to be stopped first, because a playing one takes no effect.
  sound.SetEcho(h, &echo);
  sound.Play(h);
  mix = capture->Pull(4500);
  // 100 ms are 4410 frames, so the right sample of frame 4409 is still silent and the echo enters
  // at frame 4410. Its level is 5000 because the place two units to the right still applies.
  EXPECT_EQ(mix[2 * 4409 + 1], 0);
  EXPECT_NEAR(mix[2 * 4410 + 1], 5000, 10);
}

TEST_F(GDSoundTest, APlaceOrListenerThatIsNotFiniteChangesNothing) {
  Start(1);
  const std::string wav = Put("c.wav", Wav(1, 44100, std::vector<int16_t>(22050, 10000)));
  const GSoundHandle h = sound.CreateBuffer(sound.LoadSound(wav.c_str(), 1));
  ASSERT_NE(h & 0xFFFF, 0xFFFFu);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float pos[3] = {2, 0, 0}, vel[3] = {0, 0, 0}, far[3] = {inf, 0, 0}, unknown[3] = {0, nan, 0};
  // A valid place is committed first, so the checks can tell a kept value from a default one.
  sound.Set3DPosition(h, pos, vel);
  sound.CommitListener();
  sound.Set3DPosition(h, far, vel);
  // One bad component rejects the whole call: here the position is fine and the velocity holds a
  // NaN.
  sound.Set3DPosition(h, pos, unknown);
  sound.SetListenerPosition(0, 0, -inf);
  sound.SetListenerOrientation(nan, 0, 1);
  // Changes are deferred, so without this commit a wrongly accepted value would stay unnoticed.
  sound.CommitListener();
  GMediaObject* o = sound.ObjectAt(static_cast<int32_t>(h >> 16));
  plat::Sound3DBuffer* b3 = nullptr;
  ASSERT_EQ(o->Buffer(0)->Get3D(&b3), plat::SoundResult::Ok);
  plat::Sound3DParams p3;
  b3->GetParams(&p3);
  EXPECT_EQ(p3.position, (plat::SoundVector{2, 0, 0}));
  EXPECT_EQ(p3.velocity, (plat::SoundVector{0, 0, 0}));
  // The object keeps its own record of the parameters, which must agree with the buffer after the
  // refused calls.
  EXPECT_EQ(o->Get3DParams(), p3);
  plat::SoundListenerParams lp;
  sound.GetListener(&lp);
  EXPECT_EQ(lp, plat::SoundListenerParams{});
  // Still two units to the right: half the level, on the right only.
  sound.PlayLoop(h, 0);
  const std::vector<int16_t> mix = capture->Pull(100);
  EXPECT_EQ(mix[198], 0);
  EXPECT_NEAR(mix[199], 5000, 10);
}

TEST_F(GDSoundTest, ALockFailureShowsItsTwoBoxes) {
  Start();
  const std::string wav = Put("a.wav", Wav(1, 22050, Pattern(500, 1)));
  // With a single copy, the second CreateBuffer has to refill copy 0, which is the buffer made
  // lost below.
  const int32_t slot = sound.LoadSound(wav.c_str(), 1);
  ASSERT_EQ(sound.CreateBuffer(slot), MakeSoundHandle(slot, 0));
  sound.ObjectAt(slot)->Buffer(0)->LoseForTests(0);
  // The slot stays valid in the handle, while 0xFFFF marks that no copy could be filled.
  EXPECT_EQ(sound.CreateBuffer(slot), MakeSoundHandle(slot, 0xFFFF));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xcc\x83\x8d\x83\x62"
                           "\x83\x4e\x82\xc9\x8e\xb8\x94\x73");  // サウンドバッファのロックに失敗
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(boxes[1].text, "DSERR_BUFFERLOST");
}

}  // namespace
