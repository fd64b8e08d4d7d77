// The flag window's state and the procedures of both debug dialogs.
#include "scenario/MOSysFlagWindow.h"

#include <cstdio>
#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "framework/GFileText.h"
#include "platform/Window.h"

namespace {

constexpr char kFlagSettingFile[] = "FlagDebugWindowSetting.ini";
constexpr char kSceSettingFile[] = "SceDebugWindowSetting.ini";
// The counts bound what OnSet may write. Paging reaches fewer flags: pages 0 to 10 of 50 flags
// show numbers 0 to 549.
constexpr int kLocalFlagCount = 800;
constexpr int kGlobalFlagCount = 1000;

// The name is appended to the base path as it stands, with no separator added; a null base path
// gives the bare file name.
std::string SettingPath(const char* name) {
  const char* base = g_sysMain.GetBasePath();
  return std::string(base ? base : "") + name;
}

// The position file's left and top; false when it cannot be read.
bool ReadPosition(const char* name, int* left, int* top) {
  GFileText file;
  // On failure *left and *top stay untouched, so the caller must fill in its defaults first. Once
  // the file loads, a missing line gives 0 and not the default.
  if (file.Load(SettingPath(name).c_str()) != 0) return false;
  char line[201];
  *left = file.ReadLine(line, 200) ? MOSysFlagWindow::ParseDecimal(line) : 0;
  *top = file.ReadLine(line, 200) ? MOSysFlagWindow::ParseDecimal(line) : 0;
  return true;
}

// Writes left on the first line and top on the second, the order in which ReadPosition takes them.
// imageSize is handed to Create, and nothing is saved when the rectangle cannot be had or Create
// fails.
void WritePosition(plat::WindowHandle dialog, const char* name, uint32_t imageSize) {
  plat::DialogRect r;
  if (!plat::GetDialogRect(dialog, &r)) return;
  char number[16];
  GFileText file;
  if (file.Create(imageSize) != 0) return;
  std::snprintf(number, sizeof number, "%d", r.left);
  file.Write(number);
  file.NewLines(1);
  std::snprintf(number, sizeof number, "%d", r.top);
  file.Write(number);
  file.Save(SettingPath(name).c_str());
}

// Null while there is no save record. The pointer is fetched anew on each use and not kept in the
// window, so callers must test it each time.
int32_t* LocalFlags() {
  MOSaveSlot* record = g_sysSave.GetGameData();
  return record ? record->localFlags : nullptr;
}

int32_t* GlobalFlags() {
  MOSystemData* data = g_sysConfig.GetData();
  return data ? data->globalFlags : nullptr;
}

}  // namespace

MOSysFlagWindow::MOSysFlagWindow() {
  for (int i = 0; i < kFlagsPerPage; ++i) {
    // Names and values take alternate ids: i = 3 gives local name 1007 and local value 1008. The
    // 50 pairs end at 1100, just below kIdLocalPrev.
    localNameIds_[i] = kIdLocalNameFirst + 2 * i;
    localValueIds_[i] = kIdLocalNameFirst + 2 * i + 1;
    globalNameIds_[i] = kIdGlobalNameFirst + 2 * i;
    globalValueIds_[i] = kIdGlobalNameFirst + 2 * i + 1;
  }
  for (int i = 0; i < kStatusLineCount; ++i) statusIds_[i] = kIdStatusFirst + i;
  for (int i = 0; i < 5; ++i) {
    // One rectangle covers the ten value cells of a column, for HitTest: column 2 runs from x 191
    // up to, but not including, 225.
    localRects_[i] = {kColumnLeft + kColumnPitch * i, kLocalTop, kColumnLeft + kColumnWidth + kColumnPitch * i,
                      kLocalBottom};
    globalRects_[i] = {kColumnLeft + kColumnPitch * i, kGlobalTop, kColumnLeft + kColumnWidth + kColumnPitch * i,
                       kGlobalBottom};
  }
}

MOSysFlagWindow::~MOSysFlagWindow() {}

