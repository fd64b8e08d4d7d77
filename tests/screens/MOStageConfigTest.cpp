// The settings screen: slider arithmetic and knobs, the font list, the
// options, defaults and its box, the shortcut sheet, leaving and a settings
// write that fails.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "screens/MOStageConfig.h"
#include "tests/screens/ScreenTestSupport.h"

namespace screentest {
namespace {

// Checks that the settings screen keeps three things in step: the options in the system data, the
// controls that show them, and the file they are saved to. A test sets options through System(),
// calls Enter, which runs the first frame and expects the idle state, then sends clicks and keys
// and reads the options back. Options meant to be shown must be set before Enter, since the knobs
// and the font list take their positions there. Reset allows another visit within the same test.
// The slider formulas are static and are tested without a screen.
class ConfigTest : public MenuTest {
 protected:
  // The stage is registered before it is used, and its previous stage is the title, which is where
  // going back leads unless a test sets another.
  void SetUp() override {
    MenuTest::SetUp();
    config = new MOStageConfig;
    g_sysMain.SetStage(kStageConfig, config);
    config->SetPreviousStage(kStageTitle);
    config->Reset();
  }
  void TearDown() override {
    g_sysMain.SetStage(kStageConfig, nullptr);
    MenuTest::TearDown();
  }
  void Enter() {
    Frame(config);
    ASSERT_EQ(config->GetState(), MOStageConfig::kStateIdle);
  }
  // The focus picks the control. For a slider the pointer still matters, because its x decides
  // where the knob lands, so MoveTo has to come first.
  void Click(int32_t id) {
    config->SetFocus(id);
    Press(config, kInputLeft);
  }
  void Key(int32_t code) { Press(config, code); }

