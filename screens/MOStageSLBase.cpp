/*
 * Draws and drives a list of save slots, ten to a page, for the screens derived from it. Enter
 * picks the page, builds the widgets and draws; input then goes through ListInput, which turns
 * pages, moves the focus or calls the derived Decide, and DecideCommon handles the shared ids.
 * Deleting and going to the title pass through AskConfirm, and DoConfirmed then acts on state_.
 * HoverInfo redraws only when lastHovered_ or plainFocus_ shows that the focus has changed, so
 * code that draws on the page must reset plainFocus_.
 */
#include "screens/MOStageSLBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayer.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextureControl.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "screens/MOMenuScreen.h"

int32_t MOStageSLBase::page_ = 0;

namespace {

// Layers are freed by group. DrawPage frees kGroupPage and HideThumbnail frees kGroupThumb, so a
// page redraw alone leaves the thumbnail standing.
constexpr int32_t kGroupPage = 118;
constexpr int32_t kGroupThumb = 119;
constexpr int32_t kLayerThumb = 2302;
constexpr int32_t kLayerMark = 2303;
constexpr int32_t kLayerBanner = 2304;
constexpr int32_t kLayerLabel = 2305;
// First of a run of layers, one per digit, counted by digits_. A full page takes 14 digits for
// each of ten dates and 30 for the row numbers, and ShowLabel adds 3: 173 layers, 2620 to 2792.
// Other layers must stay out of that range.
constexpr int32_t kLayerDigits = 2620;
constexpr int32_t kBoxDelete = 7;
constexpr int32_t kBoxDeleteAll = 8;
constexpr int32_t kBoxTitle = 0;
// "セーブデータを書き込めませんでした。"
constexpr const char kNotWrittenText[] =
    "\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81\x42";

MOTextureHandle LoadPicture(const char* name, uint8_t warn) {
  return g_textureControl.Load(g_graSystem.GetDevice(), name, 0, warn);
}

MOSystemData& System() { return *g_sysMain.GetSystemData(); }
const MOSaveSlot& Slot(int32_t n) { return g_sysSave.GetSlots()[n]; }
// A slot of -1, meaning none, is on no page.
bool OnPage(int32_t slot, int32_t page) { return slot >= page * 10 && slot < page * 10 + 10; }

}  // namespace

MOStageSLBase::MOStageSLBase() { page_ = 0; }

MOStageSLBase::~MOStageSLBase() = default;

void MOStageSLBase::Enter(const char* background, const char* atlas, int32_t pages) {
  std::snprintf(background_, sizeof background_, "%s", background);
  std::snprintf(atlas_, sizeof atlas_, "%s", atlas);
  // The field is read from the system file: any value gives a real page.
  const int32_t last = System().lastSaveSlot;
  // Slot 37 opens page 3, a negative value page 0, and 105 would give 10 and is cut to 9.
  page_ = last < 0 ? 0 : last / 10;
  if (page_ > 9) page_ = 9;
  (void)pages;
  // Reset before BuildScreen, which passes focus_ to the widgets, and before DrawPage, which
  // lights the row in focus.
  focus_ = selection_ = lastHovered_ = -1;
  BuildScreen();
  state_ = kIdle;
  momenu::ShowFullScreen(momenu::kLayerPicture, background_);
  momenu::Curtain();
  DrawPage();
  g_sysMain.PauseMovie();
}

void MOStageSLBase::AddPageTabs(int32_t pages) {
  // A tab's id is its page number, so DecideCommon can take the id as the page and WheelPage can
  // click the tab by page_.
  for (int32_t i = 0; i < 10; ++i)
    g_userInterface.AddButton(i, 169.0f + 55.0f * i, 24, 47, 47, 2.0f + 49.0f * i, 2, atlas_, page_ == i ? 1 : 0,
                              0, -1, nullptr, 0, 1.0, 0);
  (void)pages;
}

void MOStageSLBase::ClearScreen() {
  plainFocus_ = kNoPlainPage;
  g_inputControl.DisableAllHitRects();
  g_inputControl.ResetCursor();
  g_userInterface.RemoveAll();
}

