/*
 * Shows the settings page and writes each choice straight into the MOSystemData held by
 * g_sysConfig; Back saves it before leaving. SetUp builds the controls and the font list, after
 * which each idle Update brings the knobs and the help strip in line with the data and the focus.
 * OnKey moves selection_ or hands a click to ActivateFocused, which acts on focus_ by button id.
 * The shortcut sheet and the defaults question hold the page in states of their own. Many ids are
 * plain numbers repeated across tables and switches, so a changed id has to be followed through
 * all of them.
 */
#include "screens/MOStageConfig.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGlyphInfo.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOTextCode.h"
#include "graphics/MOTextureControl.h"
#include "platform/SjisText.h"
#include "scenario/MOSysMessage.h"
#include "screens/MOMenuLayers.h"

namespace {

constexpr const char* kPicture = "spConfig";
constexpr const char* kSheetTexture = "spConfigButton";
constexpr const char* kShortcutTexture = "spshortcutkey";
// The knob's travel, equal to the 401 width given to AddSlider; the two have to change together.
constexpr int32_t kSliderRange = 401;
constexpr int32_t kSheetGroup = 113;
constexpr int32_t kBoxDefaults = 3;

MOSystemData& Data() { return *g_sysConfig.GetData(); }

struct Toggle {
  int32_t id;
  float x, y;
  float cellX, cellY;
  int32_t group;
};

// The last field is the same for buttons that are alternatives to each other. The pairs 7, 8 and
// 9, 10 are cut from the same two cells but differ in group, so each keeps its own choice.
constexpr Toggle kToggles[] = {
    {0, 38, 105, 2, 2, 0},       {1, 188, 105, 142, 2, 0},   {2, 338, 105, 282, 2, 0},
    {3, 38, 195, 422, 2, 1},     {4, 188, 195, 562, 2, 1},   {5, 38, 285, 702, 2, 2},
    {6, 188, 285, 842, 2, 2},    {7, 38, 375, 2, 128, 3},    {8, 188, 375, 142, 128, 3},
    {9, 38, 465, 2, 128, 7},     {10, 188, 465, 142, 128, 7}, {14, 508, 465, 282, 128, 6},
    {15, 658, 465, 422, 128, 6}, {16, 508, 555, 562, 128, 4}, {17, 658, 555, 702, 128, 4},
};

// These ids serve the help strip alone: HelpStrip maps them, while ActivateFocused has no case for
// them.
constexpr MOStageConfig::Hotspot kHotspots[] = {
    {65, 38, 74, 104}, {66, 38, 164, 104}, {67, 38, 253, 136}, {68, 38, 343, 256},
    {69, 38, 524, 216}, {70, 38, 614, 288}, {71, 508, 74, 136}, {72, 508, 164, 120},
    {73, 508, 434, 256}, {74, 508, 523, 152}, {75, 508, 614, 272}, {76, 38, 435, 134}};

// Which button of each pair shows selected.
int32_t SetDisplayButton() { return Data().displayMode <= 2 ? Data().displayMode : 0; }
// Speed 0 picks button 3 and any other speed button 4, which itself stores 2.
int32_t SetEffectButton() { return Data().effectSpeed == 0 ? 3 : 4; }
int32_t SetSkipButton() { return Data().skipUnread != 0 ? 5 : 6; }
int32_t SetKeepSkipButton() { return Data().skipAfterChoice == 1 ? 7 : 8; }
int32_t SetMovieButton() { return Data().movies == 1 ? 9 : 10; }
int32_t SetBacklogButton() { return Data().backlogStyle == 0 ? 14 : 15; }
int32_t SetConfirmButton() { return Data().confirmations == 1 ? 16 : 17; }

// Works from the stored settings and not from the last click, so a rebuilt page shows what the
// data holds.
bool IsSelected(int32_t id) {
  switch (id) {
    case 0: case 1: case 2: return SetDisplayButton() == id;
    case 3: case 4: return SetEffectButton() == id;
    case 5: case 6: return SetSkipButton() == id;
    case 7: case 8: return SetKeepSkipButton() == id;
    case 9: case 10: return SetMovieButton() == id;
    case 14: case 15: return SetBacklogButton() == id;
    case 16: case 17: return SetConfirmButton() == id;
    default: return false;
  }
}

bool IsSliderId(int32_t id) {
  return id == MOStageConfig::kSliderSpeed || id == MOStageConfig::kSliderWait || id == MOStageConfig::kSliderOpacity;
}

// A missing name table or a negative count reads as no fonts. FontName checks nothing, so its
// index has to lie below this count.
int32_t FontCount() { return MOSysMessage::GetFontNames() ? std::max(0, MOSysMessage::GetFontCount()) : 0; }
const char* FontName(int32_t i) { return MOSysMessage::GetFontNames()[i].GetBuffer(); }

void CopyFace(char* to, size_t size, const char* from) {
  // Clearing first and copying at most size - 1 bytes keeps the name terminated. It also wipes the
  // target before the source is read, so the two must not be the same buffer.
  std::memset(to, 0, size);
  std::strncpy(to, from, size - 1);
}

}  // namespace