  MOStageConfig* config = nullptr;
};

TEST(ConfigSliderTest, FormulasEndsAndRange) {
  struct Case {
    uint32_t speed, wait;
    uint8_t alpha;
    int32_t speedKnob, waitKnob, alphaKnob;
  };
  // Speed and wait run against the knob: the largest value is at 0 and zero is at 401. The values
  // agree with 401 * (200 - speed) / 200 rounded down, so speed 30 gives 340.85 and then 340.
  // Opacity runs with the knob: 401 * 178 / 255 is 279.9, giving 279.
  for (const Case& c : {Case{0, 0, 0, 401, 401, 0}, Case{200, 50, 255, 0, 0, 401}, Case{30, 25, 178, 340, 200, 279},
                        Case{100, 10, 128, 200, 320, 201}}) {
    EXPECT_EQ(MOStageConfig::KnobFromSpeed(c.speed), c.speedKnob) << c.speed;
    EXPECT_EQ(MOStageConfig::KnobFromWait(c.wait), c.waitKnob) << c.wait;
    EXPECT_EQ(MOStageConfig::KnobFromOpacity(c.alpha), c.alphaKnob) << int(c.alpha);
  }
  EXPECT_EQ(MOStageConfig::SpeedFromKnob(0), 200u);
  EXPECT_EQ(MOStageConfig::SpeedFromKnob(401), 0u);
  EXPECT_EQ(MOStageConfig::WaitFromKnob(0), 50u);
  EXPECT_EQ(MOStageConfig::WaitFromKnob(401), 0u);
  EXPECT_EQ(MOStageConfig::OpacityFromKnob(0), 0);
  EXPECT_EQ(MOStageConfig::OpacityFromKnob(401), 255);
  // Both ends are included, so rounding at some position in between cannot store a value beyond
  // the range.
  for (int32_t pos = 0; pos <= 401; ++pos) {
    EXPECT_LE(MOStageConfig::SpeedFromKnob(pos), 200u);
    EXPECT_LE(MOStageConfig::WaitFromKnob(pos), 50u);
  }
}

TEST_F(ConfigTest, KnobsShowTheStoredOptionsAndAClickStoresWhereItLands) {
  // The three values lie at ends of their ranges and must put the knobs at 401, 0 and 401.
  System().textSpeed = 0;
  System().autoWait = 50;
  System().windowOpacity = 255;
  Enter();
  EXPECT_EQ(g_userInterface.GetValue(MOStageConfig::kSliderSpeed), 401);
  EXPECT_EQ(g_userInterface.GetValue(MOStageConfig::kSliderWait), 0);
  EXPECT_EQ(g_userInterface.GetValue(MOStageConfig::kSliderOpacity), 401);
  // A click at the track's x + v puts the knob at v and stores its option.
  for (int32_t v = 0; v <= 401; ++v) {
    MoveTo(57 + v, 570);
    Click(MOStageConfig::kSliderSpeed);
    ASSERT_EQ(g_userInterface.GetValue(MOStageConfig::kSliderSpeed), v) << v;
    ASSERT_EQ(System().textSpeed, MOStageConfig::SpeedFromKnob(v)) << v;
  }
  // Beyond the ends the knob stops there.
  MoveTo(1000, 660);
  Click(MOStageConfig::kSliderOpacity);
  EXPECT_EQ(System().windowOpacity, 255);
  // An x left of the track counts as position 0, which for the wait is its largest value, 50.
  MoveTo(0, 660);
  Click(MOStageConfig::kSliderWait);
  EXPECT_EQ(System().autoWait, 50u);
}

TEST_F(ConfigTest, ADragStoresOnlyASliderAndHoldsItsFocusUntilReleased) {
  System().autoWait = 0;
  System().effectSpeed = 0;
  Enter();
  // The stored wait of 0 had put the knob at 401. Moving the knob directly leaves the option
  // alone, so the 50 read below must have been stored by the drag.
  g_userInterface.SetValue(MOStageConfig::kSliderWait, 0);
  config->SetFocus(MOStageConfig::kSliderWait);
  config->OnInput(kInputDrag);
  EXPECT_EQ(System().autoWait, 50u);
  // The cursor leaving the knob keeps the focus on it while dragging.
  MoveTo(900, 100);
  config->OnMouseMove();
  EXPECT_EQ(config->GetFocus(), MOStageConfig::kSliderWait);
  // Release ends the hold and the focus is looked up again; the cursor is at 900, 100, away from
  // the slider, so nothing is selected.
  config->OnRelease();
  EXPECT_EQ(config->GetFocus(), -1);
  EXPECT_EQ(config->GetSelection(), -1);
  // A drag over a button that is no slider changes nothing.
  config->SetFocus(4);
  // A click on button 4 would store effect speed 2; the drag must leave it at 0.
  config->OnInput(kInputDrag);
  EXPECT_EQ(System().effectSpeed, 0);
  config->OnRelease();
  // The cursor is still away from button 4, yet the focus stays: release drops it after a slider
  // drag, not after this one.
  EXPECT_EQ(config->GetFocus(), 4);
}

TEST_F(ConfigTest, ArrowKeysStepSlidersWithinTheirRanges) {
  struct Case {
    int32_t slider;
    int32_t key;
    uint32_t before, after;
  };
  // Ids 18, 23 and 33 are speed, wait and opacity. Right lowers the first two and raises the
  // third. The cases at the ends matter because the fields are unsigned: one step below 0, or
  // above 255 for the opacity byte, would wrap to the other end.
  for (const Case& c : {Case{18, kInputRightArrow, 0, 0}, Case{18, kInputLeftArrow, 200, 200},
                        Case{18, kInputRightArrow, 30, 29}, Case{23, kInputLeftArrow, 50, 50},
                        Case{23, kInputRightArrow, 0, 0}, Case{33, kInputRightArrow, 255, 255},
                        Case{33, kInputLeftArrow, 0, 0}, Case{33, kInputLeftArrow, 10, 9}}) {
    // Each case is a new visit, so the knob is set from this case's option.
    config->Reset();
    if (c.slider == 18) System().textSpeed = c.before;
    if (c.slider == 23) System().autoWait = c.before;
    if (c.slider == 33) System().windowOpacity = static_cast<uint8_t>(c.before);
    Enter();
    config->SetFocus(c.slider);
    Key(c.key);
    const uint32_t now = c.slider == 18 ? System().textSpeed : c.slider == 23 ? System().autoWait
                                                                             : System().windowOpacity;
    EXPECT_EQ(now, c.after) << "slider " << c.slider << " from " << c.before;
    EXPECT_EQ(config->GetSelection(), c.slider);
  }
}

TEST_F(ConfigTest, FontListWrapsRepeatsAndOpensAtTheConfiguredFace) {
  SetFonts({"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
  // The face is matched without regard to case, and "Gamma" is at index 2.
  std::strcpy(System().fontFace, "GAMMA");
  Enter();
  // The installed spelling replaces the configured one; the list opens on it.
  EXPECT_STREQ(System().fontFace, "Gamma");
  EXPECT_EQ(config->GetFirstFont(), 2);
  // Fewer than seven names: every row is drawn, the names repeat.
  for (int32_t k = 0; k < MOStageConfig::kFontRows; ++k) EXPECT_GT(GlyphsOf(70 + k), 0) << "row " << k;
  EXPECT_GT(GlyphsOf(MOStageConfig::kSampleSlot), 0);

  struct Step {
    int32_t key;
    int32_t first;
  };
  config->SetFocus(-1);
  std::strcpy(System().fontFace, "Alpha");
  config->Reset();
  Enter();
  ASSERT_EQ(config->GetFirstFont(), 0);
  // The page keys move by three and the wheel by one, modulo the five names. Page up from 0 gives
  // -3, which wraps to 2, and page down from 3 gives 6, which wraps to 1.
  for (const Step& s : {Step{kInputPageUp, 2}, Step{kInputPageDown, 0}, Step{kInputWheelUp, 4},
                        Step{kInputWheelDown, 0}, Step{kInputPageDown, 3}, Step{kInputPageDown, 1}}) {
    Key(s.key);
    EXPECT_EQ(config->GetFirstFont(), s.first) << "key " << s.key;
  }
  // The arrow buttons move one name; row k picks (first + k) mod n.
  Click(MOStageConfig::kFontDown);
  EXPECT_EQ(config->GetFirstFont(), 2);
  // (2 + 3) mod 5 is 0, "Alpha".
  Click(MOStageConfig::kFontRowFirst + 3);
  EXPECT_STREQ(config->GetChosenFace(), "Alpha");
  EXPECT_STREQ(System().fontFace, "Alpha");
  // Choosing a face does not scroll the list: the first name is still 2, so row 6 is (2 + 6) mod 5
  // = 3, "Delta".
  Click(MOStageConfig::kFontRowFirst + 6);
  EXPECT_STREQ(System().fontFace, "Delta");
}

TEST_F(ConfigTest, NoInstalledFontsDrawsNoRowsAndLeavesTheFaceAlone) {
  std::strcpy(System().fontFace, "Missing");
  Enter();
  for (int32_t k = 0; k < MOStageConfig::kFontRows; ++k) EXPECT_EQ(GlyphsOf(70 + k), 0);
  EXPECT_EQ(GlyphsOf(MOStageConfig::kSampleSlot), 0);
  // Scrolling wraps by the number of names, which is zero here, so the keys and buttons must leave
  // the position at 0 instead of dividing by it.
  for (int32_t key : {int32_t(kInputPageUp), int32_t(kInputPageDown), int32_t(kInputWheelUp)}) {
    Key(key);
    EXPECT_EQ(config->GetFirstFont(), 0);
  }
  for (int32_t id : {MOStageConfig::kFontUp, MOStageConfig::kFontDown, MOStageConfig::kFontRowFirst + 3}) {
    Click(id);
    EXPECT_EQ(config->GetFirstFont(), 0);
  }
  EXPECT_STREQ(System().fontFace, "Missing");
}

TEST_F(ConfigTest, OptionButtonsWriteTheirFields) {
  Enter();
  struct Case {
    int32_t id;
    const uint8_t* field;
    uint8_t value;
  };
  // This is a reference to the live settings; the field pointers in the cases have to see what the
  // clicks write.
  const MOSystemData& d = System();
  // Both buttons of a pair are clicked in turn with different values, so at least one click has to
  // change the field whatever it held before.
  for (const Case& c : {Case{4, &d.effectSpeed, 2}, Case{3, &d.effectSpeed, 0}, Case{5, &d.skipUnread, 1},
                        Case{6, &d.skipUnread, 0}, Case{7, &d.skipAfterChoice, 1}, Case{8, &d.skipAfterChoice, 0},
                        Case{10, &d.movies, 0}, Case{9, &d.movies, 1}, Case{17, &d.confirmations, 0},
                        Case{16, &d.confirmations, 1}}) {
    Click(c.id);
    EXPECT_EQ(*c.field, c.value) << "button " << c.id;
  }
  Click(15);
  EXPECT_EQ(d.backlogStyle, 1u);
  Click(14);
  EXPECT_EQ(d.backlogStyle, 0u);
  // Id 50 and the hotspots change nothing; the defaults box is not asked.
  const MOSystemData before = d;
  for (int32_t id : {50, 65, 76, 99}) Click(id);
  // The whole structure is compared, so a change to a field that no case names is noticed as well.
  EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
}

TEST_F(ConfigTest, DefaultsKeepVolumesAndChoiceMarks) {
  // With confirmations off the box is skipped. The values that follow differ from the defaults, so
  // the checks can tell what was reset from what was kept.
  System().confirmations = 0;
  System().textSpeed = 5;
  System().volume[kVolumeMusic] = 12;
  System().globalFlags[5] = 9;
  ASSERT_TRUE(g_sysConfig.SetChoiceMark(7, 1));
  Enter();
  // Confirmations off: the defaults act at the first decide.
  Click(MOStageConfig::kDefaults);
  EXPECT_EQ(config->GetState(), MOStageConfig::kStateIdle);
  EXPECT_EQ(System().textSpeed, 30u);
  // Confirmations are an option too, so the reset that skipped the box turns the box back on.
  EXPECT_EQ(System().confirmations, 1);
  EXPECT_EQ(System().displayMode, 0);
  EXPECT_EQ(System().globalFlags[5], 0);
  EXPECT_EQ(System().volume[kVolumeMusic], 12);
  EXPECT_EQ(g_sysConfig.GetChoiceMark(7), 1);
  // The knob must move with the option, here to 340.
  EXPECT_EQ(g_userInterface.GetValue(MOStageConfig::kSliderSpeed), MOStageConfig::KnobFromSpeed(30));
}

TEST_F(ConfigTest, DefaultsBoxAnswersOnlyItsOwnButtons) {
  // 5 is not the default of 30, so the speed shows whether an answer applied the defaults.
  System().textSpeed = 5;
  Enter();
  Click(MOStageConfig::kDefaults);
  ASSERT_EQ(config->GetState(), MOStageConfig::kStateDefaultsBox);
  // Buttons under the box do nothing while it is open.
  for (int32_t id : {int32_t(MOStageConfig::kBack), 4, int32_t(MOStageConfig::kDefaults)}) {
    Click(id);
    EXPECT_EQ(config->GetState(), MOStageConfig::kStateDefaultsBox) << id;
  }
  // Button 4 was clicked under the box and would have stored 2.
  EXPECT_EQ(System().effectSpeed, 0);
  // No keeps the options; Esc cancels a second box; yes applies them.
  Click(MOInputControl::kHitNo);
  EXPECT_EQ(config->GetState(), MOStageConfig::kStateIdle);
  EXPECT_EQ(System().textSpeed, 5u);
  Click(MOStageConfig::kDefaults);
  Key(kInputEsc);
  EXPECT_EQ(config->GetState(), MOStageConfig::kStateIdle);
  EXPECT_EQ(System().textSpeed, 5u);
  Click(MOStageConfig::kDefaults);
  // The arrow moves the selection to yes, and Enter then decides on what is selected.
  Key(kInputRightArrow);
  EXPECT_EQ(config->GetSelection(), MOInputControl::kHitYes);
  Key(kInputEnter);
  EXPECT_EQ(config->GetState(), MOStageConfig::kStateIdle);
  EXPECT_EQ(System().textSpeed, 30u);
}

TEST_F(ConfigTest, ShortcutSheetLocksTheScreenUntilClosed) {
  Enter();
  Click(MOStageConfig::kSheet);
  ASSERT_EQ(config->GetState(), MOStageConfig::kStateSheet);
  EXPECT_TRUE(g_layerControl.GetLayer(MOStageConfig::kSheetLayer)->inUse);
  // The controls beneath are disabled while the sheet is open, with button 4 standing for them.
  EXPECT_FALSE(g_userInterface.IsEnabled(4));
  // A display-mode rebuild keeps the close button.
  config->OnDisplayModeChanged();
  EXPECT_TRUE(g_userInterface.IsEnabled(MOStageConfig::kSheetClose));
  // A rebuild creates the controls anew, so the lock has to be applied again or the screen under
  // the sheet would answer.
  EXPECT_FALSE(g_userInterface.IsEnabled(4));
  Click(MOStageConfig::kSheetClose);
  EXPECT_EQ(config->GetState(), MOStageConfig::kStateIdle);
  EXPECT_FALSE(g_layerControl.GetLayer(MOStageConfig::kSheetLayer)->inUse);
  EXPECT_TRUE(g_userInterface.IsEnabled(4));
  Click(MOStageConfig::kSheet);
  // The right mouse button closes the sheet as well, without leaving the screen.
  Key(kInputRight);
  EXPECT_EQ(config->GetState(), MOStageConfig::kStateIdle);
}

TEST_F(ConfigTest, LeavingWritesTheSystemFileOnlyThroughBack) {
  const std::filesystem::path file = dir / MOSysConfig::kFileName;
  struct Case {
    int32_t previous;
    int32_t key;
    int32_t target, from;
    bool written;
  };
  // Esc and the right button go back to the previous stage and save. V goes to the sound screen
  // without saving, and its origin code also tells whether the settings were opened from the title
  // or from play.
  for (const Case& c : {Case{kStageTitle, kInputEsc, kStageTitle, kFromConfig, true},
                        Case{kStagePlay, kInputRight, kStagePlay, kFromConfig, true},
                        Case{kStageTitle, 'V', kStageSound, kFromConfigToSoundOfTitle, false},
                        Case{kStagePlay, 'V', kStageSound, kFromConfigToSoundOfPlay, false}}) {
    // A file from the case before would make the existence check below meaningless.
    std::filesystem::remove(file);
    config->Reset();
    config->SetPreviousStage(c.previous);
    Enter();
    System().textSpeed = 77;
    Key(c.key);
    EXPECT_EQ(config->GetState(), MOStageConfig::kStateLeaving);
    EXPECT_EQ(g_sysMain.GetSwitchTarget(), c.target) << c.key;
    EXPECT_EQ(g_sysMain.GetSwitchFrom(), c.from) << c.key;
    EXPECT_EQ(std::filesystem::exists(file), c.written) << c.key;
    // Leaving: input is ignored.
    Click(15);
    // Button 15 would have stored 1.
    EXPECT_EQ(System().backlogStyle, 0u);
  }
  // The written file holds the change.
  std::filesystem::remove(file);
  config->Reset();
  Enter();
  System().textSpeed = 123;
  Click(MOStageConfig::kBack);
  // The value in memory is overwritten first, so the 123 read after Load can come only from the
  // file.
  System().textSpeed = 0;
  ASSERT_TRUE(g_sysConfig.Load());
  EXPECT_EQ(System().textSpeed, 123u);
}

// Settings the folder does not take: the player is told once, not again at
// the next visit's back.
TEST_F(ConfigTest, SettingsThatCannotBeWrittenAreToldOnce) {
  std::vector<std::string> boxes;
  // Box texts arrive in code page 932 and are converted, so that they can be compared with the
  // UTF-8 literals here.
  plat::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned) {
    const std::string utf8 = plat::Cp932ToUtf8(text);
    if (utf8.find("保存") != std::string::npos) boxes.push_back(utf8);  // not the missing pictures
    return plat::kAnswerOk;
  });
  std::filesystem::create_directory(dir / "game");
  g_sysMain.SetBasePath((dir / "game").c_str());
  ASSERT_TRUE(g_sysConfig.Save());  // a write that works first
  // "blocker" is a regular file, so no file can be created beneath it. This fails whatever rights
  // the test runs with, unlike a folder made read-only.
  std::ofstream(dir / "blocker") << "x";
  g_sysMain.SetBasePath((dir / "blocker/").c_str());
  testing::internal::CaptureStderr();
  // Two visits each change the speed, so both have something to save and both writes fail, but one
  // box is expected. The screen must leave even though the write failed.
  for (uint32_t speed : {40u, 60u}) {
    config->Reset();
    Enter();
    System().textSpeed = speed;
    Click(MOStageConfig::kBack);
    EXPECT_EQ(config->GetState(), MOStageConfig::kStateLeaving);
  }
  testing::internal::GetCapturedStderr();
  g_sysMain.SetBasePath(dir.path().c_str());
  // The sink refers to the local vector, so it is removed before the checks, where a failed ASSERT
  // would return from the test.
  plat::SetMessageBoxSink(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "「morvelin_system.dat」に設定と記録を保存できませんでした。");
}

TEST_F(ConfigTest, UpAndDownFollowTheSelectedButtonOfEachPair) {
  System().displayMode = 0;
  System().effectSpeed = 2;
  System().skipUnread = 1;
  Enter();
  // In a pair the key lands on the button of the stored value: effect speed 2 gives 4, skip unread
  // 1 gives 5, and backlog style 0 gives 14. Each press goes on from the selection before it, and
  // after 47 the order wraps to 0.
  const int32_t down[] = {0, 4, 5, 8, 9, 18, 23, 45, 43, 51, 52, 53, 54, 55, 56, 57, 59, 60, 14, 16, 33, 47, 0};
  config->SetFocus(-1);
  for (int32_t expected : down) {
    Key(kInputDown);
    EXPECT_EQ(config->GetSelection(), expected);
  }
  // This starts at the 0 that the downward walk ended on, so the first press wraps to 47.
  const int32_t up[] = {47, 33, 16, 14, 60, 59, 57};
  for (int32_t expected : up) {
    Key(kInputUp);
    EXPECT_EQ(config->GetSelection(), expected);
  }
  // Left and right cycle the three-button rows and swap pairs.
  config->SetFocus(0);
  // Ids 0 to 2 and 45 to 47 are rows of three, where left from the first button wraps to the last.
  Key(kInputLeftArrow);
  EXPECT_EQ(config->GetSelection(), 2);
  config->SetFocus(45);
  Key(kInputLeftArrow);
  EXPECT_EQ(config->GetSelection(), 47);
  config->SetFocus(15);
  Key(kInputRightArrow);
  EXPECT_EQ(config->GetSelection(), 14);
}

}  // namespace
}  // namespace screentest