// Ids tie the widgets to DecideCommon, HoverInfo and ArrowKey: 0 to 9 are the tabs, 14 to 23
// delete a row's slot, 24 to 33 are the rows and 34 deletes all slots. Changing one means changing
// it in those methods too.
void MOStageSLBase::BuildScreen() {
  AddPageTabs(10);
  for (int32_t i = 0; i < 10; ++i)
    g_userInterface.AddButton(14 + i, 29, 146.0f + 58.0f * i, 56, 9, 33, 469, atlas_, -1, -1, -1, nullptr, 0, 1.0,
                              0);
  g_userInterface.Update(-1);
  g_userInterface.AddButton(36, 34, 706, 258, 38, 2, 149, atlas_, -1, -1, -1, nullptr, 0, 1.0, 0);
  g_userInterface.AddButton(34, 810, 24, 184, 38, 2, 389, atlas_, -1, -1, -1, nullptr, 0, 1.0, 0);
  for (int32_t i = 0; i < 10; ++i)
    g_userInterface.AddButton(24 + i, 20, 109.0f + 58.0f * i, 204, 54, 262, 149, atlas_, -1, -1, -1, nullptr, 0,
                              1.0, 0);
  g_userInterface.Update(focus_);
}

void MOStageSLBase::OnDisplayModeChanged() {
  // Rebuilt at the new canvas offset; a box that is open gets its buttons
  // from the caller.
  BuildScreen();
  DrawPage();
  // Makes HoverInfo draw the hovered slot again although the focus is the same.
  lastHovered_ = -1;
}

// The digits lie 14 pixels apart in the atlas, so 7 is cut from x 360. d must be 0 to 9. Raising
// digits_ gives the next digit a layer of its own.
void MOStageSLBase::SmallDigit(int32_t d, float x, float y) {
  momenu::ShowPicture(kLayerDigits + digits_++, kGroupPage, atlas_, x, y, 12, 19, static_cast<uint32_t>(262 + 14 * d),
                      317);
}

void MOStageSLBase::LargeDigit(int32_t d, float x, float y, bool lit) {
  momenu::ShowPicture(kLayerDigits + digits_++, kGroupPage, atlas_, x, y, 18, 29, static_cast<uint32_t>(188 + 20 * d),
                      lit ? 420u : 389u);
}

void MOStageSLBase::DrawPage() {
  plainFocus_ = kNoPlainPage;
  // The old digits go before digits_ restarts at 0, because the new ones take the same layer
  // numbers again.
  g_layerControl.FreeGroup(kGroupPage);
  digits_ = 0;
  for (int32_t i = 0; i < 10; ++i) {
    const int32_t n = page_ * 10 + i;
    g_fontControl.ReleaseTextSlot(10 + i);
    // An empty slot gets no date, but its row number is still drawn by the loop below.
    if (n >= MOSysSave::kSlotCount || !g_sysSave.IsSlotUsed(n)) continue;
    const MOSaveSlot& s = Slot(n);
    const float y1 = 117.0f + 58.0f * i, y2 = 137.0f + 58.0f * i;
    const int32_t year = s.year % 100;
    // The century is fixed as 20 and the year gives the last two digits, so 2024 is drawn as 20
    // and 24.
    SmallDigit(2, 93, y1);
    SmallDigit(0, 105, y1);
    const int32_t top[3] = {year, s.month % 100, s.day % 100};
    const int32_t bottom[3] = {s.hour % 100, s.minute % 100, s.second % 100};
    const float xs[3] = {117, 153, 189};
    for (int k = 0; k < 3; ++k) {
      // Splitting into tens and ones keeps the leading zero: a month of 7 is drawn as 07.
      SmallDigit(top[k] / 10, xs[k], y1);
      SmallDigit(top[k] % 10, xs[k] + 12, y1);
    }
    for (int k = 0; k < 3; ++k) {
      SmallDigit(bottom[k] / 10, xs[k], y2);
      SmallDigit(bottom[k] % 10, xs[k] + 12, y2);
    }
  }
  for (int32_t i = 0; i < 10; ++i) {
    // Rows are numbered from 1, so slot 99, the last row of page 9, shows 100 and needs the third
    // digit.
    const int32_t number = page_ * 10 + i + 1;
    const bool lit = focus_ == 24 + i;
    const float y = 116.0f + 58.0f * i;
    LargeDigit(number / 100 % 10, 29, y, lit);
    LargeDigit(number / 10 % 10, 48, y, lit);
    LargeDigit(number % 10, 67, y, lit);
  }
  // A page gets one mark at most, and lastSaveSlot goes first. With 12 there and 15 in
  // lastAutoSaveSlot, page 1 marks row 2 only; the other slot is marked only when the two are on
  // different pages.
  int32_t mark = -1;
  if (OnPage(System().lastSaveSlot, page_))
    mark = System().lastSaveSlot;
  else if (OnPage(System().lastAutoSaveSlot, page_))
    mark = System().lastAutoSaveSlot;
  if (mark >= 0) {
    const int32_t r = mark - page_ * 10;
    momenu::ShowPicture(kLayerMark, kGroupPage, atlas_, 86, 141.0f + 58.0f * r, 29, 12, 2,
                        focus_ == 24 + r ? 483u : 469u);
  }
}

