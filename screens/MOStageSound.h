// The sound volume screen (stage 16): a slider and a sound toggle per channel
// row, test sounds on the rows that have one, the keep-voice choice, four
// presets, a stored preset and the defaults. Volumes change in memory at
// once; the system file is written when the screen is left through Back.
#pragma once

#include <cstdint>

#include "framework/GDSound.h"
#include "screens/MOStageSettingsPage.h"

class MOStageSound : public MOStageSettingsPage {
 public:
  enum : int32_t {
    kStateEntered = 0,
    kStateSetUp = 1,
    kStateIdle = 3,
    // 4 is kStateLeaving, from MOStageSettingsPage.
    kStateDefaultsBox = 5,
  };
  static constexpr int32_t kSliderCount = 10;
  static constexpr int32_t kTestFirst = 18;   // test buttons 18..26 (music .. voice c)
  static constexpr int32_t kTestLast = 26;
  static constexpr int32_t kTestTableLast = 33;
  static constexpr int32_t kToggleFirst = 34;  // sound toggles 34..43; 34 is the master
  static constexpr int32_t kToggleLast = 43;
  static constexpr int32_t kKeepVoiceOff = 51;
  static constexpr int32_t kKeepVoiceOn = 52;
  static constexpr int32_t kPresetFirst = 53;  // 53..56 presets 0..3
  static constexpr int32_t kRecall = 57;
  static constexpr int32_t kStore = 58;
  static constexpr int32_t kDefaults = 59;
  static constexpr int32_t kBack = 60;
  static constexpr int32_t kConfig = 61;
  static constexpr int32_t kIndicatorLayer = 2620;
  static constexpr int32_t kIndicatorGroup = 120;

  MOStageSound();
  ~MOStageSound() override;

  void Reset() override { state_ = kStateEntered; }
  bool Update() override;
  void BuildScreen() override;

  // Knob position (0..401) and volume (0..100), truncated toward zero.
  static int32_t VolumeFromKnob(int32_t pos);
  static int32_t KnobFromVolume(int32_t volume);
  // The volume index (system data volume[] and mute[]) of a slider 0..16.
  int32_t VolumeIndex(int32_t slider) const { return volumeIndex_[slider]; }
  // The channel of a test id 18..33 (18: the music stream).
  static GSoundHandle TestChannel(int32_t testId);
  static int32_t HelpStrip(int32_t focus);

  int32_t GetTestFlag(int32_t testId) const { return testFlags_[testId - 17]; }

 private:
  bool IsConfirming() const override { return state_ == kStateDefaultsBox; }
  bool IsSlider(int32_t id) const override;
  void StoreSlider(int32_t slider) override;
  void ActivateFocused() override;
  void OnKey() override;
  void SetUp();
  void SetSliders();
  void ShowHelp();
  void DrawVoiceIndicator(int32_t k);
  void ApplyVolume(int32_t testId);
  void ToggleTest(int32_t testId);
  void PlayTest(int32_t testId);
  void StopTest(int32_t testId);
  void StopAllTests();
  void ResetDefaults();
  void Back();
  void OpenConfig();
  int32_t Move(int32_t s, int32_t key) const;
  int32_t VolumeOfTest(int32_t testId) const;

  int32_t volumeIndex_[17] = {};
  int32_t testFlags_[20] = {};
  // What was put up last: the voice indicators (bit k: voice row k
  // audible) and the help strip.
  int32_t indicatorsShown_ = -1;
  int32_t helpShown_ = -1;
};
