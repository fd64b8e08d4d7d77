// The sound volume screen: knobs, presets and the stored preset, test sounds
// on a captured device with mutes and the master, the defaults, leaving, and
// the round trips through the settings screen.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/SoundDevice.h"
#include "screens/MOStageConfig.h"
#include "screens/MOStageSound.h"
#include "tests/framework/SoundTestUtil.h"
#include "tests/screens/ScreenTestSupport.h"

namespace screentest {
namespace {

// Fixture for the sound volume screen: each test gets a fresh screen at kStageSound, a device
// whose mix goes to a capture, and a few short voice files to play. The helpers press buttons by
// id and read back channels.
class SoundScreenTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    capture = std::make_shared<plat::SoundCapture>();
    plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
    // 44100 / 10 = 4410, a tenth of a second at this rate; one tone serves under each name, since
    // the tests ask whether a channel sounds, not which file it plays.
    const std::string tone = sound_test::Wav(2, 44100, sound_test::Music(44100 / 10, 2, 44100, 3));
    for (const char* name : {"se011", "bcp30", "lp007", "lp103", "w000009a", "w000060b", "w000007c"})
      dir.Write(std::string("voice/") + name + ".wav", tone);
    g_sysMain.InitVoicePack();
    // Full volumes and no mutes give a known start; the level checks count on 100 in both the row
    // and the master.
    for (uint8_t& v : System().volume) v = 100;
    std::memset(System().mute, 0, sizeof System().mute);
    screen = new MOStageSound;
    g_sysMain.SetStage(kStageSound, screen);
    screen->SetPreviousStage(kStageTitle);
    screen->Reset();
  }
  // The stages go before the sound shuts down, and the device options return to their defaults so
  // that the next test does not inherit the capture. The settings stage is cleared too, because
  // the round trip test registers one.
  void TearDown() override {
    g_sysMain.SetStage(kStageSound, nullptr);
    g_sysMain.SetStage(kStageConfig, nullptr);
    g_sysMain.GetSound().Shutdown();
    plat::SetDefaultSoundDeviceOptions({});
    MenuTest::TearDown();
  }
  // Runs the frame that takes the screen from Reset to idle. A failed ASSERT here leaves only this
  // helper, and the calling test goes on.
  void Enter() {
    Frame(screen);
    ASSERT_EQ(screen->GetState(), MOStageSound::kStateIdle);
  }
  // Sets the focus directly, so the pointer need not be over the button. A slider also reads the
  // pointer position, so call MoveTo first for those.
  void Click(int32_t id) {
    screen->SetFocus(id);
    Press(screen, kInputLeft);
  }
  bool Playing(GSoundHandle channel) { return g_sysMain.GetSound().IsPlaying(channel) == 1; }
  // 0 is full level and quieter levels are negative; a row at volume 0 gives -9999.
  int32_t Level(GSoundHandle channel) { return g_sysMain.GetSound().GetVolume(channel); }

  std::shared_ptr<plat::SoundCapture> capture;
  MOStageSound* screen = nullptr;
};

// Both conversions drop the fraction: 70 * 401 / 100 = 280.7 gives 280, and 50 gives 200. The way
// back loses one more, as 200 * 100 / 401 = 49.87 gives 49, so a round trip need not return the
// same volume.
TEST(SoundKnobTest, VolumeAndKnobArithmetic) {
  struct Case {
    int32_t volume, knob;
  };
  for (const Case& c : {Case{100, 401}, Case{70, 280}, Case{50, 200}, Case{0, 0}, Case{1, 4}})
    EXPECT_EQ(MOStageSound::KnobFromVolume(c.volume), c.knob) << c.volume;
  EXPECT_EQ(MOStageSound::VolumeFromKnob(0), 0);
  EXPECT_EQ(MOStageSound::VolumeFromKnob(401), 100);
  for (int32_t pos = 0; pos <= 401; ++pos) EXPECT_LE(MOStageSound::VolumeFromKnob(pos), 100);
  // The fixed test channels: slot = id - 15 from the ambient rows on.
  EXPECT_EQ(MOStageSound::TestChannel(19), GSoundHandle(0x30000));
  // 20 - 15 = 5 gives 0x50000 and 33 - 15 = 18 gives 0x120000. Id 19 lies before this rule and
  // uses slot 3, not 4.
  EXPECT_EQ(MOStageSound::TestChannel(20), GSoundHandle(0x50000));
  EXPECT_EQ(MOStageSound::TestChannel(26), GSoundHandle(0xB0000));
  EXPECT_EQ(MOStageSound::TestChannel(33), GSoundHandle(0x120000));
}