void MOStageSLBase::HideThumbnail() { g_layerControl.FreeGroup(kGroupThumb); }

void MOStageSLBase::ShowThumbnail(int32_t n) {
  plainFocus_ = kNoPlainPage;
  HideThumbnail();
  char name[32];
  std::snprintf(name, sizeof name, "pSaveThumb%03d", n);
  MOTextureHandle t = LoadPicture(name, 0);
  if (!t) {
    std::snprintf(name, sizeof name, "pSaveThumbDef");
    t = LoadPicture(name, 1);
  }
  momenu::ShowTexture(kLayerThumb, kGroupThumb, t, name, 232, 115, 768, 576, 0, 0, 1024, 768);
}

void MOStageSLBase::ShowLabel(int32_t n) {
  plainFocus_ = kNoPlainPage;
  const int32_t number = n + 1;
  // These digits belong to the page group and continue the count in digits_, while the label
  // picture below is in the thumbnail group. HoverInfo therefore calls DrawPage first, which
  // removes the previous number.
  SmallDigit(number / 100 % 10, 110, 79);
  SmallDigit(number / 10 % 10, 122, 79);
  SmallDigit(number % 10, 134, 79);
  const uint32_t index = Slot(n).scenarioIndex;
  // Indexes 0, 1 and 2 take the atlas rows at y 511, 532 and 553; a higher index takes the corner
  // at 0, 0.
  const uint32_t sx = index <= 2 ? 2 : 0;
  const uint32_t sy = index <= 2 ? 511 + 21 * index : 0;
  momenu::ShowPicture(kLayerLabel, kGroupThumb, "spSaveButton", 228, 79, 280, 19, sx, sy);
}

void MOStageSLBase::ShowPlainPage() {
  // Drawn again only when it would differ from what is shown.
  if (plainFocus_ != focus_) {
    HideThumbnail();
    DrawPage();
    // Set after DrawPage, which resets it.
    plainFocus_ = focus_;
  }
  // Lets a return to the same row count as a change, so its thumbnail comes back.
  lastHovered_ = -1;
}

void MOStageSLBase::HoverInfo() {
  if (!g_userInterface.IsEnabled(focus_)) {
    ShowPlainPage();
    return;
  }
  if ((focus_ >= 14 && focus_ <= 23) || (focus_ >= 24 && focus_ <= 33)) {
    // A row and its delete button mean the same slot: on page 2, ids 27 and 17 both give slot 23.
    const int32_t n = page_ * 10 + focus_ - (focus_ >= 24 ? 24 : 14);
    if (lastHovered_ != focus_) {
      DrawPage();
      if (g_sysSave.IsSlotUsed(n)) {
        ShowThumbnail(n);
        ShowLabel(n);
      } else {
        HideThumbnail();
      }
      lastHovered_ = focus_;
    }
    return;
  }
  ShowPlainPage();
}

void MOStageSLBase::OnMouseMove() {
  if (state_ == kLeaving) return;
  void* window = g_sysMain.GetWindow();
  if (!g_inputControl.HasCursorMoved(window)) return;
  focus_ = selection_ = g_inputControl.HitTest(window);
  g_userInterface.Update(focus_);
}

void MOStageSLBase::SetFocus(int32_t id) {
  // The old selection is kept here, so HoverInfo sees a difference and redraws after a real move,
  // but not when the same id is set again.
  lastHovered_ = selection_;
  focus_ = selection_ = id;
  g_userInterface.Update(focus_);
}