// Storing the handle is what lets the drawing methods work; nothing is drawn here. tall_ = 0 must
// agree with the half height that FlagDialogProc gives the dialog when it opens.
void MOSysFlagWindow::Init(plat::WindowHandle dialog) {
  dialog_ = dialog;
  localPage_ = 0;
  globalPage_ = 0;
  highlightLocal_ = 0;
  highlightGlobal_ = 0;
  tall_ = 0;
  lastLocal_ = -1;
  lastGlobal_ = -1;
}

void MOSysFlagWindow::DrawBlock(bool global) {
  if (!dialog_) return;
  const int32_t* flags = global ? GlobalFlags() : LocalFlags();
  const int32_t page = global ? globalPage_ : localPage_;
  char text[16];
  for (int i = 0; i < kFlagsPerPage; ++i) {
    // On page 2, cell 7 is flag 107, labelled f107 or g107.
    const int n = page * kFlagsPerPage + i;
    std::snprintf(text, sizeof text, "%c%d", global ? 'g' : 'f', n);
    plat::SetDialogItemText(dialog_, global ? globalNameIds_[i] : localNameIds_[i], text);
    // Without flag data the values read 0, so the block can be drawn before a record exists.
    std::snprintf(text, sizeof text, "%d", flags ? flags[n] : 0);
    plat::SetDialogItemText(dialog_, global ? globalValueIds_[i] : localValueIds_[i], text);
  }
}

void MOSysFlagWindow::Refresh() {
  DrawBlock(false);
  DrawBlock(true);
}

void MOSysFlagWindow::FlagChanged(uint8_t kind, int32_t n) {
  // The number is remembered before the dialog test, so OnPage can use it later; Init resets it to
  // -1.
  if (kind == kGlobalKind) lastGlobal_ = static_cast<int16_t>(n);
  else lastLocal_ = static_cast<int16_t>(n);
  if (!dialog_) return;
  Refresh();
  // Flag 123 lies on page 2 in cell 23, so control 1048 is marked. A flag on a page not shown
  // leaves the present mark alone. Both blocks are tested whatever the kind was.
  if (lastLocal_ >= 0 && lastLocal_ / kFlagsPerPage == localPage_)
    highlightLocal_ = localValueIds_[lastLocal_ % kFlagsPerPage];
  if (lastGlobal_ >= 0 && lastGlobal_ / kFlagsPerPage == globalPage_)
    highlightGlobal_ = globalValueIds_[lastGlobal_ % kFlagsPerPage];
}

void MOSysFlagWindow::SetStatusLine(int32_t line, const char* text) {
  if (!dialog_ || line < 0 || line >= kStatusLineCount) return;
  // Null text leaves just the leading space, the same content ClearStatus writes.
  const std::string shown = std::string(" ") + (text ? text : "");
  plat::SetDialogItemText(dialog_, statusIds_[line], shown.c_str());
}

void MOSysFlagWindow::ClearStatus() {
  if (!dialog_) return;
  for (int i = 0; i < kStatusLineCount; ++i) plat::SetDialogItemText(dialog_, statusIds_[i], " ");
  Refresh();
}

// Works on the dialog passed in and not on dialog_, so the scenario window's lines do not depend
// on Init.
void MOSysFlagWindow::SetScenarioLine(plat::WindowHandle dialog, int32_t controlId, const char* text) {
  plat::SetDialogItemText(dialog, controlId, text ? text : "");
}

int32_t MOSysFlagWindow::ParseDecimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  bool negative = false;
  // The sign is stepped over whether it is plus or minus; only a minus sets negative.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  // The negative limit is one larger so that -2147483648 can be reached; this needs the 64-bit
  // type.
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Clamping after every digit keeps the next multiplication by ten far inside 64 bits, however
    // long the text. "-2147483649" ends as -2147483648, while "12ab" gives 12.
    if (value > limit) value = limit;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Turns a click into a flag number by column, then row. On local page 1, the point (200, 60) is in