TEST_F(SoundScreenTest, KnobsFollowTheVolumesAndClicksStoreThem) {
  // Set before Enter, because the knobs take their positions from the volumes while the screen is
  // being built.
  System().volume[kVolumeMaster] = 100;
  System().volume[kVolumeMusic] = 70;
  System().volume[kVolumeEffect] = 50;
  Enter();
  EXPECT_EQ(g_userInterface.GetValue(0), 401);
  EXPECT_EQ(g_userInterface.GetValue(1), 280);
  EXPECT_EQ(g_userInterface.GetValue(2), 200);
  // Tries each of the 402 knob positions: position 0 lies at x = 57, and row 2 at y = 120 + 180 =
  // 300. The knob must keep the exact position while the stored volume is the truncated one.
  for (int32_t v = 0; v <= 401; ++v) {
    MoveTo(57 + v, 120 + 90 * 2);
    Click(2);
    ASSERT_EQ(g_userInterface.GetValue(2), v) << v;
    ASSERT_EQ(System().volume[kVolumeEffect], MOStageSound::VolumeFromKnob(v)) << v;
  }
  // The arrows step by one within 0..100.
  struct Case {
    int32_t key;
    uint8_t before, after;
  };
  // The first two cases sit on the limits: the volume is an unsigned byte, so a step below 0 would
  // wrap to 255.
  for (const Case& c : {Case{kInputRightArrow, 100, 100}, Case{kInputLeftArrow, 0, 0},
                        Case{kInputLeftArrow, 40, 39}, Case{kInputRightArrow, 40, 41}}) {
    // Knob 7 drives volume slot 9, whereas knob 3 drives slot 4: slot 8 has no row on this screen.
    System().volume[9] = c.before;
    screen->SetFocus(7);
    Press(screen, c.key);
    EXPECT_EQ(System().volume[9], c.after);
    EXPECT_EQ(screen->GetSelection(), 7);
  }
}

TEST_F(SoundScreenTest, TestSoundsFollowTheirRowAndTheMaster) {
  Enter();
  // Buttons 34, 37 and 41 mute the master and the rows of knobs 0, 3 and 7; tests 20 and 24 belong
  // to those last two rows, with mute slots 4 and 9.
  const GSoundHandle amb = MOStageSound::TestChannel(20), voice = MOStageSound::TestChannel(24);
  Click(20);
  EXPECT_TRUE(Playing(amb));
  EXPECT_EQ(screen->GetTestFlag(20), 1);
  // Muting the row silences it; un-muting plays it again.
  Click(37);
  EXPECT_FALSE(Playing(amb));
  EXPECT_EQ(System().mute[4], 1);
  Click(37);
  EXPECT_TRUE(Playing(amb));
  EXPECT_EQ(System().mute[4], 0);
  // A test lit on a muted row plays nothing.
  Click(41);
  ASSERT_EQ(System().mute[9], 1);
  // The flag stays 0 although the button is now lit, so it cannot tell a lit test from an unlit
  // one while the row is muted.
  Click(24);
  EXPECT_FALSE(Playing(voice));
  EXPECT_EQ(screen->GetTestFlag(24), 0);
  // Un-muting the row then starts it.
  Click(41);
  EXPECT_TRUE(Playing(voice));
  EXPECT_EQ(screen->GetTestFlag(24), 1);
  // The master mute stops every test; un-muting restarts the lit ones only.
  Click(34);
  EXPECT_EQ(System().mute[kVolumeMaster], 1);
  EXPECT_FALSE(Playing(amb));
  EXPECT_FALSE(Playing(voice));
  // The button keeps state 2 under the master mute, which is how a lit test still differs from an
  // unlit one, whose state is 0.
  EXPECT_EQ(g_userInterface.GetState(20), 2);
  Click(34);
  EXPECT_TRUE(Playing(amb));
  EXPECT_TRUE(Playing(voice));
  EXPECT_FALSE(Playing(MOStageSound::TestChannel(22)));
  // These tests were never lit, so lifting the master mute must not start them.
  for (int32_t id = 27; id <= 33; ++id) {
    EXPECT_EQ(screen->GetTestFlag(id), 0) << id;
    EXPECT_FALSE(Playing(MOStageSound::TestChannel(id))) << id;
  }
  // Unlighting a test stops it.
  Click(20);
  EXPECT_FALSE(Playing(amb));
  EXPECT_EQ(screen->GetTestFlag(20), 0);
}