void MOStageSLBase::ShowBanner() {
  // The banner makes the page differ from the plain one, so the next ShowPlainPage has to redraw,
  // and that frees the banner with its group.
  plainFocus_ = kNoPlainPage;
  momenu::ShowPicture(kLayerBanner, kGroupPage, "spSave", 371, 378, 490, 50, 2, 770);
}

void MOStageSLBase::HideBanner() { g_layerControl.FreeLayer(kLayerBanner); }

void MOStageSLBase::LeaveTo(int32_t stage, int32_t from) {
  g_sysMain.ChangeStage(stage, from, false);
  state_ = kLeaving;
  g_userInterface.RemoveAll();
  g_inputControl.ClearKey();
}

void MOStageSLBase::CloseBox() {
  g_systemMessageBox.Close();
  state_ = kIdle;
  Refresh();
}

void MOStageSLBase::TellNotWritten() {
  plat::ShowMessageBox(kNotWrittenText, g_sysMain.GetTitle(), plat::kBoxIconError);
  plat::MessageQueue::Main().RemoveInput();
}

bool MOStageSLBase::DeleteSlots(int32_t first, int32_t count) {
  MOSaveSlot* slots = g_sysSave.GetSlots() + first;
  // The copy is taken before clearing, since it is what a failed Save puts back. The range is not
  // checked here: first + count must not go past kSlotCount.
  const std::vector<MOSaveSlot> before(slots, slots + count);
  for (int32_t n = first; n < first + count; ++n) g_sysSave.ClearSlot(n);
  if (g_sysSave.Save()) return true;
  std::copy(before.begin(), before.end(), slots);
  TellNotWritten();
  return false;
}

void MOStageSLBase::DoConfirmed() {
  MOSystemData& sys = System();
  switch (state_) {
    case kDeleteAllBox:
      // The system data is changed only once the save file has taken the deletion; after a failure
      // the slots are back and their marks still hold.
      if (DeleteSlots(0, MOSysSave::kSlotCount)) {
        sys.lastSaveSlot = sys.lastAutoSaveSlot = -1;
        sys.autoSaveRing = 0;
        g_sysConfig.Save();
      }
      DrawPage();
      break;
    case kOverwriteBox:
      // Writes nothing itself. It returns before the common end below, which would set the state
      // back to kIdle and lose the request.
      state_ = kWriteNow;
      return;
    case kDeleteBox:
      if (awaiting_ >= 0 && awaiting_ < MOSysSave::kSlotCount && DeleteSlots(awaiting_, 1)) {
        if (sys.lastSaveSlot == awaiting_) sys.lastSaveSlot = -1;
        if (sys.lastAutoSaveSlot == awaiting_) sys.lastAutoSaveSlot = -1;
        g_sysConfig.Save();
      }
      awaiting_ = -1;
      DrawPage();
      break;
    case kTitleBox: {
      LeaveTo(kStageTitle, TitleFromCode());
      // The screen stays leaving: the box's layers go, no button returns.
      g_layerControl.FreeGroup(MOSystemMessageBox::kGroup);
      return;
    }
    default:
      return;
  }
  state_ = kIdle;
  Refresh();
}

bool MOStageSLBase::DecideCommon(int32_t id, int32_t pages) {
  if (id >= 0 && id < pages) {
    if (id != page_) {
      page_ = id;
      DrawPage();
    }
    return true;
  }
  if (id >= 14 && id <= 23) {
    const int32_t n = page_ * 10 + id - 14;
    if (g_sysSave.IsSlotUsed(n)) {
      // Stored before asking, because DoConfirmed may run on the same line below and reads it. An
      // empty slot asks nothing but still counts as handled.
      awaiting_ = n;
      if (!AskConfirm(kBoxDelete, kDeleteBox)) DoConfirmed();
    }
    return true;
  }
  switch (id) {
    case 34:
      // When AskConfirm returns false the deletion goes ahead without a question. DoConfirmed
      // switches on state_, so this relies on the box state having been stored.
      if (!AskConfirm(kBoxDeleteAll, kDeleteAllBox)) DoConfirmed();
      return true;
    case 37:
      if (!AskConfirm(kBoxTitle, kTitleBox)) DoConfirmed();
      return true;
    case MOSystemMessageBox::kYes:
      g_systemMessageBox.Close();
      DoConfirmed();
      return true;
    case MOSystemMessageBox::kNo:
      CloseBox();
      return true;
    default:
      // Tells the caller that the id is not a shared one, as with the slot rows 24 to 33.
      return false;
  }
}

