// The in-game screen against a capturing sound device: ambient loops 1 to 4
// ducked while a voice speaks, and the auto step waiting for the voice.
#include <memory>

#include "platform/SoundDevice.h"
#include "tests/framework/SoundTestUtil.h"
#include "tests/screens/PlayTestSupport.h"

namespace playtest {
namespace {

// Drives the play screen with sound output going to an in-memory capture, so levels and voice
// state can be checked without audio hardware. The fixture writes one wave under an ambient and a
// voice name and resets all volumes and mutes. The first test compares channel levels with Level
// after a frame has run, and the second watches which message auto mode has reached.
class PlaySound : public PlayTest {
 protected:
  void SetUp() override {
    capture = std::make_shared<plat::SoundCapture>();
    plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
    PlayTest::SetUp();
    const std::string wav = sound_test::Wav(2, 44100, sound_test::Music(44100 * 2, 2, 44100, 1));
    dir.Write("voice/amb.wav", wav);
    dir.Write("voice/xyz.wav", wav);
    g_sysMain.InitVoicePack();
    for (uint8_t& v : System().volume) v = 100;
    for (uint8_t& m : System().mute) m = 0;
  }
  void TearDown() override {
    g_sysMain.StopBgmAndAmbient();
    g_sysMain.StopVoice();
    g_sysMain.GetSound().Shutdown();
    plat::SetDefaultSoundDeviceOptions({});
    PlayTest::TearDown();
  }
  // Each volume step is worth 50: 70 gives -1500, 30 gives -3500, and 0 reaches -5000, which
  // becomes the silent -9999.
  static int32_t Level(uint8_t volume) { return (volume - 100) * 50 <= -5000 ? -9999 : (volume - 100) * 50; }
  int32_t VolumeOf(GSoundHandle h) { return g_sysMain.GetSound().GetVolume(h); }

  std::shared_ptr<plat::SoundCapture> capture;
};

TEST_F(PlaySound, LoopsOneToFourTakeTheLevelOfTypeFiveWhileAVoiceSpeaks) {
  Load("m1\n");
  Frame();
  System().volume[4] = 30;  // ambient types 1 to 4
  System().volume[5] = 70;  // ambient type 5
  g_sysMain.PlayAmbient("amb", 1);
  g_sysMain.PlayAmbient("amb", 4);
  g_sysMain.PlayAmbient("amb", 5);
  // Handles step by 0x10000 per type: 1 is 0x50000, 4 is 0x80000, 5 is 0x90000.
  const GSoundHandle duckedA = 0x50000, duckedB = 0x80000, own = 0x90000;
  struct Case {
    bool voice;
    uint8_t voiceMute, type5Mute;
    int32_t expected;
  };
  // Expected in turn: -3500, -1500, -9999, then -3500 again because a muted voice does not duck.
  for (const Case& c : {Case{false, 0, 0, Level(30)}, Case{true, 0, 0, Level(70)}, Case{true, 0, 1, -9999},
                        Case{true, 1, 0, Level(30)}}) {
    System().mute[2] = c.voiceMute;
    System().mute[5] = c.type5Mute;
    if (c.voice)
      g_sysMain.PlayVoice("xyz", 0);
    else
      g_sysMain.StopVoice();
    ASSERT_EQ(g_sysMain.IsChannelPlaying(kChannelVoice), c.voice ? 1 : 0);
    Frame();
    EXPECT_EQ(VolumeOf(duckedA), c.expected) << c.voice << int(c.voiceMute) << int(c.type5Mute);
    EXPECT_EQ(VolumeOf(duckedB), c.expected);
  }
  // The last case left the voice muted, which would prevent ducking and make the next check
  // meaningless.
  System().mute[2] = System().mute[5] = 0;
  // Type 5 itself is not ducked.
  g_sysMain.SetAmbientVolume(5, own);
  const int32_t before = VolumeOf(own);
  g_sysMain.PlayVoice("xyz", 0);
  Frame();
  EXPECT_EQ(VolumeOf(own), before);
}

TEST_F(PlaySound, AutoWaitsForTheVoiceUnlessItIsMuted) {
  Load("m1\nm2\nm3\n");
  // With no delay, only the voice can hold back m1.
  System().autoWait = 0;
  Frame();
  Press('A');
  g_sysMain.PlayVoice("xyz", 0);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(Contains("m1"));  // the voice still speaks
  System().mute[2] = 1;          // a muted voice is not waited for
  Frame();
  EXPECT_TRUE(Contains("m2"));
  // Cleared so that only the master mute can release the wait.
  System().mute[2] = 0;
  System().mute[0] = 1;          // nor under the master mute
  g_sysMain.PlayVoice("xyz", 0);
  Frame();
  EXPECT_TRUE(Contains("m3"));
}

}  // namespace
}  // namespace playtest