TEST_F(SoundScreenTest, TheCapturedMixFollowsTheRowLevelAndItsMute) {
  Enter();
  // Takes the next 4096 samples from the capture and returns the largest magnitude; widening first
  // lets -32768 become 32768.
  auto loudest = [this] {
    int32_t peak = 0;
    for (int16_t v : capture->Pull(4096)) peak = std::max<int32_t>(peak, std::abs(int32_t{v}));
    return peak;
  };
  Click(20);
  const int32_t full = loudest();
  EXPECT_GT(full, 1000);
  // Half the row's volume: quieter, still heard.
  g_userInterface.SetValue(3, MOStageSound::KnobFromVolume(50));
  screen->SetFocus(3);
  screen->OnInput(kInputDrag);
  screen->OnRelease();
  const int32_t half = loudest();
  EXPECT_GT(half, 0);
  EXPECT_LT(half, full);
  Click(37);
  // Throws away one block, which may still hold sound mixed before the mute; only the next one has
  // to be silent.
  loudest();
  EXPECT_EQ(loudest(), 0);
  Click(37);
  EXPECT_GT(loudest(), 0);
  // The master mute silences it as well, un-muting restores it.
  Click(34);
  loudest();
  EXPECT_EQ(loudest(), 0);
  Click(34);
  EXPECT_GT(loudest(), 0);
}

TEST_F(SoundScreenTest, TheMasterSliderResendsEveryChannelAndARowOnlyItsOwn) {
  Enter();
  Click(20);
  Click(24);
  ASSERT_EQ(Level(MOStageSound::TestChannel(20)), 0);
  ASSERT_EQ(Level(MOStageSound::TestChannel(24)), 0);
  // Half the master: both channels follow.
  g_userInterface.SetValue(0, 200);
  screen->SetFocus(0);
  screen->OnInput(kInputDrag);
  EXPECT_EQ(System().volume[kVolumeMaster], 49);
  const int32_t amb = Level(MOStageSound::TestChannel(20)), voice = Level(MOStageSound::TestChannel(24));
  EXPECT_LT(amb, 0);
  EXPECT_LT(voice, 0);
  screen->OnRelease();
  // A row's slider changes that row alone.
  System().volume[9] = 10;
  g_userInterface.SetValue(3, 0);
  screen->SetFocus(3);
  screen->OnInput(kInputDrag);
  EXPECT_EQ(System().volume[4], 0);
  EXPECT_EQ(Level(MOStageSound::TestChannel(20)), -9999);
  EXPECT_EQ(Level(MOStageSound::TestChannel(24)), voice);
  screen->OnRelease();
  EXPECT_EQ(screen->GetFocus(), -1);
}

