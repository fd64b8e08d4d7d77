// Streamed music through the capture output: looping over laps, playing
// once, fades, the queued next track and sources that misbehave.
#include "framework/GMediaObjectStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SoundTestUtil.h"
#include "support/TempDir.h"

namespace {

using namespace sound_test;

// Four seconds at 44100 Hz, or 176400 frames; at 4 bytes for a stereo 16-bit frame that is the
// 705600-byte ring which the first test reads back. A sixteenth of it is 11025 frames or 44100
// bytes. Positions worked out from these two hold for 44100 Hz tracks only.
constexpr size_t kRingFrames = 4 * 44100;
constexpr size_t kChunkFrames = kRingFrames / 16;

// Each test calls Start itself, opens its tracks through Open and mostly drives them with Run,
// whose samples it compares with the expected ones; -1 from FirstDifference means that none
// differ.
class GMediaObjectStreamTest : public SoundFixture {
 protected:
  // Loads the file as a stream and then makes its buffer. The slot check is an EXPECT, so a failed
  // load is reported but the test still goes on with whatever handle it got.
  GSoundHandle Open(const std::string& path) {
    const int32_t slot = sound.LoadStream(path.c_str());
    EXPECT_GE(slot, 27);
    return sound.CreateBuffer(slot);
  }
  // The slot sits in the upper 16 bits of the handle. The cast gives null when the object there is
  // not a stream, and the tests use the result unchecked, so pass only handles of streams.
  GMediaObjectStream* Stream(GSoundHandle h) {
    return dynamic_cast<GMediaObjectStream*>(sound.ObjectAt(static_cast<int32_t>(h >> 16)));
  }
  // `laps` of the data from its start, then from the loop start.
  static std::vector<int16_t> Laps(const std::vector<int16_t>& data, size_t loopStartFrames, size_t frames) {
    // With 70001 frames and a loop start of 44100, the first lap has 70001 frames and each later
    // one 25901; the last is cut to the asked length. The loop start must lie before the end of
    // the data: right at the end, each insert adds nothing and the loop never finishes. Counts are
    // in frames, hence the factor 2 for interleaved stereo.
    std::vector<int16_t> out(data);
    while (out.size() < frames * 2) out.insert(out.end(), data.begin() + loopStartFrames * 2, data.end());
    out.resize(frames * 2);
    return out;
  }
};

TEST_F(GMediaObjectStreamTest, RingAndChunkOfTheFormat) {
  Start();
  const GSoundHandle h = Open(Put("a.wav", Wav(2, 44100, Pattern(2 * 50000, 1))));
  EXPECT_EQ(h & 0xFFFF, 0u);
  EXPECT_EQ(Stream(h)->GetRingSize(), 705600u);
  EXPECT_EQ(Stream(h)->GetChunkSize(), 44100u);
  // 50000 frames at 44100 Hz last 1133.79 ms, cut to whole milliseconds and not rounded up.
  EXPECT_EQ(sound.GetDurationMs(h), 1133u);
  EXPECT_EQ(sound.GetFadeState(h), 0);
  // Streams take no effects.
  sound.SetEcho(h, nullptr);
  EXPECT_EQ(Stream(h)->SetEffect(0, plat::SoundEffectKind::Echo), nullptr);
  // A format without a rate gets no ring and plays nothing.
  const GSoundHandle z = Open(Put("z.wav", Riff(Chunk("fmt ", U16(1) + U16(2) + U32(0) + U32(0) + U16(0) + U16(16)) +
                                                Chunk("data", Bytes(Pattern(4000, 1))))));
  // Without a ring there is nothing to start or refill, so play and tick must leave the stream
  // stopped, and the duration must come out as 0 although the rate is 0 too.
  sound.PlayLoop(z, 0);
  sound.Tick(z);
  EXPECT_EQ(sound.IsPlaying(z), 0);
  EXPECT_EQ(sound.GetDurationMs(z), 0u);
  EXPECT_EQ(Stream(z)->GetRingSize(), 0u);
}

TEST_F(GMediaObjectStreamTest, LoopStartInMilliseconds) {
  Start();
  // The expected loop start is a byte offset: 1000 ms of 16-bit stereo at 44100 Hz is 44100 * 4 =
  // 176400, and 500 ms at 11025 Hz is 11025 * 4 / 2 = 22050. A negative time gives 0, as does one
  // behind the data, and the 32000 Hz row expects 0 too.
  struct Case {
    unsigned channels, rate;
    int32_t ms, expected;
  } cases[] = {
      {2, 44100, 1000, 176400}, {1, 22050, 1000, 44100}, {2, 32000, 1000, 0},
      {2, 11025, 500, 22050},   {2, 44100, -5, 0},       {2, 44100, 3000, 0},  // past the data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Two seconds of zeros at the row's own rate, so 1000 ms lies inside the data and 3000 ms
    // behind it. Each pass releases its handle before the next one writes the same file name
    // again.
    const GSoundHandle h = Open(Put("l.wav", Wav(c.channels, c.rate, std::vector<int16_t>(c.channels * c.rate * 2))));
    EXPECT_EQ(Stream(h)->SetLoopStartMs(c.ms), c.expected);
    sound.Release(h);
  }
}

TEST_F(GMediaObjectStreamTest, LoopingWavEqualsItsDataOverThreeLaps) {
  Start();
  // The lengths put the seam between laps in different places. 57331 frames fit into the ring
  // several times over; 235977 need refills before the first seam; 11028 is 3 frames more than a
  // chunk, so each seam falls 3 frames deeper into its chunk than the one before.
  struct Case {
    const char* what;
    size_t frames;
    int32_t loopMs;
  } cases[] = {
      {"shorter than the ring", 57331, 0},
      {"longer than the ring", 4 * kRingFrames / 3 + 777, 0},
      {"just over one chunk", kChunkFrames + 3, 0},
      {"with a loop point", 70001, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> data = Pattern(2 * c.frames, static_cast<uint32_t>(c.frames));
    const GSoundHandle h = Open(Put("m.wav", Wav(2, 44100, data)));
    if (c.loopMs)
      sound.PlayLoopAt(h, c.loopMs);
    else
      sound.PlayLoop(h, 0);
    // A millisecond is 44.1 frames, worked out in whole numbers: 1000 ms gives 44100. The total
    // below is one full lap and two from the loop point, for that row 70001 + 2 * 25901 = 121803
    // frames.
    const size_t loopFrames = static_cast<size_t>(c.loopMs) * 441 / 10;
    const size_t frames = c.frames + 2 * (c.frames - loopFrames);
    const std::vector<int16_t> out = Run(h, frames);
    EXPECT_EQ(FirstDifference(out, Laps(data, loopFrames, frames)), -1);
    EXPECT_EQ(sound.IsPlaying(h), 1);
    sound.Stop(h);
    sound.Release(h);
  }
}

TEST_F(GMediaObjectStreamTest, LoopingOggEqualsItsDecodeOverThreeLaps) {
  Start();
  struct Case {
    const char* what;
    size_t frames;
    bool kvb;
    int32_t loopMs;
  } cases[] = {
      {"plain, shorter than the ring", 61234, false, 0},
      {"with the header, longer than the ring", 5 * kRingFrames / 4 + 1001, true, 0},
      {"with the header and a loop point", 90000, true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ogg = EncodeOgg(Music(c.frames, 2, 44100, static_cast<uint32_t>(c.frames)), 2, 44100);
    // Vorbis is lossy, so the samples given to the encoder cannot serve as the expected ones. A
    // decode of the same file does, and its length also sets the length of a lap.
    const std::vector<int16_t> ref = ReferenceDecode(ogg);
    const size_t frames = ref.size() / 2;
    const GSoundHandle h =
        Open(Put(c.kvb ? "m.eog" : "m.ogg", c.kvb ? Kvb(ogg, static_cast<uint32_t>(ref.size() * 2)) : ogg));
    if (!c.kvb) {
      EXPECT_EQ(sound.GetDurationMs(h), frames * 1000 / 44100);  // from the last granule
    }
    // A loop time of 0 starts each lap at the beginning, so the rows without a loop point can go
    // through the same call.
    sound.PlayLoopAt(h, c.loopMs);
    const size_t loopFrames = static_cast<size_t>(c.loopMs) * 441 / 10;
    const size_t total = frames + 2 * (frames - loopFrames);
    const std::vector<int16_t> out = Run(h, total, 3000);
    EXPECT_EQ(FirstDifference(out, Laps(ref, loopFrames, total)), -1);
    sound.Release(h);
  }
}

TEST_F(GMediaObjectStreamTest, PlayOnceGivesTheDataThenSilenceThenStops) {
  Start();
  struct Case {
    const char* what;
    std::string file;
    std::vector<int16_t> data;
  };
  std::vector<Case> cases;
  const std::vector<int16_t> shortData = Pattern(2 * 40000, 3);
  // 176400 + 5 * 11025 + 999 = 232524 frames, so the end lies in the second pass over the ring,
  // 999 frames into its sixth chunk.
  const std::vector<int16_t> longData = Pattern(2 * (kRingFrames + 5 * kChunkFrames + 999), 4);
  cases.push_back({"shorter than the ring", Wav(2, 44100, shortData), shortData});
  cases.push_back({"longer than the ring", Wav(2, 44100, longData), longData});
  // Neither a chunk behind the data nor a length past the end of the file is played.
  cases.push_back({"a chunk behind the data",
                   Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", Bytes(shortData)) +
                        Chunk("LIST", Bytes(Pattern(20000, 9)))),
                   shortData});
  cases.push_back({"a length past the end",
                   Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16))) + "data" + U32(0x7FFFFFF0) + Bytes(shortData),
                   shortData});
  const std::string ogg = EncodeOgg(Music(50000, 2, 44100, 8), 2, 44100);
  // 200000 is the decoded length in bytes: 50000 frames of 4 bytes.
  cases.push_back({"Ogg with the header", Kvb(ogg, 200000), ReferenceDecode(ogg)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row is stored under the .eog name, WAV data included, so the format has to be told
    // from the content and not from the extension.
    const GSoundHandle h = Open(Put("once.eog", c.file));
    // The second round plays the same handle after it stopped by itself. It fails if the source,
    // the ring or the count after the end is left where the first round finished.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      sound.Play(h);
      EXPECT_EQ(Stream(h)->GetMode(), GMediaObjectStream::kModeOnce);
      const size_t frames = c.data.size() / 2;
      // 16 chunks of silence follow the chunk that holds the end.
      const size_t endChunk = (frames % kRingFrames) / kChunkFrames;
      // For 40000 frames the end is in chunk 3, so this is 176400 + 5 * 11025 = 231525 frames: the
      // chunks up to and including the end, 16 of silence and one to spare. For 232524 frames the
      // end is in chunk 5 of the second pass, which gives 2 * 176400 + 7 * 11025 = 429975.
      const size_t stopBy = (frames / kRingFrames + 1) * kRingFrames + (endChunk + 2) * kChunkFrames;
      std::vector<int16_t> out = Run(h, stopBy + 1000, 1000);
      EXPECT_EQ(FirstDifference(std::vector<int16_t>(out.begin(), out.begin() + c.data.size()), c.data), -1);
      EXPECT_TRUE(std::all_of(out.begin() + c.data.size(), out.end(), [](int16_t v) { return v == 0; }));
      EXPECT_EQ(sound.IsPlaying(h), 0);
      // The stopping request counts as the first after the rewind.
      EXPECT_EQ(Stream(h)->GetAfterEndCount(), 1);
      EXPECT_EQ(sound.GetPositionMs(h), 0u);
    }
    sound.Release(h);
  }
}