// column 2 and row (60 - 5) / 18 = 3, so the result is 50 + 20 + 3 = 73. *global is written only
// on a hit.
int32_t MOSysFlagWindow::HitTest(int32_t x, int32_t y, bool* global) const {
  for (int i = 0; i < 5; ++i) {
    for (int block = 0; block < 2; ++block) {
      const HitRect& r = block == 0 ? localRects_[i] : globalRects_[i];
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      // The local rectangle starts one pixel above its first row; at y 4 the division -1 / 18
      // truncates to 0, so that pixel still counts as row 0.
      const int32_t row = block == 0 ? (y - kLocalRowTop) / kRowHeight : (y - kGlobalTop) / kRowHeight;
      if (global) *global = block == 1;
      return (block == 0 ? localPage_ : globalPage_) * kFlagsPerPage + i * 10 + row;
    }
  }
  return -1;
}

void MOSysFlagWindow::OnPage(bool global, int32_t delta) {
  int32_t& page = global ? globalPage_ : localPage_;
  // The page is clamped before anything is drawn, which keeps every flag index DrawBlock computes
  // within 0 to 549.
  page += delta;
  if (page < 0) page = 0;
  if (page > kLastPage) page = kLastPage;
  int32_t& highlight = global ? highlightGlobal_ : highlightLocal_;
  const int16_t last = global ? lastGlobal_ : lastLocal_;
  // The old mark belongs to a cell that now shows another flag, so it is dropped, then set again
  // only if the last changed flag is on the new page.
  highlight = 0;
  DrawBlock(global);
  if (last >= 0 && last / kFlagsPerPage == page)
    highlight = (global ? globalValueIds_ : localValueIds_)[last % kFlagsPerPage];
}

// Loads the clicked flag into the block's edit group and shows it. The name label also carries the
// flag number to OnSet, which reads it back from there.
void MOSysFlagWindow::OnClick(int32_t x, int32_t y) {
  bool global = false;
  const int32_t n = HitTest(x, y, &global);
  if (n < 0 || !dialog_) return;
  const int32_t* flags = global ? GlobalFlags() : LocalFlags();
  char text[16];
  std::snprintf(text, sizeof text, "%c%d", global ? 'g' : 'f', n);
  const int nameId = global ? kIdGlobalEditName : kIdLocalEditName;
  const int editId = global ? kIdGlobalEdit : kIdLocalEdit;
  plat::SetDialogItemText(dialog_, nameId, text);
  std::snprintf(text, sizeof text, "%d", flags ? flags[n] : 0);
  plat::SetDialogItemText(dialog_, editId, text);
  // The braces turn the enumerators into int, so that all three list elements have one type, as
  // the loop's deduction requires.
  for (int id : {nameId, editId, global ? int{kIdGlobalSet} : int{kIdLocalSet}}) plat::ShowDialogItem(dialog_, id, true);
  plat::FocusDialogItem(dialog_, editId);
}

void MOSysFlagWindow::OnSet(bool global) {
  if (!dialog_) return;
  char text[64];
  plat::GetDialogItemText(dialog_, global ? kIdGlobalEditName : kIdLocalEditName, text, sizeof text);
  // Skips the letter f or g in front of the number that OnClick wrote.
  const int32_t n = text[0] ? ParseDecimal(text + 1) : 0;
  plat::GetDialogItemText(dialog_, global ? kIdGlobalEdit : kIdLocalEdit, text, sizeof text);
  const int32_t value = ParseDecimal(text);
  int32_t* flags = global ? GlobalFlags() : LocalFlags();
  // A number outside the block's range, or missing flag data, drops the write; the redraw below
  // then shows the stored values. The change does not pass through FlagChanged, so the marks stay
  // as they were.
  if (flags && n >= 0 && n < (global ? kGlobalFlagCount : kLocalFlagCount)) flags[n] = value;
  DrawBlock(global);
  const int group[3] = {global ? kIdGlobalEditName : kIdLocalEditName, global ? kIdGlobalEdit : kIdLocalEdit,
                        global ? kIdGlobalSet : kIdLocalSet};
  for (int id : group) plat::ShowDialogItem(dialog_, id, false);
}

void MOSysFlagWindow::OnToggleTall(plat::WindowHandle dialog) {
  plat::DialogRect r;
  if (!plat::GetDialogRect(dialog, &r)) return;
  // Integer halving loses the odd pixel once: 395 becomes 197, then 394, then 197 again. The short
  // form ends above the global block, which starts at 201.
  if (tall_ == 1) {
    plat::MoveDialog(dialog, r.left, r.top, r.width, r.height / 2);
    tall_ = 0;
  } else {
    plat::MoveDialog(dialog, r.left, r.top, r.width, r.height * 2);
    tall_ = 1;
  }
}