TEST_F(SoundScreenTest, PresetsStoreAndRecall) {
  Enter();
  Click(20);
  ASSERT_TRUE(Playing(MOStageSound::TestChannel(20)));
  struct Preset {
    int32_t id;
    uint8_t effect, amb1, amb3, voice;
  };
  // Each preset must set the music to 70 and also stop and unlight a running test. The sound is
  // started once, so the first click stops it and the later ones must not bring it back.
  for (const Preset& p : {Preset{54, 0, 80, 0, 100}, Preset{55, 60, 90, 60, 100}, Preset{56, 80, 80, 80, 80},
                          Preset{53, 80, 64, 70, 100}}) {
    Click(p.id);
    EXPECT_EQ(System().volume[kVolumeEffect], p.effect) << p.id;
    EXPECT_EQ(System().volume[4], p.amb1) << p.id;
    EXPECT_EQ(System().volume[6], p.amb3) << p.id;
    EXPECT_EQ(System().volume[9], p.voice) << p.id;
    EXPECT_EQ(System().volume[kVolumeMusic], 70);
    EXPECT_FALSE(Playing(MOStageSound::TestChannel(20)));
    EXPECT_EQ(screen->GetTestFlag(20), 0);
    EXPECT_EQ(g_userInterface.GetState(20), 0);
  }
  // Store, change, recall: volumes, mutes and keep-voice come back.
  System().volume[kVolumeEffect] = 33;
  System().mute[10] = 1;
  Click(MOStageSound::kKeepVoiceOn);
  ASSERT_EQ(System().keepVoice, 1u);
  Click(MOStageSound::kStore);
  System().volume[kVolumeEffect] = 90;
  System().mute[10] = 0;
  Click(MOStageSound::kKeepVoiceOff);
  Click(MOStageSound::kRecall);
  EXPECT_EQ(System().volume[kVolumeEffect], 33);
  EXPECT_EQ(System().mute[10], 1);
  EXPECT_EQ(System().keepVoice, 1u);
  // A stored copy out of range (a damaged file) is clamped on recall.
  System().storedVolumes[3] = 250;
  System().textSpeed = 999;
  Click(MOStageSound::kRecall);
  EXPECT_EQ(System().volume[kVolumeEffect], 100);
  EXPECT_EQ(System().textSpeed, 200u);
}

TEST_F(SoundScreenTest, DefaultsAtOnceOrThroughTheBox) {
  // With confirmations off the defaults apply on the click; with them on, the same results must
  // come only after Yes.
  for (uint8_t confirmations : {0, 1}) {
    System().confirmations = confirmations;
    screen->Reset();
    Enter();
    System().volume[kVolumeEffect] = 5;
    // Mutes every slot, including those without a row here, to show that the defaults clear only
    // this screen's own rows.
    std::memset(System().mute, 1, sizeof System().mute);
    System().keepVoice = 1;
    Click(20);
    Click(MOStageSound::kDefaults);
    if (confirmations) {
      ASSERT_EQ(screen->GetState(), MOStageSound::kStateDefaultsBox);
      // Only the box's buttons answer; Esc cancels.
      Click(MOStageSound::kBack);
      EXPECT_EQ(screen->GetState(), MOStageSound::kStateDefaultsBox);
      Press(screen, kInputEsc);
      EXPECT_EQ(screen->GetState(), MOStageSound::kStateIdle);
      EXPECT_EQ(System().volume[kVolumeEffect], 5);
      Click(MOStageSound::kDefaults);
      Click(MOInputControl::kHitYes);
    }
    EXPECT_EQ(screen->GetState(), MOStageSound::kStateIdle);
    EXPECT_EQ(System().volume[kVolumeEffect], 80);
    EXPECT_EQ(System().mute[0], 0);
    EXPECT_EQ(System().mute[18], 0);
    EXPECT_EQ(System().mute[8], 1);  // not a row of this screen
    EXPECT_EQ(System().keepVoice, 0u);
    // The defaults overwrite the stored preset as well, so a later recall brings back the defaults
    // and not an older copy.
    EXPECT_EQ(std::memcmp(System().storedVolumes, System().volume, 200), 0);
    EXPECT_EQ(screen->GetTestFlag(20), 0);
  }
}

