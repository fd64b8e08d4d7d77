// The settings screen (stage 13): display mode, reading options, text speed,
// auto wait, window opacity, the message font, defaults, the shortcut sheet
// and the way to the sound volume screen. Options change in memory at once;
// the system file is written when the screen is left through Back.
#pragma once

#include <cstdint>
#include <memory>

#include "screens/MOStageSettingsPage.h"

struct MOGlyphInfo;

class MOStageConfig : public MOStageSettingsPage {
 public:
  enum : int32_t {
    kStateFindFont = 0,
    kStateSetUp = 1,
    kStateIdle = 2,
    kStateSheet = 3,
    // 4 is kStateLeaving, from MOStageSettingsPage.
    kStateDefaultsBox = 6,
  };
  static constexpr int32_t kSliderSpeed = 18;
  static constexpr int32_t kSliderWait = 23;
  static constexpr int32_t kSliderOpacity = 33;
  static constexpr int32_t kFontRowFirst = 51;
  static constexpr int32_t kFontRows = 7;
  static constexpr int32_t kFontUp = 59;
  static constexpr int32_t kFontDown = 60;
  static constexpr int32_t kDefaults = 43;
  static constexpr int32_t kBack = 45;
  static constexpr int32_t kSheet = 46;
  static constexpr int32_t kSound = 47;
  static constexpr int32_t kSheetClose = 256;
  static constexpr int32_t kFontSlotFirst = 70;
  static constexpr int32_t kSampleSlot = 77;
  static constexpr int32_t kSheetLayer = 5205;
  static constexpr int32_t kFaceSize = 132;

  MOStageConfig();
  ~MOStageConfig() override;

  void Reset() override { state_ = kStateFindFont; }
  bool Update() override;
  void BuildScreen() override;

  // Knob positions (0..401) and option values, truncated toward zero.
  static uint32_t SpeedFromKnob(int32_t pos);
  static int32_t KnobFromSpeed(uint32_t speed);
  static uint32_t WaitFromKnob(int32_t pos);
  static int32_t KnobFromWait(uint32_t wait);
  static uint8_t OpacityFromKnob(int32_t pos);
  static int32_t KnobFromOpacity(uint8_t alpha);
  // The help strip of a focus, -1 none.
  static int32_t HelpStrip(int32_t focus);

  int32_t GetFirstFont() const { return firstFont_; }
  const char* GetChosenFace() const { return chosenFace_; }

 private:
  bool IsConfirming() const override { return state_ == kStateSheet || state_ == kStateDefaultsBox; }
  bool IsSlider(int32_t id) const override;
  void StoreSlider(int32_t id) override;
  void ActivateFocused() override;
  void OnKey() override;
  void SetUp();
  void DoConfirmed();
  void Back();
  void OpenSound();
  void ShowShortcutSheet();
  void ShowHelp();
  void FindFontIndex();
  void DrawFontList();
  void DrawFontSample(int32_t index);
  void PlaceKnobs();
  void StepSlider(int32_t code);
  int32_t NextDown(int32_t s) const;
  int32_t NextUp(int32_t s) const;
  void DrawName(int32_t slot, const char* name, float x, float y, int32_t size, int32_t wrap, uint8_t stop);

  int32_t firstFont_ = 0;
  int32_t helpShown_ = -1;  // the help strip put up last
  char chosenFace_[kFaceSize] = {};
  std::unique_ptr<MOGlyphInfo[]> glyphInfos_;
};
