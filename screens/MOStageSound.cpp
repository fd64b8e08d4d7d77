/*
 * Edits the volumes, mutes and keep-voice choice directly in the system data, and plays test
 * sounds so that changes can be heard. Control ids tie a row together: slider s, test button s +
 * 17 and toggle s + 34 share one entry of volumeIndex_, so slider 3, test 20 and toggle 37 belong
 * to one channel. Update builds the page on entry and then keeps the knobs, voice indicators and
 * help strip in step with the data. Clicks and keys meet in ActivateFocused, and Move decides
 * where the arrow keys lead. Back writes the system file, whereas OpenConfig leaves with the
 * changes only in memory.
 */
#include "screens/MOStageSound.h"

#include <algorithm>
#include <cstring>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "screens/MOMenuLayers.h"

namespace {

constexpr const char* kPicture = "spVolume";
constexpr const char* kSheet = "spVolumeButton";
constexpr int32_t kSliderRange = 401;
constexpr int32_t kBoxDefaults = 4;
constexpr int32_t kVoiceRowFirst = 9;  // volume index of voice a

MOSystemData& Data() { return *g_sysConfig.GetData(); }

bool IsSliderId(int32_t id) { return id >= 0 && id < MOStageSound::kSliderCount; }

// The stored preset: a copy of the volumes and mutes, its last 4 bytes the
// keep-voice choice.
void StorePreset() {
  // One copy starting at volume is meant to take in the mutes as well, so it depends on the order
  // of the members in MOSystemData. The keep-voice choice has to be written second, because it
  // replaces the tail of that block.
  MOSystemData& d = Data();
  auto* bytes = reinterpret_cast<uint8_t*>(&d);
  std::memcpy(d.storedVolumes, bytes + offsetof(MOSystemData, volume), sizeof d.storedVolumes);
  std::memcpy(d.storedVolumes + sizeof d.storedVolumes - sizeof d.keepVoice, &d.keepVoice, sizeof d.keepVoice);
}

constexpr MOStageSound::Hotspot kHotspots[] = {
    {62, 38, 74, 80}, {63, 38, 164, 56}, {64, 38, 254, 80}, {65, 38, 344, 56},
    {66, 38, 434, 168}, {67, 38, 524, 80}, {68, 38, 614, 152}, {69, 510, 74, 86},
    {70, 510, 164, 86}, {71, 510, 254, 70}, {74, 506, 345, 112}, {75, 506, 524, 88}};

}  // namespace