void MOStageSLBase::BoxKeys(int32_t code) {
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case 1: case 13: Decide(); break;
    case 2: case 27: CloseBox(); break;
    case 37: case 39:
      // Any focus other than Yes, also none, goes to Yes.
      focus_ = selection_ = focus_ == MOSystemMessageBox::kYes ? MOSystemMessageBox::kNo : MOSystemMessageBox::kYes;
      g_userInterface.Update(focus_);
      break;
    default: OtherKey(key); break;
  }
}

void MOStageSLBase::OtherKey(int32_t key) {
  if (!momenu::DisplayModeKey(key, true) && key != 0 && selection_ < 0)
    focus_ = selection_ = g_inputControl.HitTest(g_sysMain.GetWindow());
}

void MOStageSLBase::ListInput(int32_t code, int32_t pages, bool load) {
  // Relies on the four box states having consecutive values, 2 to 5, in the enum.
  if (state_ >= kDeleteAllBox && state_ <= kTitleBox) {
    BoxKeys(code);
    return;
  }
  // The save screen's requested write takes no input.
  if (state_ != kBuild && state_ != kIdle) return;
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case 1: case 13: Decide(); break;
    case 2: case 27: Close(); break;
    case 276: WheelPage(1, pages); break;
    case 275: WheelPage(-1, pages); break;
    case 37: case 38: case 39: case 40: ArrowKey(key, load); break;
    default:
      // S on the load screen (not from the title), L on the save screen.
      if (key == (load ? 'S' : 'L')) {
        if (!(load && FromTitle())) SwitchScreen();
      } else {
        OtherKey(key);
      }
      break;
  }
}

void MOStageSLBase::WheelPage(int32_t step, int32_t pages) {
  // Adding pages keeps the sum from going negative: with 10 pages, a step of -1 from page 0 gives
  // 9, and +1 from page 9 gives 0.
  page_ = (page_ + step + pages) % pages;
  g_userInterface.OnClick(page_);
  DrawPage();
  g_userInterface.Update(-1);
  g_inputControl.ClearKey();
  // The focus may still be on the same row, which now stands for another slot, so HoverInfo must
  // not take it as already shown.
  lastHovered_ = -1;
  HoverInfo();
}

void MOStageSLBase::ArrowKey(int32_t code, bool load) {
  const bool reduced = load && FromTitle();
  const int32_t page = page_;
  const int32_t s = selection_;
  int32_t t = s;
  const int dir = code == 38 ? 0 : code == 40 ? 1 : code == 37 ? 2 : 3;
  // Arguments are the targets for up, down, left and right. From row 25, for example, up gives 24,
  // down gives 26, and left and right stay.
  auto pick = [dir](int32_t up, int32_t down, int32_t left, int32_t right) {
    return dir == 0 ? up : dir == 1 ? down : dir == 2 ? left : right;
  };
  // Where page appears as a target, the focus goes to the current page's tab, as with up from the
  // top row 24. With no selection the last branch applies: up gives 36, down the tab, left and
  // right tab 0.
  if (s == 0) t = pick(36, 24, 34, 1);
  else if (s >= 1 && s <= 8) t = pick(36, 24, s - 1, s + 1);
  else if (s == 9) t = pick(36, 24, 8, load ? 10 : 34);
  else if (s == 10 && load) t = pick(36, 24, 9, 34);
  else if (s == 24) t = pick(page, 25, 24, 24);
  else if (s >= 25 && s <= 32) t = pick(s - 1, s + 1, s, s);
  else if (s == 33) t = pick(32, 36, 33, 33);
  else if (s == 34) t = pick(reduced ? 36 : 35, 24, load ? 10 : 9, 0);
  else if (s == 35) t = pick(33, page, 37, 36);
  else if (s == 36) t = pick(33, page, reduced ? 36 : 35, 37);
  else if (s == 37) t = pick(33, page, 36, reduced ? 36 : 35);
  else t = pick(36, page, 0, 0);
  // From the title the load screen has no 35 and 37.
  if (reduced && (t == 35 || t == 37)) t = 36;
  SetFocus(t);
}