TEST_F(GMediaObjectStreamTest, SilenceAndFramesOfTheSampleFormat) {
  Start();
  // An unsigned 8-bit track played once ends in its own silence, not in a
  // full-scale step.
  const std::string silence8(3000, '\x80');
  const GSoundHandle once = Open(Put("u8.wav", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 8)) + Chunk("data", silence8))));
  sound.Play(once);
  // Runs three chunks past four seconds, so the filler behind the 3000 frames is heard as well.
  // Filler of 0 would show up here: in unsigned 8-bit data 0x80 is the zero level and 0 the lowest
  // value.
  const std::vector<int16_t> out = Run(once, kRingFrames + 3 * kChunkFrames, 1000);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
  sound.Release(once);

  // A stereo track whose data is cut short mid-frame loops on whole frames:
  // the second lap is the first, channels in place.
  const std::vector<int16_t> data = Pattern(2 * 30001, 6);
  std::string file = Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16))) + "data" + U32(0x7FFFFFF0) + Bytes(data);
  file.resize(file.size() - 3);  // one whole sample and one byte of the last frame missing
  const std::vector<int16_t> whole(data.begin(), data.end() - 2);
  const GSoundHandle loop = Open(Put("cut.wav", file));
  // The 120004 bytes of data less 3 leave 120001, which is 30000 whole frames and one stray byte.
  // The stray byte must not count: played as part of a lap, it would shift the samples of the next
  // one.
  EXPECT_EQ(sound.GetDataSize(loop), whole.size() * 2);
  sound.PlayLoop(loop, 0);
  const size_t frames = 3 * whole.size() / 2;
  EXPECT_EQ(FirstDifference(Run(loop, frames, 1000), Laps(whole, 0, frames)), -1);
}