MOStageConfig::MOStageConfig()
    : MOStageSettingsPage(kStateIdle), glyphInfos_(new MOGlyphInfo[MOGlyphInfo::kMaxGlyphs]) {
  std::strcpy(pictureName_, kPicture);
}

MOStageConfig::~MOStageConfig() = default;

// The scale runs backwards: knob 0 gives 200 and knob 401 gives 0. The fraction is dropped, so
// knob 200 gives 100.
uint32_t MOStageConfig::SpeedFromKnob(int32_t pos) {
  return static_cast<uint32_t>((1.0f - static_cast<float>(pos) / kSliderRange) * 200.0f);
}
// The inverse of SpeedFromKnob: speed 100 comes to 200.5 and is cut to knob 200, which reads back
// as 100.
int32_t MOStageConfig::KnobFromSpeed(uint32_t speed) {
  return static_cast<int32_t>((1.0f - static_cast<float>(speed) / 200.0f) * kSliderRange);
}
// Backwards like the speed, but over 0 to 50: knob 320 gives a wait of 10, and a wait of 10 gives
// knob 320.
uint32_t MOStageConfig::WaitFromKnob(int32_t pos) {
  return static_cast<uint32_t>((1.0f - static_cast<float>(pos) / kSliderRange) * 50.0f);
}
int32_t MOStageConfig::KnobFromWait(uint32_t wait) {
  return static_cast<int32_t>((1.0f - static_cast<float>(wait) / 50.0f) * kSliderRange);
}
// Runs forwards, unlike speed and wait: knob 0 gives 0, knob 200 gives 127 and knob 401 gives 255.
uint8_t MOStageConfig::OpacityFromKnob(int32_t pos) {
  return static_cast<uint8_t>(static_cast<float>(pos) / kSliderRange * 255.0f);
}
int32_t MOStageConfig::KnobFromOpacity(uint8_t alpha) {
  return static_cast<int32_t>(static_cast<float>(alpha) / 255.0f * kSliderRange);
}

bool MOStageConfig::IsSlider(int32_t id) const { return IsSliderId(id); }

// Picks the help strip for the focused id, or -1 for none. Several ids may share a strip, as
// slider 18 and hotspot 69 both give 14. The font rows are tested first, as a range, and all give
// 18.
int32_t MOStageConfig::HelpStrip(int32_t focus) {
  if (focus >= kFontRowFirst && focus < kFontRowFirst + kFontRows) return 18;
  switch (focus) {
    case 65: return 0;
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 66: return 4;
    case 3: return 5;
    case 4: return 6;
    case 67: return 7;
    case 5: return 8;
    case 6: return 9;
    case 68: return 10;
    case 7: return 11;
    case 8: return 12;
    case 46: return 13;
    case 18: case 69: return 14;
    case 23: case 70: return 15;
    case 71: case 72: return 16;
    case 50: return 17;
    case 73: return 19;
    case 14: return 20;
    case 15: return 21;
    case 74: return 22;
    case 16: return 23;
    case 17: return 24;
    case 33: case 75: return 25;
    case 43: return 26;
    case 45: return 27;
    case 47: return 28;
    case 76: return 29;
    case 9: return 30;
    case 10: return 31;
    default: return -1;
  }
}