// Settings and volumes hand the starting stage to each other instead of naming themselves as the
// previous one; otherwise going back would bounce between the two. The settings file is written
// only on leaving the pair.
TEST_F(SoundScreenTest, RoundTripsThroughTheSettingsReturnWhereTheyStarted) {
  auto* config = new MOStageConfig;
  g_sysMain.SetStage(kStageConfig, config);
  const std::filesystem::path file = dir / MOSysConfig::kFileName;
  for (int32_t start : {int32_t(kStageTitle), int32_t(kStagePlay)}) {
    // Removed first, so that its existence later proves this pass wrote it.
    std::filesystem::remove(file);
    // Settings, then volumes, then settings again, then back.
    config->Reset();
    config->SetPreviousStage(start);
    g_sysMain.SetStageNo(kStageConfig);
    Frame(config);
    // A key only asks for the switch; DoStageSwitch carries it out and passes on the previous
    // stage.
    Press(config, 'V');
    g_sysMain.DoStageSwitch();
    ASSERT_EQ(g_sysMain.GetStageNo(), kStageSound);
    EXPECT_EQ(screen->GetPreviousStage(), start);
    Frame(screen);
    Press(screen, 'C');
    g_sysMain.DoStageSwitch();
    ASSERT_EQ(g_sysMain.GetStageNo(), kStageConfig);
    EXPECT_EQ(config->GetPreviousStage(), start);
    EXPECT_FALSE(std::filesystem::exists(file));
    Frame(config);
    Press(config, kInputEsc);
    EXPECT_EQ(g_sysMain.GetSwitchTarget(), start);
    EXPECT_TRUE(std::filesystem::exists(file));
    g_sysMain.SetStageNo(0);
  }
  // Back from the volumes writes the file and returns.
  std::filesystem::remove(file);
  screen->SetPreviousStage(kStagePlay);
  screen->Reset();
  Enter();
  Click(MOStageSound::kBack);
  EXPECT_EQ(screen->GetState(), MOStageSound::kStateLeaving);
  EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStagePlay);
  EXPECT_EQ(g_sysMain.GetSwitchFrom(), kFromSound);
  EXPECT_TRUE(std::filesystem::exists(file));
  // Once leaving, the screen ignores clicks, so no test sound starts.
  Click(20);
  EXPECT_EQ(screen->GetTestFlag(20), 0);
}

TEST_F(SoundScreenTest, ArrowKeysWalkTheTable) {
  System().keepVoice = 1;
  Enter();
  struct Step {
    int32_t from, key, to;
  };
  // Each step sets its own focus, so the order does not matter. From no focus (-1), Up enters at
  // 61 and Down at 34. Up need not undo Down: 57 leads down to 61, but 61 leads up to 58.
  for (const Step& s : {Step{-1, kInputUp, 61}, Step{-1, kInputDown, 34}, Step{0, kInputDown, 35},
                        Step{6, kInputDown, 60}, Step{7, kInputDown, 52}, Step{18, kInputUp, 0},
                        Step{18, kInputLeftArrow, 35}, Step{40, kInputRightArrow, 23}, Step{24, kInputUp, 59},
                        Step{42, kInputDown, 8}, Step{53, kInputUp, 52}, Step{53, kInputLeftArrow, 55},
                        Step{58, kInputRightArrow, 56}, Step{57, kInputDown, 61}, Step{61, kInputUp, 58},
                        Step{60, kInputLeftArrow, 61}, Step{8, kInputUp, 61}, Step{70, kInputLeftArrow, 34}}) {
    screen->SetFocus(s.from);
    Press(screen, s.key);
    EXPECT_EQ(screen->GetSelection(), s.to) << s.from << " key " << s.key;
  }
}

}  // namespace
}  // namespace screentest