TEST_F(GMediaObjectStreamTest, FadeOutFollowsTheCosineAndStops) {
  Start();
  const GSoundHandle h = Open(Put("f.wav", Wav(2, 44100, Pattern(2 * 30000, 1))));
  sound.FadeOut(h, 1);  // not playing: nothing
  EXPECT_EQ(sound.GetFadeState(h), 0);
  // While the fade runs the volume stays above -9800, and the first step below that ends it. From
  // 0, step 89 gives 10000 * cos(89 * 0.01745) - 10000, cut to -9822. From -9000 only 1000 units
  // are left to scale, so step 79 already reaches -9808.
  struct Case {
    int32_t start, lastStep, lastVolume;
  } cases[] = {{0, 89, -9822}, {-500, 89, -9831}, {-2000, 89, -9858}, {-9000, 79, -9808}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    sound.SetVolume(h, c.start);
    sound.PlayLoop(h, 0);
    // The fade time is divided by 90, and 1000 / 90 is 11 in whole milliseconds. Each step moves
    // the cosine on by 0.01745 radians, about one degree.
    sound.FadeOut(h, 1);  // steps of 11 ms
    EXPECT_EQ(sound.GetFadeState(h), 2);
    sound.SetVolume(h, c.start);
    // Taken as a new fade, 5 seconds would mean steps of 55 ms, and the 11 ms ticks below would no
    // longer follow the expected curve.
    sound.FadeOut(h, 5);  // a second fade-out changes nothing
    int32_t last = c.start, step = 0;
    while (sound.IsPlaying(h) == 1 && step < 200) {
      ++step;
      plat::AdvanceClock(11);
      sound.Tick(h);
      const int32_t v = sound.GetVolume(h);
      // Equal values are allowed because the curve starts flat and is cut to whole numbers: from
      // -9000, step 1 gives -9000.15, which is -9000 again.
      EXPECT_LE(v, last);
      last = v;
      // The step that ends the fade has already stopped the sound and skips this block; its volume
      // is compared with the table after the loop.
      if (sound.IsPlaying(h) == 1) {
        EXPECT_EQ(sound.GetFadeState(h), 2);
        EXPECT_GT(v, -9800);
        const int32_t expected =
            static_cast<int32_t>((c.start + 10000) * std::cos(static_cast<float>(step) * 0.01745f) - 10000);
        EXPECT_EQ(v, expected);
      }
    }
    EXPECT_EQ(step, c.lastStep);
    EXPECT_EQ(last, c.lastVolume);
    EXPECT_EQ(sound.GetFadeState(h), 0);
    // Stopped with nothing queued: a later tick does nothing.
    plat::AdvanceClock(100);
    sound.Tick(h);
    EXPECT_EQ(sound.GetVolume(h), c.lastVolume);
  }
}