bool MOStageConfig::Update() {
  // Goes on into the setup below within the same call, with no font chosen yet.
  if (state_ == kStateFindFont) {
    std::memset(chosenFace_, 0, sizeof chosenFace_);
    state_ = kStateSetUp;
  }
  if (state_ == kStateSetUp) {
    SetUp();
  } else if (state_ == kStateIdle) {
    // Help and knobs are refreshed on an idle page only; with the sheet or the defaults question
    // up, neither branch runs.
    ShowHelp();
  }
  return false;
}

void MOStageConfig::SetUp() {
  std::strcpy(pictureName_, kPicture);
  BuildScreen();
  // Cleared after the build and before OnMouseMove, so that the new page starts with nothing
  // selected.
  focus_ = selection_ = previousSelection_ = -1;
  g_inputControl.ResetCursor();
  OnMouseMove();
  state_ = kStateIdle;
  MOMenuLayers::ShowPicture(pictureName_);
  g_sysMain.PauseMovie();

  firstFont_ = 0;
  const int32_t n = FontCount();
  for (int32_t i = 0; i < n; ++i) {
    // The match ignores case, so the saved name takes on the spelling of the list. With no match
    // the list opens at its first font and the saved name is left alone.
    if (plat::StrCmpI(FontName(i), Data().fontFace) == 0) {
      CopyFace(Data().fontFace, sizeof Data().fontFace, FontName(i));
      firstFont_ = i;
      break;
    }
  }
  DrawFontList();
  DrawFontSample(firstFont_);
}

// The same search as in SetUp, but the saved name is not rewritten, and firstFont_ keeps its value
// when nothing matches.
void MOStageConfig::FindFontIndex() {
  const int32_t n = FontCount();
  for (int32_t i = 0; i < n; ++i) {
    if (plat::StrCmpI(FontName(i), Data().fontFace) == 0) {
      firstFont_ = i;
      return;
    }
  }
}