MOStageSound::MOStageSound() : MOStageSettingsPage(kStateIdle) {
  // Indexes 2 and 8 have no row here. The page shows sliders only for the first ten entries, the
  // last three of which (9, 10, 11) are the voice rows; the rest serve test ids 27 to 33, which
  // have a channel but no button.
  const int32_t index[17] = {0, 1, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  std::copy(std::begin(index), std::end(index), volumeIndex_);
  std::strcpy(pictureName_, kPicture);
}

MOStageSound::~MOStageSound() = default;

// Knob 200 gives 200 / 401 * 100 = 49.87, stored as 49; the far end, 401, gives exactly 100.
int32_t MOStageSound::VolumeFromKnob(int32_t pos) {
  return static_cast<int32_t>(static_cast<float>(pos) / kSliderRange * 100.0f);
}

int32_t MOStageSound::KnobFromVolume(int32_t volume) {
  const float r = static_cast<float>(volume) / 100.0f;
  return static_cast<int32_t>(r * kSliderRange);
}

// From id 20 on the channel number sits above the low 16 bits: id 20 gives 5 << 16, id 33 gives 18
// << 16. A result of 0 means no channel, and ApplyVolume then does nothing.
GSoundHandle MOStageSound::TestChannel(int32_t testId) {
  if (testId == kTestFirst) return g_sysMain.GetBgmHandle();
  if (testId == 19) return kChannelSe;
  if (testId >= 20 && testId <= kTestTableLast) return static_cast<GSoundHandle>(testId - 15) << 16;
  return 0;
}

bool MOStageSound::IsSlider(int32_t id) const { return IsSliderId(id); }

// A row's slider and its label share a strip: slider 3 and hotspot 65 both give 3. Test buttons
// share strip 12 and toggles strip 13, while ids 53 to 61 map one to one onto strips 18 to 26.
// With -1 no strip is shown.
int32_t MOStageSound::HelpStrip(int32_t focus) {
  if (IsSliderId(focus)) return focus;
  if (focus >= 62 && focus <= 73) return focus - 62;
  if (focus >= 17 && focus <= kTestTableLast) return 12;
  if (focus >= kToggleFirst && focus <= 50) return 13;
  if (focus == 74) return 14;
  if (focus == kKeepVoiceOff) return 15;
  if (focus == kKeepVoiceOn) return 16;
  if (focus == 75) return 17;
  if (focus >= kPresetFirst && focus <= kConfig) return focus - kPresetFirst + 18;
  return -1;
}

// Valid for test ids 17 to 33 only, since the id is used as an index without a check.
int32_t MOStageSound::VolumeOfTest(int32_t testId) const { return Data().volume[volumeIndex_[testId - 17]]; }

bool MOStageSound::Update() {
  // The state set here is tested again on the next line, so entering and setting up happen in one
  // call. While leaving or with the defaults box up, nothing is refreshed.
  if (state_ == kStateEntered) state_ = kStateSetUp;
  if (state_ == kStateSetUp)
    SetUp();
  else if (state_ == kStateIdle)
    ShowHelp();
  return false;
}

void MOStageSound::SetUp() {
  std::strcpy(pictureName_, kPicture);
  std::fill(std::begin(testFlags_), std::end(testFlags_), 0);
  BuildScreen();
  MOMenuLayers::ShowPicture(pictureName_);
  focus_ = -1;
  g_inputControl.ResetCursor();
  OnMouseMove();
  g_sysMain.PauseMovie();
  state_ = kStateIdle;
}

void MOStageSound::BuildScreen() {
  // The page is also rebuilt after a preset and on a change of display mode, so the old buttons
  // and hit areas must go first. Lit test buttons survive a rebuild because their state comes from
  // testFlags_.
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  // The left column starts its test buttons at row 1, as the master row has no sound of its own:
  // id 18 lands at y = 68 + 90 = 158.
  for (int32_t id = kTestFirst; id <= 23; ++id)
    g_userInterface.AddButton(id, 228, static_cast<float>(68 + 90 * (id - 17)), 118, 34, 122, 2, kSheet,
                              testFlags_[id - 17] ? 1 : 0, -1, -1, nullptr, 0, 1.0, 0);
  for (int32_t id = 24; id <= kTestLast; ++id)
    g_userInterface.AddButton(id, 698, static_cast<float>(68 + 90 * (id - 24)), 118, 34, 122, 2, kSheet,
                              testFlags_[id - 17] ? 1 : 0, -1, -1, nullptr, 0, 1.0, 0);
  for (int32_t id = kToggleFirst; id <= kToggleLast; ++id) {
    const bool left = id <= 40;
    const int32_t k = left ? id - 34 : id - 41;
    // The button state is the reverse of the stored value: a lit toggle means mute is 0.
    g_userInterface.AddButton(id, left ? 358.0f : 828.0f, static_cast<float>(68 + 90 * k), 118, 34, 2, 2, kSheet,
                              Data().mute[volumeIndex_[id - kToggleFirst]] ? 0 : 1, -1, -1, nullptr, 0, 1.0, 0);
  }
  for (int32_t s = 0; s < kSliderCount; ++s) {
    const bool left = s <= 6;
    const int32_t k = left ? s : s - 7;
    g_userInterface.AddSlider(s, left ? 57.0f : 527.0f, static_cast<float>(109 + 90 * k), 401, 32, 455, 852, 401,
                              kSheet, 19, 32, 713, 326);
  }
  SetSliders();
  const bool keep = Data().keepVoice != 0;
  // The two buttons take opposite states from one value, so exactly one of them is drawn lit.
  g_userInterface.AddButton(kKeepVoiceOff, 508, 375, 138, 40, 2, 326, kSheet, keep ? 0 : 1, 1, -1, nullptr, 0, 1.0,
                            0);
  g_userInterface.AddButton(kKeepVoiceOn, 658, 375, 138, 40, 142, 326, kSheet, keep ? 1 : 0, 1, -1, nullptr, 0, 1.0,
                            0);
  const float presetX[3] = {508, 658, 808};
  // Ids 53 to 58 fill two rows of three from left to right; Move relies on this layout for its row
  // and column sums.
  for (int32_t i = 0; i < 3; ++i)
    g_userInterface.AddButton(kPresetFirst + i, presetX[i], 555, 138, 40, static_cast<float>(282 + 140 * i), 326,
                              kSheet, -1, -1, -1, nullptr, 0, 1.0, 0);
  for (int32_t i = 0; i < 3; ++i)
    g_userInterface.AddButton(kPresetFirst + 3 + i, presetX[i], 615, 138, 40, 842, static_cast<float>(218 + 84 * i),
                              kSheet, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kDefaults, 732, 24, 258, 38, 2, 452, kSheet, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kBack, 34, 706, 258, 38, 262, 452, kSheet, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kConfig, 732, 706, 258, 38, 522, 452, kSheet, -1, -1, -1, nullptr, 0, 1.0, 0);
  AddHotspots(kHotspots, 455, 852, kSheet);
  g_userInterface.Update(-1);
}

void MOStageSound::SetSliders() {
  for (int32_t s = 0; s < kSliderCount; ++s) g_userInterface.SetValue(s, KnobFromVolume(Data().volume[volumeIndex_[s]]));
}

void MOStageSound::ShowHelp() {
  // The voice indicators and the strip are put up again only when they
  // would show something else, or have gone.
  int32_t audible = 0;
  bool shown = true;
  // With voices a and c on and b muted the mask is 1 + 4 = 5. Any toggle of a voice row changes
  // it, which makes the comparison below ask for a redraw.
  for (int32_t k = 0; k < 3; ++k) audible |= (Data().mute[kVoiceRowFirst + k] == 0 ? 1 : 0) << k;
  for (int32_t k = 0; k < 3; ++k)
    shown = shown && MOMenuLayers::StillShown(kIndicatorLayer + k, kIndicatorGroup, audible, indicatorsShown_);
  if (!shown) {
    // The indicators share one group and can only be freed together, so all three are drawn again
    // even if one changed.
    g_layerControl.FreeGroup(kIndicatorGroup);
    for (int32_t k = 0; k < 3; ++k) DrawVoiceIndicator(k);
    indicatorsShown_ = audible;
  }
  // Done on each idle update, so the knobs follow the data whichever path changed a volume.
  SetSliders();
  const int32_t r = HelpStrip(focus_);
  if (MOMenuLayers::StillShown(MOMenuLayers::kHelpLayer, MOMenuLayers::kHelpGroup, r, helpShown_)) return;
  g_layerControl.FreeGroup(MOMenuLayers::kHelpGroup);
  // Remembered before the early return, so that showing no strip is recorded as well.
  helpShown_ = r;
  if (r < 0) return;
  // The sheet holds 17 strips per column, 442 apart across and 26 apart down. Strip 20 is column
  // 1, row 3, hence x = 444 and y = 636.
  MOMenuLayers::ShowCell(MOMenuLayers::kHelpLayer, MOMenuLayers::kHelpGroup, 265, 31, 440, 24, kSheet,
                         static_cast<uint32_t>((r / 17) * 442 + 2), static_cast<uint32_t>((r % 17) * 26 + 558));
}

void MOStageSound::DrawVoiceIndicator(int32_t k) {
  const bool audible = Data().mute[kVoiceRowFirst + k] == 0;
  // The audible picture lies 34 below the muted one: voice row 1 is taken from x = 768 and y = 360
  // when audible, or y = 326 when muted.
  MOMenuLayers::ShowCell(kIndicatorLayer + k, kIndicatorGroup, 510, static_cast<float>(69 + 90 * k), 32, 32, kSheet,
                         static_cast<uint32_t>((k % 8) * 34 + 734),
                         static_cast<uint32_t>(326 + (k / 8) * 32 + (audible ? 34 : 0)));
}

void MOStageSound::ApplyVolume(int32_t testId) {
  if (testId < kTestFirst || testId > kTestTableLast) return;
  const GSoundHandle channel = TestChannel(testId);
  if (channel == 0) return;
  g_sysMain.SetTestChannelVolume(channel, VolumeOfTest(testId));
}

void MOStageSound::ToggleTest(int32_t testId) {
  // Only the rows with a test button have a sound; lit is a state above 0.
  if (testId < kTestFirst || testId > kTestLast) return;
  if (g_userInterface.GetState(testId) > 0) {
    // testId + 17 is the sound toggle of the same row. If it is off, nothing is played and the
    // flag is left as it was.
    if (g_userInterface.GetState(testId + 17) <= 0) return;
    PlayTest(testId);
    // The flag outlives the button, which BuildScreen removes and adds again with this state.
    testFlags_[testId - 17] = 1;
  } else {
    StopTest(testId);
    testFlags_[testId - 17] = 0;
  }
}

void MOStageSound::PlayTest(int32_t testId) {
  static const char* const kNames[] = {"bcp30", "bcp30", "lp007", "lp103", "w000009a", "w000060b", "w000007c"};
  if (testId == kTestFirst) {
    g_sysMain.PlaySampleBgm("01", false);
  } else if (testId == 19) {
    g_sysMain.PlayTestSe("se011");
  } else if (testId >= 20 && testId <= kTestLast) {
    g_sysMain.PlayTestSound(kNames[testId - 20], TestChannel(testId), VolumeOfTest(testId));
  }
}

void MOStageSound::StopTest(int32_t testId) {
  if (testId == kTestFirst)
    g_sysMain.StopBgm(false);
  else if (testId == 19)
    g_sysMain.StopSe();
  else if (testId >= 20 && testId <= kTestTableLast)
    g_sysMain.StopChannel(TestChannel(testId));
}

void MOStageSound::StopAllTests() {
  // Goes past the last button to id 33, so channels without a button are stopped too.
  for (int32_t id = kTestFirst; id <= kTestTableLast; ++id) StopTest(id);
}

void MOStageSound::StoreSlider(int32_t slider) {
  Data().volume[volumeIndex_[slider]] = static_cast<uint8_t>(VolumeFromKnob(g_userInterface.GetValue(slider)));
  // Slider 0 is the master, so the volume is sent again to all test channels. Another slider
  // touches only its own: slider 7 sets test id 24.
  if (slider == 0) {
    for (int32_t id = kTestFirst; id <= kTestTableLast; ++id) ApplyVolume(id);
  } else {
    ApplyVolume(slider + 17);
  }
}

void MOStageSound::ActivateFocused() {
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t id = focus_;
  if (IsSliderId(id)) {
    StoreSlider(id);
  } else if (id >= kTestFirst && id <= kTestTableLast) {
    ToggleTest(id);
  } else if (id >= kToggleFirst && id <= kToggleLast) {
    const bool lit = g_userInterface.GetState(id) > 0;
    Data().mute[volumeIndex_[id - kToggleFirst]] = lit ? 0 : 1;
    // The master toggle acts on all test ids; another one only on its own row, so toggle 41 acts
    // on test 24.
    const int32_t first = id == kToggleFirst ? kTestFirst : id - 17;
    const int32_t last = id == kToggleFirst ? kTestTableLast : id - 17;
    for (int32_t t = first; t <= last; ++t) {
      if (lit) {
        // Switching a row on plays its sound again if the test button is still lit. Switching it
        // off stops the sound but leaves the button and its flag alone, which is what lets it
        // resume later.
        ToggleTest(t);
      } else {
        StopTest(t);
      }
    }
  } else if (id == kKeepVoiceOff || id == kKeepVoiceOn) {
    Data().keepVoice = id == kKeepVoiceOn ? 1 : 0;
  } else if (id >= kPresetFirst && id <= kRecall) {
    // Ids 53 to 56 ask for presets 0 to 3, and the recall button, 57, for number 4, the stored
    // copy.
    g_sysConfig.ApplyVolumePreset(id - kPresetFirst);
    if (id == kRecall) {
      // The stored copy comes from the file unchecked: keep it in range.
      MOSystemData& d = Data();
      for (uint8_t& v : d.volume) v = std::min<uint8_t>(v, 100);
      d.textSpeed = std::min<uint32_t>(d.textSpeed, 200);
      d.autoWait = std::min<uint32_t>(d.autoWait, 50);
    }
    // The sounds stop and the flags are cleared before the rebuild, so the test buttons come back
    // unlit and the knobs show the new volumes.
    StopAllTests();
    std::fill(std::begin(testFlags_), std::end(testFlags_), 0);
    BuildScreen();
  } else if (id == kStore) {
    StorePreset();
  } else if (id == kDefaults) {
    // When AskConfirm returns false the reset runs at once; otherwise it waits for the Yes branch
    // below, reached through OnKeyConfirm.
    if (!AskConfirm(kBoxDefaults, kStateDefaultsBox)) ResetDefaults();
  } else if (id == kBack) {
    Back();
  } else if (id == kConfig) {
    OpenConfig();
  } else if (id == MOInputControl::kHitYes) {
    g_systemMessageBox.Close();
    ResetDefaults();
  } else if (id == MOInputControl::kHitNo) {
    g_systemMessageBox.Close();
    state_ = kStateIdle;
    Refresh();
  }
}

void MOStageSound::ResetDefaults() {
  MOSystemData& d = Data();
  g_sysConfig.ApplyVolumePreset(0);
  for (int32_t c = 0; c < kVolumeChannelCount; ++c)
    if (c != 8) d.mute[c] = 0;
  d.keepVoice = 0;
  // Must follow the changes above: the stored preset is overwritten as well, so a later recall
  // brings back the defaults and not the user's earlier copy.
  StorePreset();
  StopAllTests();
  std::fill(std::begin(testFlags_), std::end(testFlags_), 0);
  state_ = kStateIdle;
  Refresh();
}

void MOStageSound::Back() {
  StopAllTests();
  g_sysConfig.Save();
  g_layerControl.FreeGroup(kIndicatorGroup);
  g_layerControl.FreeGroup(MOMenuLayers::kHelpGroup);
  Leave(previousStage_, kFromSound);
  // Pairs with PauseMovie in SetUp.
  g_sysMain.ResumeMovie();
}

void MOStageSound::OpenConfig() {
  StopAllTests();
  Leave(kStageConfig, OpenedFromTitle() ? kFromSoundToConfigOfTitle : kFromSoundToConfigOfPlay);
}

// Returns the id the selection moves to. Keys other than up and down count as sideways, and OnKey
// uses those on a slider to change its volume, so they don't reach here with a slider selected.
int32_t MOStageSound::Move(int32_t s, int32_t key) const {
  const bool up = key == kInputUp, down = key == kInputDown;
  const bool side = !up && !down;
  const int32_t litKeep = Data().keepVoice == 0 ? kKeepVoiceOff : kKeepVoiceOn;
  if (s >= 0 && s <= 6) return up ? 34 + s : s == 6 ? kBack : 35 + s;
  if (s == 7) return up ? 41 : litKeep;
  if (s == 8 || s == 9) return up ? kConfig : 34;
  if (s == 34) return up ? kConfig : down ? 0 : 34;
  if ((s >= 18 && s <= 23) || (s >= 35 && s <= 40)) {
    // Up leads to the slider of the row above and down to the row's own: from test 20, row 3, up
    // gives slider 2 and down slider 3. Sideways switches between test and toggle.
    const int32_t row = s <= 23 ? s - 17 : s - 34;
    if (side) return s <= 23 ? s + 17 : s - 17;
    return up ? row - 1 : row;
  }
  if ((s >= 24 && s <= 26) || (s >= 41 && s <= 43)) {
    const int32_t k = s <= 26 ? s - 24 : s - 41;
    if (side) return s <= 26 ? s + 17 : s - 17;
    // The top row of the right column needs its own case, since the sum below would lead up to
    // slider 6 in the left column.
    if (k == 0) return up ? kDefaults : 7;
    return up ? 6 + k : 7 + k;
  }
  if (s == kKeepVoiceOff || s == kKeepVoiceOn) return up ? 7 : down ? kPresetFirst : (s == 51 ? 52 : 51);
  if (s >= 53 && s <= 58) {
    const int32_t row = s <= 55 ? 53 : 56;
    const int32_t col = s - row;
    if (up) return row == 53 ? litKeep : s - 3;
    if (down) return row == 53 ? s + 3 : kConfig;
    const bool right = key == kInputRightArrow;
    // The column wraps within its row, so right from 55 goes to 53.
    return row + MOMenuLayers::Wrap(col + (right ? 1 : -1), 3);
  }
  if (s == kDefaults) return up ? kBack : down ? 41 : 34;
  if (s == kBack) return up ? 6 : down ? kDefaults : kConfig;
  if (s == kConfig) return up ? kStore : down ? 34 : kBack;
  // Also the way in when nothing is selected: up starts at the config button, other arrows at the
  // master toggle.
  return up ? kConfig : 34;
}

void MOStageSound::OnKey() {
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case kInputLeft: case kInputEnter: ActivateFocused(); return;
    case kInputRight: case kInputEsc: Back(); return;
    case 'C': OpenConfig(); return;
    case 'E': case 'F': case 'W': DisplayModeKey(key); return;
    case kInputLeftArrow: case kInputRightArrow:
      previousSelection_ = selection_;
      if (IsSliderId(selection_)) {
        // The volume is stepped itself, not the knob, so a key press is exactly 1 and isn't
        // subject to the rounding of VolumeFromKnob. It stops at 0 and 100, and the selection
        // stays on the slider.
        uint8_t& v = Data().volume[volumeIndex_[selection_]];
        if (key == kInputLeftArrow && v > 0) --v;
        if (key == kInputRightArrow && v < 100) ++v;
        SetSliders();
        return;
      }
      selection_ = Move(selection_, key);
      break;
    case kInputUp: case kInputDown:
      previousSelection_ = selection_;
      selection_ = Move(selection_, key);
      break;
    default: FocusUnderCursor(); return;
  }
  FocusSelection();
}