TEST_F(GMediaObjectStreamTest, FadeInRisesToFullVolume) {
  Start();
  const GSoundHandle h = Open(Put("f.wav", Wav(2, 44100, Pattern(2 * 30000, 1))));
  sound.PlayLoop(h, 0);
  sound.FadeInDefault(h);  // 3 s: steps of 33 ms
  EXPECT_EQ(sound.GetFadeState(h), 1);
  // The fade starts one above -10000, since a tick at -10000 stops the music, as
  // VolumeAtSilenceStopsTheMusic shows.
  EXPECT_EQ(sound.GetVolume(h), -9999);
  int32_t last = -9999;
  for (int step = 1; step <= 90; ++step) {
    plat::AdvanceClock(33);
    sound.Tick(h);
    ASSERT_EQ(sound.IsPlaying(h), 1) << step;
    EXPECT_GE(sound.GetVolume(h), last);
    last = sound.GetVolume(h);
    // Step 90, after 90 * 33 = 2970 ms, is the one that completes the fade and clears its state.
    EXPECT_EQ(sound.GetFadeState(h), step < 90 ? 1 : 0);
  }
  EXPECT_EQ(last, 0);
}

TEST_F(GMediaObjectStreamTest, AQueuedTrackStartsWithItsVolumeAndLoopFlag) {
  Start();
  // 30001 frames last 680 ms and the 100000 of the first track 2267 ms, so the duration check
  // below tells which of the two is loaded.
  const std::vector<int16_t> next = Pattern(2 * 30001, 21);
  const std::string first = Put("01.wav", Wav(2, 44100, Pattern(2 * 100000, 20)));
  const std::string second = Put("02.wav", Wav(2, 44100, next));
  struct Case {
    const char* what;
    int32_t loop;
    bool stopMidFade;
  } cases[] = {
      {"looping, at the end of the fade", 1, false},
      {"once, at the end of the fade", 0, false},
      {"looping, stopped during the fade", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GSoundHandle h = Open(first);
    sound.PlayLoop(h, 0);
    Run(h, 5000);
    sound.QueueNext(h, second.c_str(), -600, c.loop);
    sound.FadeOut(h, 2);
    int ticks = 0;
    // The queued path is emptied when the next track takes over, so its length marks the change.
    // The bound on ticks ends the wait if that never happens.
    while (Stream(h)->GetQueuedPath().GetLength() > 0 && ticks < 300) {
      plat::AdvanceClock(30);
      capture->Pull(100);
      sound.Tick(h);
      if (c.stopMidFade && ++ticks == 20) sound.Stop(h);
      ++ticks;
    }
    // The same handle plays the next track at its volume, from its start.
    EXPECT_EQ(sound.IsPlaying(h), 1);
    EXPECT_EQ(sound.GetFadeState(h), 0);
    EXPECT_EQ(sound.GetVolume(h), -600);
    EXPECT_EQ(Stream(h)->GetMode(), c.loop ? GMediaObjectStream::kModeLoop : GMediaObjectStream::kModeOnce);
    EXPECT_EQ(sound.GetDurationMs(h), 680u);
    // Nothing of the old fade reaches the new track.
    plat::AdvanceClock(1000);
    // Twice the length of the next track: the second half tells a loop, which repeats the samples,
    // from a single play, which leaves silence.
    std::vector<int16_t> out = Run(h, 2 * 30001);
    EXPECT_EQ(sound.GetVolume(h), -600);
    // Volume counts hundredths of a decibel, so -600 is -6 dB, a factor of about 0.501.
    const double gain = std::pow(10.0, -600 / 2000.0);
    // The odd stride makes the checks alternate between the left and right channels, and the
    // tolerance leaves room for rounding after the gain.
    for (size_t i = 0; i < next.size(); i += 97) ASSERT_NEAR(out[i], next[i] * gain, 1.5) << i;
    if (c.loop)
      for (size_t i = 0; i < next.size(); i += 89) ASSERT_NEAR(out[next.size() + i], next[i] * gain, 1.5) << i;
    else
      EXPECT_TRUE(std::all_of(out.begin() + next.size(), out.end(), [](int16_t v) { return v == 0; }));
    sound.Release(h);
  }
  // A fade stopped by hand does not go on when the track plays again.
  const GSoundHandle h = Open(first);
  sound.PlayLoop(h, 0);
  sound.FadeOut(h, 1);
  plat::AdvanceClock(500);
  sound.Tick(h);
  sound.Stop(h);
  sound.SetVolume(h, 0);
  sound.PlayLoop(h, 0);
  // Twice the length of the old fade: had it survived the stop, this tick would lower the volume
  // or end the track.
  plat::AdvanceClock(2000);
  sound.Tick(h);
  EXPECT_EQ(sound.IsPlaying(h), 1);
  EXPECT_EQ(sound.GetVolume(h), 0);
}

TEST_F(GMediaObjectStreamTest, VolumeAtSilenceStopsTheMusic) {
  Start();
  const std::vector<int16_t> data = Pattern(2 * 30000, 2);
  const GSoundHandle h = Open(Put("a.wav", Wav(2, 44100, data)));
  sound.PlayLoop(h, 0);
  // Moves away from the start, so that the last comparison can tell a rewound stream from one that
  // carries on where it stopped.
  Run(h, 20000);
  sound.SetVolume(h, -10000);
  sound.Tick(h);
  EXPECT_EQ(sound.IsPlaying(h), 0);
  // Looping with nothing queued: rewound, so the next play starts afresh.
  sound.SetVolume(h, 0);
  sound.Play(h);
  EXPECT_EQ(FirstDifference(Run(h, 1000), std::vector<int16_t>(data.begin(), data.begin() + 2000)), -1);
}

TEST_F(GMediaObjectStreamTest, SeekGoesToWholeSeconds) {
  Start();
  const std::vector<int16_t> data = Pattern(2 * 44100 * 6, 3);
  const GSoundHandle h = Open(Put("a.wav", Wav(2, 44100, data)));
  sound.PlayLoop(h, 0);
  Run(h, 3000);
  // 2500 ms is cut to 2 seconds, which is frame 88200 and not 110250. The comparison begins with
  // the first frame after the seek, so nothing of the earlier position may still be heard.
  sound.SeekMs(h, 2500);
  const std::vector<int16_t> out = Run(h, 50000);
  EXPECT_EQ(FirstDifference(out, std::vector<int16_t>(data.begin() + 2 * 88200, data.begin() + 2 * (88200 + 50000))), -1);
}

TEST_F(GMediaObjectStreamTest, ALostBufferIsRestoredAndFilledOnce) {
  Start();
  const std::vector<int16_t> data = Pattern(2 * 300000, 4);
  const GSoundHandle h = Open(Put("a.wav", Wav(2, 44100, data)));
  // The buffer is lost before its first play, so PlayLoop has to restore it and still fill it from
  // the start of the data. The track is longer than the ring, 300000 against 176400 frames, so a
  // second fill that read on would put later samples at the front.
  Stream(h)->Buffer(0)->LoseForTests(3);
  sound.PlayLoop(h, 0);
  EXPECT_EQ(sound.IsPlaying(h), 1);
  EXPECT_EQ(FirstDifference(Run(h, 30000), std::vector<int16_t>(data.begin(), data.begin() + 60000)), -1);
}

TEST_F(GMediaObjectStreamTest, BadOggAudioNeverHangs) {
  Start();
  const std::string ogg = EncodeOgg(Music(60000, 2, 44100, 6), 2, 44100);
  // The header pages end where the first page with a granule position begins.
  size_t headersEnd = 0;
  // An Ogg page starts with OggS and has its 8-byte granule position at offset 6, which is 0 on
  // header pages. The limit of i + 14 keeps that field inside the file.
  for (size_t i = 0; i + 14 <= ogg.size() && !headersEnd; ++i)
    if (ogg.compare(i, 4, "OggS") == 0 && std::any_of(ogg.begin() + i + 6, ogg.begin() + i + 14, [](char b) { return b; }))
      headersEnd = i;
  ASSERT_GT(headersEnd, 0u);
  ASSERT_LT(headersEnd, 4000u);
  std::string noise = ogg.substr(0, headersEnd);
  // Worked out from the index alone, so the noise is the same in each run.
  for (size_t i = 0; i < 40000; ++i) noise.push_back(static_cast<char>((i * 7919u) >> 3));
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"noise after the headers", noise},
      {"headers and zeros", ogg.substr(0, headersEnd) + std::string(20000, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GSoundHandle h = Open(Put("bad.ogg", c.file));
    sound.PlayLoop(h, 0);
    // The stream has to give up by itself within two rings; a decode that kept waiting for samples
    // would never return from this call.
    Run(h, 2 * kRingFrames, 4000);
    EXPECT_EQ(sound.IsPlaying(h), 0);
    sound.Release(h);
  }
  // A loop start past the data (the header's count is too large) ends the
  // music after its first lap.
  {
    const std::vector<int16_t> ref = ReferenceDecode(ogg);
    // The header claims ten times the true length, so 3000 ms passes as a point inside the data:
    // 3000 * 176.4 = 529200 bytes, while 60000 frames have only 240000. With the true length the
    // loop start would lie behind the data, a case in which LoopStartInMilliseconds expects 0.
    const GSoundHandle h = Open(Put("far.eog", Kvb(ogg, static_cast<uint32_t>(ref.size() * 20))));
    sound.PlayLoopAt(h, 3000);
    EXPECT_EQ(Stream(h)->GetLoopStart(), 3000 * 1764 / 10);
    const std::vector<int16_t> out = Run(h, 3 * kRingFrames, 4000);
    EXPECT_EQ(FirstDifference(std::vector<int16_t>(out.begin(), out.begin() + ref.size()), ref), -1);
    EXPECT_TRUE(std::all_of(out.begin() + ref.size(), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(sound.IsPlaying(h), 0);
    sound.Release(h);
  }
  // A source whose headers no longer read when the loop restarts.
  const std::vector<int16_t> ref = ReferenceDecode(ogg);
  const std::string path = Put("cut.ogg", ogg);
  const GSoundHandle h = Open(path);
  // The file shrinks after the stream was opened and before it plays, so data that was there at
  // opening is gone when the stream reads on.
  std::filesystem::resize_file(path, 5000);
  sound.PlayLoop(h, 0);
  Run(h, 3 * kRingFrames, 4000);
  EXPECT_EQ(sound.IsPlaying(h), 0);
  // Too short to stream at all.
  const int32_t slot = sound.LoadStream(Put("tiny.ogg", ogg.substr(0, headersEnd + 10)).c_str());
  // The handle looks like that of a working stream, slot above and 0 below; only the null buffer
  // and the duration of 0 show that nothing can be played.
  EXPECT_EQ(sound.CreateBuffer(slot), MakeSoundHandle(slot, 0));
  EXPECT_EQ(sound.ObjectAt(slot)->Buffer(0), nullptr);
  EXPECT_EQ(sound.GetDurationMs(MakeSoundHandle(slot, 0)), 0u);
}

// Files made by sox and oggenc, streamed once: the ring holds their samples,
// then silence.
TEST_F(GMediaObjectStreamTest, StreamsFilesOtherToolsMade) {
  Start();
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::vector<int16_t> ref = ReferenceDecode(read(testing_support::FixturePath("sound/oggenc_mono.ogg")));
  struct Case {
    const char* file;
    std::string samples;
  } cases[] = {
      {"sound/sox_mono22k.wav", read(testing_support::FixturePath("sound/sox_mono22k.raw"))},
      {"sound/oggenc_mono.ogg", Bytes(ref)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fixture that cannot be read gives an empty string, and the comparison of the ring's first
    // bytes would then pass without testing anything.
    ASSERT_FALSE(c.samples.empty());
    const GSoundHandle h = Open(testing_support::FixturePath(c.file));
    sound.Play(h);
    plat::SoundBuffer* b = Stream(h)->Buffer(0);
    ASSERT_NE(b, nullptr);
    // Four seconds of 16-bit mono at 22050 Hz: 4 * 22050 * 2 = 176400 bytes.
    EXPECT_EQ(b->Size(), 4u * 44100);
    void* p = nullptr;
    uint32_t n = 0;
    // Play has already filled the ring, so the samples can be read from it directly. The flag
    // locks all of it in spite of the size of 0, and from offset 0 it is one piece, so no second
    // pointer is needed. Unlock is told 0 bytes because nothing was written.
    ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, plat::kSoundLockEntireBuffer), plat::SoundResult::Ok);
    const std::string ring(static_cast<const char*>(p), n);
    b->Unlock(p, 0, nullptr, 0);
    EXPECT_TRUE(ring.substr(0, c.samples.size()) == c.samples);
    EXPECT_EQ(ring.find_first_not_of('\0', c.samples.size()), std::string::npos);
    sound.Release(h);
  }
}

TEST_F(GMediaObjectStreamTest, StreamsFromTheSoundPack) {
  const std::string ogg = EncodeOgg(Music(50000, 2, 44100, 31), 2, 44100);
  const std::vector<int16_t> ref = ReferenceDecode(ogg);
  const std::string wav = Wav(2, 44100, Pattern(2 * 20000, 5));
  GFilePack pack;
  GFileMem a, b;
  a.Alloc(static_cast<uint32_t>(wav.size()));
  std::memcpy(a.GetBuffer(), wav.data(), wav.size());
  const std::string kvb = Kvb(ogg, static_cast<uint32_t>(ref.size() * 2));
  b.Alloc(static_cast<uint32_t>(kvb.size()));
  std::memcpy(b.GetBuffer(), kvb.data(), kvb.size());
  ASSERT_EQ(pack.BeginBuild(4), kFileOk);
  ASSERT_EQ(pack.AddMemoryNoId("first.wav", &a), kFileOk);
  // Stored in lower case and opened below in upper case, so the lookup in the pack has to ignore
  // case.
  ASSERT_EQ(pack.AddMemoryNoId("music.eog", &b), kFileOk);
  ASSERT_EQ(pack.AddMemoryNoId("after.wav", &a), kFileOk);
  ASSERT_EQ(pack.WriteAll((dir / "s.pck").c_str()), kFileOk);
  // Start comes this late because the pack must be written before its path is handed over.
  Start(0, (dir / "s.pck").c_str());
  // The entry is read up to its end, not into the next entry.
  const GSoundHandle h = Open("MUSIC.EOG");
  sound.Play(h);
  const std::vector<int16_t> out = Run(h, ref.size() / 2 + 2000);
  EXPECT_EQ(FirstDifference(std::vector<int16_t>(out.begin(), out.begin() + ref.size()), ref), -1);
  EXPECT_TRUE(std::all_of(out.begin() + ref.size(), out.end(), [](int16_t v) { return v == 0; }));
}

// Resumed before any play filled it: the ring plays what it holds (silence)
// and a tick refills it without waiting for a decode that never comes.
TEST_F(GMediaObjectStreamTest, AStreamResumedBeforeItsFirstPlayRefillsSilence) {
  Start();
  const std::string ogg = EncodeOgg(Music(50000, 2, 44100, 12), 2, 44100);
  const std::vector<int16_t> ref = ReferenceDecode(ogg);
  for (const std::string& file : {ogg, Kvb(ogg, static_cast<uint32_t>(ref.size() * 2))}) {
    const GSoundHandle h = Open(Put("r.ogg", file));
    sound.Resume(h, 0);
    EXPECT_EQ(sound.IsPlaying(h), 1);
    // Three chunks are enough for ticks to refill parts of the ring, and the stream must stay
    // playing through them.
    const std::vector<int16_t> out = Run(h, 3 * kChunkFrames, 1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(sound.IsPlaying(h), 1);
    // A play afterwards fills the ring from the beginning of the music.
    sound.Play(h);
    plat::SoundBuffer* b = Stream(h)->Buffer(0);
    void* p = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, plat::kSoundLockEntireBuffer), plat::SoundResult::Ok);
    const std::vector<int16_t> ring(static_cast<const int16_t*>(p), static_cast<const int16_t*>(p) + 40000);
    b->Unlock(p, 0, nullptr, 0);
    EXPECT_EQ(FirstDifference(ring, std::vector<int16_t>(ref.begin(), ref.begin() + 40000)), -1);
    sound.Release(h);
  }
}

}  // namespace