// Being static, it acts on g_sysFlagWindow. It returns 1 for a handled message and 0 for one left
// alone, except for the label colour query, where 1 asks for the mark.
intptr_t MOSysFlagWindow::FlagDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam,
                                         intptr_t lparam) {
  MOSysFlagWindow& w = g_sysFlagWindow;
  switch (message) {
    case plat::kMsgInitDialog: {
      plat::DialogRect r;
      plat::GetDialogRect(dialog, &r);
      // Without a position file the dialog stays where it was made.
      int left = r.left, top = r.top;
      ReadPosition(kFlagSettingFile, &left, &top);
      // Opens in the short form, matching tall_ = 0.
      plat::MoveDialog(dialog, left, top, r.width, r.height / 2);
      plat::ShowDialog(dialog, true);
      for (int id : {kIdLocalEditName, kIdLocalEdit, kIdLocalSet, kIdGlobalEditName, kIdGlobalEdit, kIdGlobalSet})
        plat::ShowDialogItem(dialog, id, false);
      return 1;
    }
    case plat::kMsgCommand:
      // The control id is in the low 16 bits of wparam.
      switch (static_cast<int>(wparam & 0xFFFF)) {
        case kIdLocalPrev: w.OnPage(false, -1); break;
        case kIdLocalNext: w.OnPage(false, 1); break;
        case kIdGlobalPrev: w.OnPage(true, -1); break;
        case kIdGlobalNext: w.OnPage(true, 1); break;
        case kIdToggleGlobal: w.OnToggleTall(dialog); break;
        case kIdLocalSet: w.OnSet(false); break;
        case kIdGlobalSet: w.OnSet(true); break;
        // Cancelling only hides the dialog and does not save its position; closing does both.
        case plat::kDialogCancel: plat::ShowDialog(dialog, false); break;
        default: return 0;
      }
      return 1;
    case plat::kMsgLButtonDown:
      w.OnClick(plat::PointParamX(lparam), plat::PointParamY(lparam));
      return 1;
    case plat::kMsgCtlColorStatic: {
      const int id = static_cast<int>(wparam);
      // Captions have id 0, which is also the value for no highlight; without the first test they
      // would be marked whenever a block has no highlight.
      return id != 0 && (id == w.highlightLocal_ || id == w.highlightGlobal_) ? 1 : 0;
    }
    case plat::kMsgClose:
    case plat::kMsgDestroy:
      WritePosition(dialog, kFlagSettingFile, 10000);
      plat::ShowDialog(dialog, false);
      return 1;
    default:
      return 0;
  }
}

intptr_t MOSysFlagWindow::ScenarioDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam,
                                             intptr_t lparam) {
  (void)lparam;
  switch (message) {
    case plat::kMsgInitDialog: {
      plat::DialogRect r;
      plat::GetDialogRect(dialog, &r);
      int left = kSceDefaultLeft, top = kSceDefaultTop;
      ReadPosition(kSceSettingFile, &left, &top);
      // Uses the fixed size and not the current one, so the window opens at full size.
      plat::MoveDialog(dialog, left, top, kSceWidth, kSceHeight);
      plat::ShowDialog(dialog, true);
      return 1;
    }
    case plat::kMsgCommand:
      switch (static_cast<int>(wparam & 0xFFFF)) {
        case kIdShrink: {
          plat::DialogRect r;
          // Each press cuts both sides to two thirds: 731 by 489 becomes 487 by 326. There is no
          // step back here; opening the dialog sets the full size again.
          if (plat::GetDialogRect(dialog, &r)) plat::MoveDialog(dialog, r.left, r.top, r.width * 2 / 3, r.height * 2 / 3);
          break;
        }
        case plat::kDialogCancel: plat::ShowDialog(dialog, false); break;
        default: return 0;
      }
      return 1;
    case plat::kMsgClose:
    case plat::kMsgDestroy:
      WritePosition(dialog, kSceSettingFile, 2000);
      plat::ShowDialog(dialog, false);
      return 1;
    default:
      return 0;
  }
}