void MOStageConfig::BuildScreen() {
  // The old hit areas and buttons go first, so that building again does not add a second set on
  // top of them.
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  for (const Toggle& t : kToggles)
    g_userInterface.AddButton(t.id, t.x, t.y, 138, 40, t.cellX, t.cellY, kSheetTexture, IsSelected(t.id) ? 1 : 0,
                              t.group, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(50, 512, 109, 430, 32, 381, 456, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  // Rows are 30 apart, so the third lies at 201 + 60 = 261. DrawFontList places the names with the
  // same step, and the two have to agree.
  for (int32_t k = 0; k < kFontRows; ++k)
    g_userInterface.AddButton(kFontRowFirst + k, 513, static_cast<float>(201 + 30 * k), 368, 28, 395, 334,
                              kSheetTexture, -1, -1, -1, nullptr, 1, 1.0, 0);
  g_userInterface.AddButton(kFontUp, 892, 195, 54, 54, 262, 334, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kFontDown, 892, 365, 54, 54, 318, 334, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kDefaults, 732, 24, 258, 38, 2, 254, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kBack, 34, 706, 258, 38, 262, 254, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kSheet, 383, 706, 258, 38, 2, 334, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(kSound, 732, 706, 258, 38, 524, 254, kSheetTexture, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddSlider(kSliderSpeed, 57, 559, 401, 32, 452, 452, 866, kSheetTexture, 19, 32, 374, 334);
  g_userInterface.AddSlider(kSliderWait, 57, 649, 401, 32, 452, 452, 866, kSheetTexture, 19, 32, 374, 334);
  g_userInterface.AddSlider(kSliderOpacity, 527, 649, 401, 32, 452, 452, 866, kSheetTexture, 19, 32, 374, 334);
  PlaceKnobs();
  AddHotspots(kHotspots, 452, 866, kSheetTexture);
  g_userInterface.Update(-1);
  // A page rebuilt while the sheet is up has to be locked again. The close button is added after
  // LockAll so that it is not locked with the rest.
  if (state_ == kStateSheet) {
    g_userInterface.LockAll();
    g_userInterface.AddButton(kSheetClose, 34, 706, 258, 38, 2, 770, kShortcutTexture, -1, -1, -1, nullptr, 1, 1.0,
                              0);
  }
}

// The stored values decide where the knobs stand. Since idle updates call this too, a new knob
// position has to go through StoreSlider to last.
void MOStageConfig::PlaceKnobs() {
  g_userInterface.SetValue(kSliderSpeed, KnobFromSpeed(Data().textSpeed));
  g_userInterface.SetValue(kSliderWait, KnobFromWait(Data().autoWait));
  g_userInterface.SetValue(kSliderOpacity, KnobFromOpacity(Data().windowOpacity));
}

void MOStageConfig::ShowHelp() {
  PlaceKnobs();
  // The strip is put up again only when another is due, or it has gone.
  const int32_t r = HelpStrip(focus_);
  if (MOMenuLayers::StillShown(MOMenuLayers::kHelpLayer, MOMenuLayers::kHelpGroup, r, helpShown_)) return;
  g_layerControl.FreeGroup(MOMenuLayers::kHelpGroup);
  helpShown_ = r;
  // With -1 the old strip has just been freed, and nothing takes its place.
  if (r < 0) return;
  // Strips are stacked 19 to a column: strip 20 is column 1, row 1, cut at x 444 and y 554.
  MOMenuLayers::ShowCell(MOMenuLayers::kHelpLayer, MOMenuLayers::kHelpGroup, 265, 31, 440, 24, kSheetTexture,
                         static_cast<uint32_t>((r / 19) * 442 + 2), static_cast<uint32_t>((r % 19) * 26 + 528));
}

void MOStageConfig::DrawName(int32_t slot, const char* name, float x, float y, int32_t size, int32_t wrap,
                             uint8_t stop) {
  // All calls share these static buffers: ParseText fills them and DrawText reads them, and the
  // next name overwrites both.
  static uint16_t codes[kMaxTextCodes];
  static char glyphs[MOFontControl::kMaxGlyphBytes];
  MOTextStyle style;
  g_fontControl.MakeTextStyle(&style, 0xFFFFFFFF, 0xFF000000, 0, x, y, 500, 100, 0, 0, static_cast<float>(size),
                              static_cast<float>(size), 0);
  g_fontControl.ParseText(name, codes, glyphs, 0);
  g_fontControl.DrawText(&style, codes, slot, glyphs, glyphInfos_.get(), wrap, 3500, size / 2, size, name, 0, 0, 0,
                         0, 0, stop);
}

void MOStageConfig::DrawFontList() {
  // The rows are released before the font count is looked at, so old names go even when there is
  // nothing to draw.
  for (int32_t k = 0; k < kFontRows; ++k) g_fontControl.ReleaseTextSlot(kFontSlotFirst + k);
  // With no installed names there are no rows (and nothing to wrap into).
  const int32_t n = FontCount();
  // Callers simply add to or subtract from firstFont_, and it comes back into range here: -1 with
  // 10 fonts becomes 9.
  firstFont_ = MOMenuLayers::Wrap(firstFont_, n);
  if (n < 1) return;
  // The remainder starts over at the first name, so with 3 fonts the rows repeat them. The text's
  // y of 229 is the lower edge of the first row's button, 201 + 28.
  for (int32_t k = 0; k < kFontRows; ++k)
    DrawName(kFontSlotFirst + k, FontName((firstFont_ + k) % n), 513, static_cast<float>(229 + 30 * k), 28, 360, 1);
}

void MOStageConfig::DrawFontSample(int32_t index) {
  g_fontControl.ReleaseTextSlot(kSampleSlot);
  // An index out of range leaves the sample blank, as the old one is already released.
  if (index < 0 || index >= FontCount()) return;
  DrawName(kSampleSlot, FontName(index), 522, 139, 30, 620, 0);
}

void MOStageConfig::StoreSlider(int32_t id) {
  const int32_t pos = g_userInterface.GetValue(id);
  if (id == kSliderSpeed) Data().textSpeed = SpeedFromKnob(pos);
  if (id == kSliderWait) Data().autoWait = WaitFromKnob(pos);
  if (id == kSliderOpacity) Data().windowOpacity = OpacityFromKnob(pos);
}

void MOStageConfig::ActivateFocused() {
  // A click that OnClick turns down changes nothing.
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t n = FontCount();
  switch (focus_) {
    case 0: g_sysMain.SetWindowed(true); break;
    case 1: g_sysMain.SetFullScreen(true); break;
    case 2: g_sysMain.SetWideFullScreen(true); break;
    case 3: Data().effectSpeed = 0; break;
    case 4: Data().effectSpeed = 2; break;
    case 5: Data().skipUnread = 1; break;
    case 6: Data().skipUnread = 0; break;
    case 7: Data().skipAfterChoice = 1; break;
    case 8: Data().skipAfterChoice = 0; break;
    case 9: Data().movies = 1; break;
    case 10: Data().movies = 0; break;
    case 14: Data().backlogStyle = 0; break;
    case 15: Data().backlogStyle = 1; break;
    case 16: Data().confirmations = 1; break;
    case 17: Data().confirmations = 0; break;
    case kSliderSpeed: case kSliderWait: case kSliderOpacity: StoreSlider(focus_); break;
    case kDefaults:
      // When AskConfirm returns false the defaults are set at once. Otherwise the answer comes
      // back later as kSheetClose or kHitNo.
      if (!AskConfirm(kBoxDefaults, kStateDefaultsBox)) DoConfirmed();
      break;
    case kBack: Back(); break;
    case kSheet: ShowShortcutSheet(); break;
    case kSound: OpenSound(); break;
    case kFontUp: case kFontDown:
      if (n < 1) break;
      // The start may leave the range here, to -1 or to n, because DrawFontList wraps it before
      // use.
      firstFont_ += focus_ == kFontUp ? -1 : 1;
      DrawFontList();
      g_userInterface.Update(focus_);
      break;
    case kSheetClose:
      // This id does double duty: in kStateSheet it closes the sheet, otherwise it accepts the
      // defaults question. state_ turns idle before Refresh because BuildScreen locks the page
      // whenever it finds kStateSheet.
      if (state_ == kStateSheet) {
        state_ = kStateIdle;
        Refresh();
      } else {
        g_systemMessageBox.Close();
        DoConfirmed();
      }
      focus_ = selection_ = previousSelection_ = -1;
      break;
    case MOInputControl::kHitNo:
      g_systemMessageBox.Close();
      state_ = kStateIdle;
      Refresh();
      focus_ = selection_ = previousSelection_ = -1;
      break;
    default:
      if (focus_ >= kFontRowFirst && focus_ < kFontRowFirst + kFontRows && n >= 1) {
        // Wraps as DrawFontList does, so the font taken is the one drawn in that row: with 10
        // fonts and firstFont_ at 9, the third row is font 1.
        const int32_t index = MOMenuLayers::Wrap(firstFont_ + focus_ - kFontRowFirst, n);
        CopyFace(chosenFace_, sizeof chosenFace_, FontName(index));
        CopyFace(Data().fontFace, sizeof Data().fontFace, chosenFace_);
        DrawFontSample(index);
        g_userInterface.Update(focus_);
      }
      break;
  }
}

void MOStageConfig::DoConfirmed() {
  g_sysMain.SetWindowed(true);
  // The defaults keep the choice marks: they are progress, not settings.
  int32_t marks[MOSysConfig::kChoiceMarkCount];
  // The copy runs over the whole of choiceMarks, so kChoiceMarkCount has to match its length.
  std::copy(std::begin(Data().choiceMarks), std::end(Data().choiceMarks), marks);
  g_sysConfig.SetDefaults();
  std::copy(std::begin(marks), std::end(marks), Data().choiceMarks);
  g_sysConfig.ValidateFontName();
  // Searched after ValidateFontName, in case that changes the name, so that the list and the
  // sample follow the font that is kept.
  FindFontIndex();
  DrawFontList();
  DrawFontSample(firstFont_);
  state_ = kStateIdle;
  Refresh();
}

void MOStageConfig::ShowShortcutSheet() {
  g_userInterface.LockAll();
  MOLayer l;
  l.id = kSheetLayer;
  l.group = kSheetGroup;
  l.inUse = 1;
  l.visible = 1;
  // The layer starts at alpha 0 and is set before FadeInLayer, which brings it up by its id.
  l.alpha = 0;
  l.width = l.sourceWidth = MOSysMain::kCanvasWidth;
  l.height = l.sourceHeight = MOSysMain::kCanvasHeight;
  l.color[0] = l.color[1] = l.color[2] = 255.0f;
  l.color[3] = 0;
  l.texture = g_textureControl.Load(g_graSystem.GetDevice(), kShortcutTexture, 0, 1);
  g_layerControl.SetLayer(&l);
  g_layerControl.FadeInLayer(kSheetLayer, 1);
  state_ = kStateSheet;
  g_userInterface.AddButton(kSheetClose, 34, 706, 258, 38, 2, 770, kShortcutTexture, -1, -1, -1, nullptr, 1, 1.0, 0);
}

void MOStageConfig::Back() {
  // The settings are saved before the stage changes, and the movie that SetUp paused is resumed
  // last.
  g_sysConfig.Save();
  Leave(previousStage_, kFromConfig);
  g_sysMain.ResumeMovie();
}

void MOStageConfig::OpenSound() {
  Leave(kStageSound, OpenedFromTitle() ? kFromConfigToSoundOfTitle : kFromConfigToSoundOfPlay);
}

// Changes the stored value by one and lets PlaceKnobs move the knob. Right lowers speed and wait,
// whose scales run backwards, and raises the opacity: at speed 100 it gives 99, and the knob goes
// from 200 to 202. The limits are tested before each step, which keeps the values within 0 to 200,
// 0 to 50 and 0 to 255. Any selection other than the first two sliders is taken as the opacity, so
// call it for sliders only.
void MOStageConfig::StepSlider(int32_t code) {
  const bool right = code == kInputRightArrow;
  MOSystemData& d = Data();
  if (selection_ == kSliderSpeed) {
    if (right && d.textSpeed > 0) --d.textSpeed;
    if (!right && d.textSpeed < 200) ++d.textSpeed;
  } else if (selection_ == kSliderWait) {
    if (right && d.autoWait > 0) --d.autoWait;
    if (!right && d.autoWait < 50) ++d.autoWait;
  } else {
    if (right && d.windowOpacity < 255) ++d.windowOpacity;
    if (!right && d.windowOpacity > 0) --d.windowOpacity;
  }
  PlaceKnobs();
}

// Moves up a ring that joins the top row to kSound at the bottom. Entering a pair lands on the
// button that is selected in the data, not on the nearest one: from 5 it goes to 4 if effectSpeed
// is 2. An id without a case stays where it is.
int32_t MOStageConfig::NextUp(int32_t s) const {
  switch (s) {
    case -1: return kSound;
    case 0: case 1: case 2: return kSound;
    case 3: case 4: return SetDisplayButton();
    case 5: case 6: return SetEffectButton();
    case 7: case 8: return SetSkipButton();
    case 9: case 10: return SetKeepSkipButton();
    case kSliderSpeed: return SetMovieButton();
    case kSliderWait: return kSliderSpeed;
    case kBack: return kSliderWait;
    case kDefaults: return kBack;
    case kFontRowFirst: return kDefaults;
    case 52: case 53: case 54: case 55: case 56: return s - 1;
    case 57: return 56;
    case kFontUp: return 57;
    case kFontDown: return kFontUp;
    case 14: case 15: return kFontDown;
    case 16: case 17: return SetBacklogButton();
    case kSliderOpacity: return SetConfirmButton();
    case kSound: return kSliderOpacity;
    default: return s;
  }
}

// Follows the ring of NextUp the other way: from the display buttons to kBack, on through
// kDefaults and the font rows, then down to kSound and round to the display buttons. A step added
// to one method needs its counterpart in the other.
int32_t MOStageConfig::NextDown(int32_t s) const {
  switch (s) {
    case -1: return SetDisplayButton();
    case 0: case 1: case 2: return SetEffectButton();
    case 3: case 4: return SetSkipButton();
    case 5: case 6: return SetKeepSkipButton();
    case 7: case 8: return SetMovieButton();
    case 9: case 10: return kSliderSpeed;
    case kSliderSpeed: return kSliderWait;
    case kSliderWait: return kBack;
    case kBack: return kDefaults;
    case kDefaults: return kFontRowFirst;
    case 51: case 52: case 53: case 54: case 55: case 56: return s + 1;
    case 57: return kFontUp;
    case kFontUp: return kFontDown;
    case kFontDown: return SetBacklogButton();
    case 14: case 15: return SetConfirmButton();
    case 16: case 17: return kSliderOpacity;
    case kSliderOpacity: return kSound;
    case kSound: return SetDisplayButton();
    default: return s;
  }
}

void MOStageConfig::OnKey() {
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case kInputLeft: case kInputEnter: ActivateFocused(); return;
    case kInputRight: case kInputEsc: Back(); return;
    case 'V': OpenSound(); return;
    case 'E': case 'F': case 'W': DisplayModeKey(key); return;
    case kInputPageUp: case kInputPageDown: case kInputWheelUp: case kInputWheelDown:
      // A page key moves the list by three fonts and a wheel step by one; the selection stays
      // where it is.
      firstFont_ += key == kInputPageUp ? -3 : key == kInputPageDown ? 3 : key == kInputWheelUp ? -1 : 1;
      DrawFontList();
      g_inputControl.ClearKey();
      return;
    case kInputLeftArrow: case kInputRightArrow: {
      const bool right = key == kInputRightArrow;
      previousSelection_ = selection_;
      if (selection_ < 0) {
        // With nothing selected, the first arrow press selects button 0 and does not move on from
        // it.
        selection_ = focus_ = 0;
        g_userInterface.Update(0);
      } else if (selection_ <= 2) {
        // The display buttons 0 to 2 form a ring, so right from 2 gives 0.
        selection_ = MOMenuLayers::Wrap(selection_ + (right ? 1 : -1), 3);
      } else if ((selection_ >= 3 && selection_ <= 10) || (selection_ >= 14 && selection_ <= 17)) {
        // The pairs start at 3, 5, 7, 9, 14 and 16.
        const int32_t first = selection_ >= 14 ? 14 + ((selection_ - 14) / 2) * 2 : 3 + ((selection_ - 3) / 2) * 2;
        // Left and right do the same in a pair, as there is only one other button. For 8, first is
        // 3 + (5 / 2) * 2 = 7, so 7 is selected.
        selection_ = selection_ == first ? first + 1 : first;
      } else if (selection_ >= kBack && selection_ <= kSound) {
        // Relies on the ids from kBack to kSound being three numbers in a row.
        selection_ = kBack + MOMenuLayers::Wrap(selection_ - kBack + (right ? 1 : -1), 3);
      } else if (IsSliderId(selection_)) {
        // On a slider the arrow changes the value and the selection stays.
        StepSlider(key);
      }
      break;
    }
    case kInputUp: case kInputDown:
      previousSelection_ = selection_;
      selection_ = key == kInputUp ? NextUp(selection_) : NextDown(selection_);
      break;
    default: FocusUnderCursor(); return;
  }
  // Reached by the four arrow keys alone, as the other cases return above.
  FocusSelection();
}
