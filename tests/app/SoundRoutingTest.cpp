/*
 * Exercises the sound side of the global system object: channel levels and mutes, ambient loops,
 * voice lookup, and music changes with their queue. The fixture points the program at a temporary
 * folder and swaps the sound device for a capture, the message box for a list and the clock for a
 * driven one. Tests write generated WAV and EOG files of chosen lengths, call InitVoicePack, and
 * then judge by levels, durations, slot use or mixed samples. Settings are poked by raw byte
 * offset, and the music track is read back from the game record. Playback and fades advance just
 * as far as a test pulls frames and moves the clock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/MOAmbientChannel.h"
#include "graphics/MOSaveSlot.h"
#include "app/MOSysMain.h"
#include "graphics/MOSystemData.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/InstallDisc.h"
#include "platform/SjisText.h"
#include "platform/SoundDevice.h"
#include "tests/framework/SoundTestUtil.h"

namespace {

using namespace sound_test;

// One message box as shown. The text is in code page 932, so expected strings are converted from
// UTF-8 before comparing.
struct Box {
  std::string text, caption;
};

// A pack of named entries: count, (id, offset, size) records, the names, the data.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string names, data;
  for (const auto& e : entries) names += e.first + std::string(1, '\0');
  // Offsets count from the start of the pack, so the first entry's data begins after the count,
  // the 12-byte records and the NUL-terminated names. For "v2.eog" and "e1.eog" that is 4 + 24 +
  // 14 = 42.
  uint32_t offset = static_cast<uint32_t>(4 + 12 * entries.size() + names.size());
  std::string records;
  for (const auto& e : entries) {
    records += U32(0) + U32(offset) + U32(static_cast<uint32_t>(e.second.size()));
    // The next entry starts where this one ends, so the data must be appended in the same order as
    // the records.
    offset += static_cast<uint32_t>(e.second.size());
    data += e.second;
  }
  return U32(static_cast<uint32_t>(entries.size())) + records + names + data;
}

// Sounds told apart by their length in ms.
std::string WavMs(uint32_t ms, uint32_t seed = 1) { return Wav(2, 44100, Music(44100 * ms / 1000, 2, 44100, seed)); }
// The same generated music as WavMs, Ogg-encoded and wrapped by Kvb, which is also given the
// unencoded size in bytes: the sample count times two for 16-bit samples.
std::string EogMs(uint32_t ms, uint32_t seed = 1) {
  const std::vector<int16_t> s = Music(44100 * ms / 1000, 2, 44100, seed);
  return Kvb(EncodeOgg(s, 2, 44100), static_cast<uint32_t>(s.size() * 2));
}

class SoundRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture = std::make_shared<plat::SoundCapture>();
    plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
    // The sink holds a pointer to this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    plat::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned) {
      boxes.push_back({text, caption});
      return plat::kAnswerOk;
    });
    plat::DriveClock(5000);
    plat::SetInstallDiscForTests("");
    MOGraphicsHost::Register(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
    // The system object is global and outlives each test, so settings and record are wiped here.
    // Zeroed bytes mean nothing is muted, and volumes of 100 give level 0, so a test sets only the
    // bytes it is about.
    std::memset(&Data(), 0, sizeof(MOSystemData));
    Record() = MOSaveSlot{};
    for (uint8_t& v : Data().volume) v = 100;
    ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    // Some tests load by relative path ("voice/se.wav"), which resolves against the working
    // directory, while lookups by name go through the base path. Both must point at the same
    // folder.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    m.SetBasePath((dir.path() + "/").c_str());
  }
  void TearDown() override {
    // Music is stopped and the sound object shut down before the folder, disc and device options
    // are put back, so nothing is still playing from them.
    m.StopBgm(true);
    m.GetSound().Shutdown();
    ASSERT_EQ(chdir(oldCwd), 0);
    plat::ClearInstallDiscForTests();
    plat::SetDefaultSoundDeviceOptions({});
    plat::SetMessageBoxSink(nullptr);
    plat::ReleaseClock();
    plat::MessageQueue::Main().Clear();
    MODefaultGraphicsHost::Instance().Reset();
  }

  static MOSystemData& Data() { return *g_sysMain.GetSystemData(); }
  static MOSaveSlot& Record() { return *g_sysMain.GetGameRecord(); }
  // Raw access to the settings by byte offset. The tests depend on the layout of MOSystemData: a
  // field inserted before one of these offsets shifts what they set.
  static uint8_t& Byte(int i) { return reinterpret_cast<uint8_t*>(&Data())[i]; }

  uint32_t Duration(GSoundHandle h) { return m.GetSound().GetDurationMs(h); }
  // Counts occupied slots from 27 up. The ambient channels end at slot 25, so they are not
  // counted; a playing music track takes one slot in this range.
  int32_t UsedSlots() {
    int32_t n = 0;
    for (int32_t s = 27; s < m.GetSound().GetSlotCount(); ++s) n += m.GetSound().ObjectAt(s) != nullptr;
    return n;
  }
  // Mixes `frames` frames with the music timer's refills; the loudest sample.
  int32_t Loudest(size_t frames) {
    int32_t peak = 0;
    // Works in whole blocks of 2048, so the request is rounded up: 22050 frames become 11 blocks,
    // 22528 frames. The timer runs after each block because streamed music needs its refills
    // between pulls.
    for (size_t done = 0; done < frames; done += 2048) {
      for (int16_t s : capture->Pull(2048)) peak = std::max<int32_t>(peak, std::abs(int32_t{s}));
      m.OnSoundTimer();
    }
    return peak;
  }

  MOSysMain& m = g_sysMain;
  std::shared_ptr<plat::SoundCapture> capture;
  testing_support::TempDir dir;
  testing_support::TempDir disc;
  std::vector<Box> boxes;
  char oldCwd[4096] = {};
};

// The expected level is (percent - 100) * 50, where percent is the volume scaled by the master
// and, for voices, by the voice setting too. Voice 100 with 50 and 50 gives 25, so -3750. Zero
// percent or a mute gives -9999 instead of following the line.
TEST_F(SoundRoutingTest, ChannelVolumeTable) {
  dir.Write("voice/se.wav", WavMs(50));
  m.InitVoicePack();
  GDSound& s = m.GetSound();
  ASSERT_NE(s.LoadIntoHandleSlot(kChannelSe, "voice/se.wav"), 0);
  ASSERT_NE(s.LoadIntoHandleSlot(kChannelVoice, "voice/se.wav"), 0);
  struct Case {
    GSoundHandle channel;
    int32_t volume, master, voices;
    // Byte 116 silences the effect channel along with 119, its own mute; 118 belongs to voices.
    // The 118 and 119 rows are tried on both channels to show that neither mute leaks into the
    // other.
    int muteByte;  // set to 1, or 0 for none
    int32_t level;
  } cases[] = {
      {kChannelSe, 100, 100, 100, 0, 0},        {kChannelSe, 1, 100, 100, 0, -4950},
      {kChannelSe, 0, 100, 100, 0, -9999},      {kChannelSe, 100, 50, 100, 0, -2500},
      {kChannelSe, 100, 100, 100, 116, -9999},  {kChannelSe, 100, 100, 100, 119, -9999},
      {kChannelSe, 100, 100, 100, 118, 0},      {kChannelSe, 51, 100, 100, 0, -2450},
      {kChannelSe, 50, 100, 100, 0, -2500},     {kChannelVoice, 100, 50, 50, 0, -3750},
      {kChannelVoice, 80, 100, 50, 0, -3000},   {kChannelVoice, 100, 100, 100, 118, -9999},
      {kChannelVoice, 100, 100, 100, 119, 0},
  };
  for (const Case& c : cases) {
    Byte(16) = static_cast<uint8_t>(c.master);
    Byte(18) = static_cast<uint8_t>(c.voices);
    // Clears the whole mute range, bytes 116 to 134, so a mute set by the previous row can't
    // decide this one.
    for (int b = 116; b < 135; ++b) Byte(b) = 0;
    if (c.muteByte) Byte(c.muteByte) = 1;
    m.SetChannelVolume(c.channel, c.volume);
    EXPECT_EQ(s.GetVolume(c.channel), c.level)
        << "channel " << (c.channel >> 16) << " volume " << c.volume << " master " << c.master << " mute " << c.muteByte;
  }
}

TEST_F(SoundRoutingTest, AmbientAndTestChannelsUseTheirOwnGroups) {
  dir.Write("voice/amb.wav", WavMs(50));
  m.InitVoicePack();
  GDSound& s = m.GetSound();
  // Volume groups 5 / 6-8 / 9-11 / rest, mute groups 1-4 / 5, 18-21 / 6-8 / 9-17.
  Byte(20) = 10, Byte(21) = 20, Byte(22) = 30, Byte(23) = 40;
  // The types sit at the edges of the groups, where a wrong comparison would show. Volume and mute
  // groups differ: type 12 takes its volume from byte 20 but its mute from byte 123.
  struct Case {
    int32_t type, volumeByte, muteByte;
  } cases[] = {{1, 20, 120}, {4, 20, 120}, {5, 21, 121}, {6, 22, 122}, {8, 22, 122}, {9, 23, 123},
               {11, 23, 123}, {12, 20, 123}, {17, 20, 123}, {18, 20, 121}, {21, 20, 121}};
  for (const Case& c : cases) {
    for (int b = 116; b < 135; ++b) Byte(b) = 0;
    m.PlayAmbient("amb", c.type);
    const GSoundHandle ch = m.GetAmbientChannel(c.type);
    // An ambient type maps to slot type + 4, and a handle carries its slot in the upper 16 bits:
    // type 1 is slot 5, type 21 is slot 25.
    EXPECT_EQ(ch, static_cast<GSoundHandle>(c.type + 4) << 16);
    EXPECT_EQ(s.IsPlaying(ch), 1) << c.type;
    // Same scale as for the other channels: the settings 10, 20, 30 and 40 give -4500, -4000,
    // -3500 and -3000. A distinct value per group tells which byte was read.
    EXPECT_EQ(s.GetVolume(ch), (Byte(c.volumeByte) - 100) * 50 <= -5000 ? -9999 : (Byte(c.volumeByte) - 100) * 50)
        << c.type;
    Byte(c.muteByte) = 1;
    // The mute byte is changed while the loop plays, and this call applies it to the running
    // channel.
    m.SetAmbientVolume(c.type, ch);
    EXPECT_EQ(s.GetVolume(ch), -9999) << c.type;
    m.StopAmbient(c.type);
    EXPECT_EQ(s.IsPlaying(ch), 0);
  }
  // Test channels 9 to 18 mute by bytes 125 to 134.
  for (int slot = 9; slot <= 18; ++slot) {
    for (int b = 116; b < 135; ++b) Byte(b) = 0;
    m.PlayTestSound("amb", static_cast<GSoundHandle>(slot) << 16, 100);
    EXPECT_EQ(s.GetVolume(static_cast<GSoundHandle>(slot) << 16), 0);
    Byte(125 + slot - 9) = 1;
    m.SetTestChannelVolume(static_cast<GSoundHandle>(slot) << 16, 100);
    EXPECT_EQ(s.GetVolume(static_cast<GSoundHandle>(slot) << 16), -9999) << slot;
  }
  EXPECT_TRUE(boxes.empty());
  // Valid types run from 1 to 21. Outside them the handle is 0, and the two calls together show
  // two boxes per type, six for the three types.
  for (int32_t type : {0, 22, -1}) {
    EXPECT_EQ(m.GetAmbientChannel(type), 0u);
    m.PlayAmbient("amb", type);
  }
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0].caption, "SYSTEM");
  EXPECT_EQ(boxes[0].text, plat::Utf8ToCp932("環境音のパラメータが間違っています。"));
  EXPECT_EQ(MOAmbientSlotOfType(MOAmbientTypeFromChannel(21)), 25);
}

// A stage whose mode the test sets directly, standing in for the in-game screen.
class ModeStage : public MOStage {
 public:
  void Reset() override {}
  int32_t GetMode() override { return mode; }
  int32_t mode = 0;
};

TEST_F(SoundRoutingTest, VoicesOfCharactersAreNotPlayedWhileTheGameSkips) {
  dir.Write("voice/abcdefga.wav", WavMs(50));
  dir.Write("voice/xyz.wav", WavMs(50));
  m.InitVoicePack();
  auto* inGame = new ModeStage;
  m.SetStage(6, inGame);
  // In mode 13 the voice "abcdefga" is held back while "xyz", whose name has no character group,
  // still plays. Mode 16 lets both through.
  inGame->mode = 13;
  m.SetStageNo(7);  // whatever screen is current
  EXPECT_FALSE(m.IsVoiceEnabled("abcdefga"));
  m.PlayVoice("abcdefga", 0);
  EXPECT_EQ(m.IsChannelPlaying(kChannelVoice), 0);
  m.PlayVoice("xyz", 0);
  EXPECT_EQ(m.IsChannelPlaying(kChannelVoice), 1);
  inGame->mode = 16;
  m.PlayVoice("abcdefga", 0);
  EXPECT_EQ(m.IsChannelPlaying(kChannelVoice), 1);
  EXPECT_NEAR(Duration(kChannelVoice), 50, 5);
  // The stage table belongs to the global object, so the stage is taken out again before the next
  // test.
  m.SetStage(6, nullptr);
  m.SetStageNo(0);
}

// The last letter of the eight-letter name picks the group: "b" reads volume byte 26 and mute byte
// 126, while "z" falls to byte 29. A name such as "xyz" has no group, plays at 100 and ignores the
// group mutes.
TEST_F(SoundRoutingTest, VoiceGroupsFromTheName) {
  dir.Write("voice/abcdefgb.wav", WavMs(50));
  dir.Write("voice/xyz.wav", WavMs(50));
  m.InitVoicePack();
  GDSound& s = m.GetSound();
  Byte(26) = 60;
  m.PlayVoice("abcdefgb", 0);
  EXPECT_EQ(s.IsPlaying(kChannelVoice), 1);
  // (60 - 100) * 50 = -2000, with master and voice settings at 100.
  EXPECT_EQ(s.GetVolume(kChannelVoice), -2000);
  EXPECT_EQ(m.GetVoiceVolume("abcdefgb"), 60);
  EXPECT_EQ(m.GetVoiceVolume("abcdefgz"), Byte(29));
  m.StopVoice();
  EXPECT_EQ(s.IsPlaying(kChannelVoice), 0);

  Byte(126) = 1;
  EXPECT_FALSE(m.IsVoiceEnabled("abcdefgb"));
  m.PlayVoice("abcdefgb", 0);
  EXPECT_EQ(s.IsPlaying(kChannelVoice), 0);
  // Several group mutes at once, to show that none of them touches a name without a group.
  for (int b : {125, 126, 127, 129}) Byte(b) = 1;
  EXPECT_TRUE(m.IsVoiceEnabled("xyz"));
  EXPECT_EQ(m.GetVoiceVolume("xyz"), 100);
  m.PlayVoice("xyz", 1);
  EXPECT_EQ(s.IsPlaying(kChannelVoice), 1);
  EXPECT_EQ(s.GetVolume(kChannelVoice), 0);
}

// Which file a lookup took, told by its length.
TEST_F(SoundRoutingTest, CandidateOrderWithAndWithoutThePackAndTheDisc) {
  dir.Write("voice/v1.eog", EogMs(100));
  dir.Write("voice/v1.wav", WavMs(300));
  dir.Write("voice/v2.wav", WavMs(300));
  dir.Write("voice/e1.wav", WavMs(300));
  dir.Write("voice/e1.eog", EogMs(100));
  dir.Write("voice/e2.eog", EogMs(100));
  // The length names the source: 100 ms is a loose EOG, 200 ms the pack, 300 ms a loose WAV.
  // PlayVoice prefers the loose EOG to the WAV, and the pack to the WAV. VoiceExists takes the
  // pack first, then the loose WAV, then the loose EOG.
  const std::string pack = Pack({{"v2.eog", EogMs(200)}, {"e1.eog", EogMs(200)}});

  struct Case {
    const char* where;  // "", "program" or "disc": where the pack lies
    const char* name;
    bool voice;
    uint32_t ms;  // 0: nothing loads
  } cases[] = {
      {"", "v1", true, 100},        {"", "v2", true, 300},        {"", "e1", false, 300},
      {"", "e2", false, 100},       {"", "none", false, 0},       {"program", "v1", true, 100},
      {"program", "v2", true, 200}, {"program", "e1", false, 200}, {"program", "e2", false, 100},
      {"disc", "e1", false, 200},   {"disc", "v2", true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.where << " " << c.name);
    // Drops the sound left by the previous case. Otherwise its duration would still be read below,
    // and the row that expects nothing to load would fail.
    m.GetSound().Shutdown();
    std::remove((dir / "voice/morvelin_wave.pck").c_str());
    plat::SetInstallDiscForTests("");
    if (std::string(c.where) == "program") dir.Write("voice/morvelin_wave.pck", pack);
    if (std::string(c.where) == "disc") {
      disc.Write("setup/voice/morvelin_wave.pck", pack);
      plat::SetInstallDiscForTests(disc.path() + "/");
    }
    m.InitVoicePack();
    EXPECT_EQ(m.IsVoicePackPresent(), std::string(c.where) != "");
    if (c.voice) {
      m.PlayVoice(c.name, 0);
    } else {
      // VoiceExists also loads what it finds into the voice channel, which is why the duration
      // below works for both kinds of lookup.
      EXPECT_EQ(m.VoiceExists(c.name), c.ms != 0);
    }
    const uint32_t got = Duration(kChannelVoice);
    if (c.ms == 0)
      EXPECT_EQ(got, 0u);
    else
      EXPECT_NEAR(got, c.ms, 5);
  }
}

// Script names and program folders longer than the old 260-byte buffers.
TEST_F(SoundRoutingTest, LongNamesAndFoldersAreNotCut) {
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
  dir.Write(deep + "/voice/" + std::string(200, 'n') + ".wav", WavMs(60));
  // The two names differ only in the final "x" and the lengths tell them apart, so a name cut by
  // one character would play 60 ms instead of 120. Each path component stays under 255 bytes; only
  // the whole path is long.
  dir.Write(deep + "/voice/" + std::string(200, 'n') + "x.wav", WavMs(120));
  dir.Write(deep + "/bgm/01.wav", WavMs(100));
  m.SetBasePath((dir / deep + "/").c_str());
  m.InitVoicePack();
  // One character short of a real name must find nothing: a prefix is no match.
  EXPECT_FALSE(m.VoiceExists(std::string(199, 'n').c_str()));
  m.PlaySe((std::string(200, 'n') + "x").c_str());
  EXPECT_NEAR(Duration(kChannelSe), 120, 5);
  m.PlayVoice(std::string(200, 'n').c_str(), 0);
  EXPECT_NEAR(Duration(kChannelVoice), 60, 5);
  m.PlayBgm(1, 1, 1);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1);
  m.SetBasePath((dir.path() + "/").c_str());
}

TEST_F(SoundRoutingTest, MusicFilesFromTheProgramFolderThenTheDisc) {
  dir.Write("bgm/01.eog", EogMs(100));
  dir.Write("bgm/02.wav", WavMs(100));
  disc.Write("setup/bgm/03.eog", EogMs(100));
  m.InitVoicePack();
  GString path;
  EXPECT_TRUE(m.FindBgmFile(&path, "01.eog"));
  EXPECT_FALSE(m.FindBgmFile(&path, "03.eog"));  // no disc
  plat::SetInstallDiscForTests(disc.path() + "/");
  EXPECT_TRUE(m.FindBgmFile(&path, "03.eog"));
  // The returned path keeps backslashes after the disc root, though the file was written with
  // forward slashes; playing track 3 below shows that such a path still opens.
  EXPECT_EQ(std::string(path.GetBuffer()), disc.path() + "/setup\\bgm\\03.eog");
  for (int32_t n : {1, 2, 3}) {
    // With a track still playing, PlayBgm would only queue the new one. Stopping first makes it
    // start at once, so the checks need no UpdateBgm.
    m.StopBgm(true);
    m.PlayBgm(n, 1, 1);
    EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1) << n;
    EXPECT_EQ(Record().musicTrack, n);
  }
  // Missing tracks leave the music alone.
  m.PlayBgm(4, 1, 1);
  EXPECT_EQ(Record().musicTrack, 3);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1);
}

TEST_F(SoundRoutingTest, SameTrackIsNotRestartedAndChangesGoThroughTheQueue) {
  dir.Write("bgm/01.eog", EogMs(3000, 1));
  dir.Write("bgm/02.eog", EogMs(3000, 2));
  m.InitVoicePack();
  m.PlayBgm(1, 1, 1);
  const GSoundHandle first = m.GetBgmHandle();
  ASSERT_EQ(m.IsChannelPlaying(first), 1);
  // Moves the track about half a second on, so that a restart would show as a position falling
  // back.
  Loudest(44100 / 2);
  const uint32_t pos = m.GetSound().GetPositionMs(first);
  EXPECT_GT(pos, 0u);
  m.PlayBgm(1, 1, 1);
  EXPECT_EQ(m.GetBgmHandle(), first);
  EXPECT_GE(m.GetSound().GetPositionMs(first), pos);

  // Another track while one plays: stopped now, started by the next update.
  m.PlayBgm(2, 1, 1);
  EXPECT_EQ(m.IsChannelPlaying(first), 0);
  // The record names a track only once it has started, so it holds 0 between the stop and the
  // update.
  EXPECT_EQ(Record().musicTrack, 0);
  m.UpdateBgm(false);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1);
  EXPECT_EQ(Record().musicTrack, 2);
  // The queue was consumed: a later update does nothing.
  const GSoundHandle second = m.GetBgmHandle();
  m.StopBgm(false);
  m.UpdateBgm(false);
  EXPECT_EQ(m.GetBgmHandle(), second);
  EXPECT_EQ(m.IsChannelPlaying(second), 0);
  EXPECT_EQ(Record().musicTrack, 2);  // kept by a stop without forget

  // A one-shot track is never remembered; 0 stops.
  m.PlayBgm(1, 0, 1);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1);
  EXPECT_EQ(Record().musicTrack, 0);
  m.StopBgm(true);
  m.PlayBgm(0, 1, 1);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 0);

  // A queued track whose file went missing is dropped.
  m.PlayBgm(2, 1, 1);
  // Track 2 is playing, so track 1 is only queued, and its file can vanish before the update opens
  // it.
  m.PlayBgm(1, 1, 1);
  std::remove((dir / "bgm/01.eog").c_str());
  m.UpdateBgm(false);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 0);
  // The file comes back to show that the failed entry was discarded and not kept for another try.
  dir.Write("bgm/01.eog", EogMs(300, 1));
  m.UpdateBgm(false);
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 0);
}

TEST_F(SoundRoutingTest, HundredTrackChangesLeaveNoSlotsBehindAndAreHeard) {
  // The plain Ogg and the WAV come from sox and oggenc.
  dir.Write("bgm/01.eog", EogMs(400, 1));
  const std::string tone = dir / "tone.wav";
  const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + tone + "' synth 0.4 sine 440 gain -6 && cp '" + tone +
                           "' '" + (dir / "bgm/03.wav") + "' && oggenc -Q -o '" + (dir / "bgm/02.eog") + "' '" + tone + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << "sox and oggenc (scripts/setup.sh installs them)";
  m.InitVoicePack();
  m.PlayBgm(1, 1, 1);
  const int32_t used = UsedSlots();
  EXPECT_EQ(used, 1);
  for (int i = 0; i < 100; ++i) {
    // Cycles through the EOG, the plain Ogg and the WAV. The first round asks for track 1, which
    // is already playing; the later ones each change the track.
    const int32_t track = 1 + i % 3;
    m.PlayBgm(track, 1, 1);
    m.UpdateBgm(false);
    ASSERT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1) << i;
    ASSERT_EQ(UsedSlots(), used) << i;
    // The last three rounds, i = 97, 98 and 99, are tracks 2, 3 and 1, so each file type is
    // listened to once. The peak proves that sound comes out, not merely that the channel reports
    // playing.
    if (i >= 97) {
      EXPECT_GT(Loudest(8192), 1000) << "track " << track;
    }
  }
}

TEST_F(SoundRoutingTest, SampleMusicFollowsTheFadeAtTheChannelLevel) {
  dir.Write("bgm/01.eog", EogMs(5000, 1));
  dir.Write("bgm/sample.eog", EogMs(2000, 2));
  dir.Write("bgm/sample.wav", WavMs(1000, 2));
  m.InitVoicePack();
  Byte(16) = 50;  // master 50 %, music 100 %
  m.PlayBgm(1, 1, 1);
  ASSERT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 1);
  EXPECT_EQ(m.GetSound().GetVolume(m.GetBgmHandle()), -2500);
  m.PlaySampleBgm("sample", true);
  EXPECT_EQ(Record().musicTrack, 0);
  // The fade runs on the timer; then the sample (".wav" first) starts.
  for (int i = 0; i < 60 && m.GetSound().GetDurationMs(m.GetBgmHandle()) > 2000; ++i) {
    plat::AdvanceClock(60);
    Loudest(2048);
  }
  EXPECT_NEAR(m.GetSound().GetDurationMs(m.GetBgmHandle()), 1000, 5);
  // The sample starts at the normal channel level, not at the one the fade had reached.
  EXPECT_EQ(m.GetSound().GetVolume(m.GetBgmHandle()), -2500);

  // Muted music: the sample is silent too.
  m.StopBgm(true);
  m.PlayBgm(1, 1, 1);
  Byte(117) = 1;
  m.PlaySampleBgm("sample", true);
  for (int i = 0; i < 60 && m.GetSound().GetDurationMs(m.GetBgmHandle()) > 2000; ++i) {
    plat::AdvanceClock(60);
    Loudest(2048);
  }
  EXPECT_EQ(m.GetSound().GetVolume(m.GetBgmHandle()), -9999);
}

TEST_F(SoundRoutingTest, RestoreFromTheRecordRestartsMusicAndLoops) {
  dir.Write("bgm/01.eog", EogMs(2000, 1));
  dir.Write("voice/rain.wav", WavMs(200));
  m.InitVoicePack();
  m.PlayBgm(1, 1, 1);
  Loudest(44100);
  // The record asks for "rain" on type 3 while type 7 is what actually plays. The restore must
  // follow the record: start 3 and stop 7.
  std::strcpy(Record().ambient[MOAmbientRecordIndex(3)], "rain");
  m.PlayAmbient("rain", 7);
  m.RestoreSoundFromSave();
  EXPECT_EQ(Record().musicTrack, 0);  // the playing track is stopped and queued
  m.UpdateBgm(false);
  EXPECT_EQ(Record().musicTrack, 1);
  // About a second had been played before the restore, so a position under 200 ms can only come
  // from a fresh start.
  EXPECT_LT(m.GetSound().GetPositionMs(m.GetBgmHandle()), 200u);  // from its beginning
  EXPECT_EQ(m.IsChannelPlaying(m.GetAmbientChannel(3)), 1);
  EXPECT_EQ(m.IsChannelPlaying(m.GetAmbientChannel(7)), 0);

  m.StopBgmAndAmbient();
  EXPECT_EQ(m.IsChannelPlaying(m.GetBgmHandle()), 0);
  EXPECT_EQ(m.IsChannelPlaying(m.GetAmbientChannel(3)), 0);
  // Unlike StopBgm(true), this stop keeps the track in the record.
  EXPECT_EQ(Record().musicTrack, 1);
}

}  // namespace
