// The items of the two debug dialogs, in client pixels.
#include <cstdio>

#include "scenario/MOSysFlagWindow.h"

namespace {

using plat::DialogItem;
using plat::DialogItemKind;

// Without a text argument the item starts blank, as the flag labels do until DrawBlock fills them.
DialogItem Item(DialogItemKind kind, int id, int x, int y, int w, int h, const char* text = "") {
  return DialogItem{kind, id, x, y, w, h, text};
}

}  // namespace

plat::DialogTemplate MOSysFlagWindow::FlagDialogTemplate() {
  plat::DialogTemplate t;
  t.caption = "FLAG WINDOW";
  t.width = kFlagWidth;
  // This is the tall form; FlagDialogProc halves it on opening, which leaves the items of the
  // global block out of view.
  t.height = kFlagHeight;
  t.left = kFlagDefaultLeft;
  t.top = kFlagDefaultTop;
  for (int block = 0; block < 2; ++block) {
    const int firstId = block == 0 ? kIdLocalNameFirst : kIdGlobalNameFirst;
    // These tops must agree with the ones HitTest divides from, or a click would pick a flag in
    // the wrong row.
    const int rowTop = block == 0 ? kLocalRowTop : kGlobalTop;
    for (int i = 0; i < kFlagsPerPage; ++i) {
      const int column = i / 10, row = i % 10;
      // Cell 23 of the local block is column 2, row 3: x 191, y 59, ids 1047 and 1048. The name
      // label starts 36 px to the left and is 34 wide, leaving a gap of 2 px.
      const int x = kColumnLeft + kColumnPitch * column, y = rowTop + kRowHeight * row;
      t.items.push_back(Item(DialogItemKind::kLabel, firstId + 2 * i, x - 36, y, kColumnWidth, kRowHeight));
      t.items.push_back(Item(DialogItemKind::kLabel, firstId + 2 * i + 1, x, y, kColumnWidth, kRowHeight));
    }
  }
  // The last value column ends at 41 + 300 + 34 = 375, so the side controls clear it by 10 px.
  constexpr int kSide = 385;
  // "ローカル" / "グローバル"
  t.items.push_back(Item(DialogItemKind::kLabel, 0, kSide, 5, 110, 18, "\x83\x8D\x81\x5B\x83\x4A\x83\x8B"));
  t.items.push_back(Item(DialogItemKind::kButton, kIdLocalPrev, kSide, 26, 50, 22, "<<"));
  t.items.push_back(Item(DialogItemKind::kButton, kIdLocalNext, kSide + 60, 26, 50, 22, ">>"));
  // This label, the edit field and the SET button form the group that stays hidden until OnClick
  // fills it.
  t.items.push_back(Item(DialogItemKind::kLabel, kIdLocalEditName, kSide, 60, 110, 18));
  t.items.push_back(Item(DialogItemKind::kEdit, kIdLocalEdit, kSide, 80, 110, 22));
  t.items.push_back(Item(DialogItemKind::kButton, kIdLocalSet, kSide, 106, 60, 22, "SET"));
  // "Global表示/非表示"
  t.items.push_back(Item(DialogItemKind::kButton, kIdToggleGlobal, kSide, 160, 120, 22,
                         "Global\x95\x5C\x8E\xA6/\x94\xF1\x95\x5C\x8E\xA6"));
  t.items.push_back(
      Item(DialogItemKind::kLabel, 0, kSide, kGlobalTop, 110, 18, "\x83\x4F\x83\x8D\x81\x5B\x83\x6F\x83\x8B"));
  // The global controls repeat the local ones at the same distance from their first row: 26 - 5 =
  // 21 here, and likewise 55, 75 and 101 below.
  t.items.push_back(Item(DialogItemKind::kButton, kIdGlobalPrev, kSide, kGlobalTop + 21, 50, 22, "<<"));
  t.items.push_back(Item(DialogItemKind::kButton, kIdGlobalNext, kSide + 60, kGlobalTop + 21, 50, 22, ">>"));
  t.items.push_back(Item(DialogItemKind::kLabel, kIdGlobalEditName, kSide, kGlobalTop + 55, 110, 18));
  t.items.push_back(Item(DialogItemKind::kEdit, kIdGlobalEdit, kSide, kGlobalTop + 75, 110, 22));
  t.items.push_back(Item(DialogItemKind::kButton, kIdGlobalSet, kSide, kGlobalTop + 101, 60, 22, "SET"));
  // Status lines of music and the twelve looped-sound channels.
  constexpr int kGroupLeft = 515, kLineTop = 20, kLinePitch = 13;
  t.items.push_back(Item(DialogItemKind::kGroup, 0, kGroupLeft, 4, 178, 188, "BGM SEPLAD"));
  // The thirteen lines run from y 20 to 189, inside the group frame that ends at 192. Only the
  // right-hand label has an id, as SetStatusLine changes that one alone.
  for (int i = 0; i < kStatusLineCount; ++i) {
    char name[16];
    if (i == 0) std::snprintf(name, sizeof name, "BGM");
    else std::snprintf(name, sizeof name, "SEPLAD %2d", i);
    const int y = kLineTop + kLinePitch * i;
    t.items.push_back(Item(DialogItemKind::kLabel, 0, kGroupLeft + 8, y, 66, kLinePitch, name));
    t.items.push_back(Item(DialogItemKind::kLabel, kIdStatusFirst + i, kGroupLeft + 76, y, 98, kLinePitch, " "));
  }
  return t;
}

plat::DialogTemplate MOSysFlagWindow::ScenarioDialogTemplate() {
  plat::DialogTemplate t;
  t.caption = "\x8E\xC0\x8D\x73\x92\x86\x82\xCC\x83\x56\x83\x69\x83\x8A\x83\x49\x95\x5C\x8E\xA6";  // 実行中のシナリオ表示
  t.width = kSceWidth;
  t.height = kSceHeight;
  t.left = kSceDefaultLeft;
  t.top = kSceDefaultTop;
  constexpr int kTop = 6, kPitch = 17;
  // The labels take ids 1211 to 1236. Some of these numbers also occur in the flag window, which
  // does no harm because ids are looked up per dialog.
  for (int k = 0; k < kScenarioLineCount; ++k)
    t.items.push_back(Item(DialogItemKind::kLabel, kScenarioFirstLineId + k, 22, kTop + kPitch * k, kSceWidth - 28, kPitch));
  // The marker is fixed beside index 12, control 1223, so the line to be pointed out has to be
  // placed there.
  t.items.push_back(Item(DialogItemKind::kLabel, 0, 6, kTop + kPitch * 12, 14, kPitch, "\x81\x96"));  // ＊
  // "ウィンドウを小さくする"
  t.items.push_back(Item(DialogItemKind::kButton, kIdShrink, 22, kTop + kPitch * kScenarioLineCount + 6, 200, 24,
                         "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xF0\x8F\xAC\x82\xB3\x82\xAD\x82\xB7\x82\xE9"));
  return t;
}
