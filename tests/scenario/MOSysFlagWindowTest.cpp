// The flag window and the scenario window on recording dialogs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "platform/Dialog.h"
#include "platform/Window.h"
#include "scenario/MOSysFlagWindow.h"
#include "support/TempDir.h"

namespace {

using W = MOSysFlagWindow;
using testing_support::TempDir;

// Drives the flag window and the scenario window through recorded dialogs, sending them messages,
// clicks and keys, and then reads back item texts, rectangles, visibility and the stored flags.
// The fixture points the base path at a temporary directory, so the position files that closing a
// dialog writes land there and the next open reads them. Flag values live in global save and
// config objects shared by the whole process, so they are zeroed before each test. The dialog has
// to be handed to g_sysFlagWindow by Init before its pages show anything, and taken away again
// before it is destroyed.
constexpr char kFlagFile[] = "FlagDebugWindowSetting.ini";
constexpr char kSceFile[] = "SceDebugWindowSetting.ini";

// Name and value labels alternate, so flag slot i has its name at first + 2i and its value one id
// later: slot 49 gives 1001 + 98 + 1 = 1100.
int LocalValueId(int i) { return W::kIdLocalNameFirst + 2 * i + 1; }
int GlobalValueId(int i) { return W::kIdGlobalNameFirst + 2 * i + 1; }

class FlagWindow : public ::testing::Test {
 protected:
  // The slash is added because file names are appended straight to the base path.
  void SetUp() override {
    oldBase_ = g_sysMain.GetBasePath();
    g_sysMain.SetBasePath((dir_.path() + "/").c_str());
    std::memset(g_sysSave.GetGameData()->localFlags, 0, sizeof(g_sysSave.GetGameData()->localFlags));
    std::memset(g_sysConfig.GetData()->globalFlags, 0, sizeof(g_sysConfig.GetData()->globalFlags));
  }
  // Closing writes the position files, so it has to come before the old base path is restored; the
  // other way round they would land outside the temporary directory.
  void TearDown() override {
    CloseAll();
    g_sysMain.SetBasePath(oldBase_.c_str());
  }

  // ASSERT_NE only leaves this helper, so after a failed creation the calling test still runs on
  // with a null handle.
  void OpenFlag() {
    flag_ = plat::CreateDialog(W::FlagDialogTemplate(), W::FlagDialogProc, true);
    ASSERT_NE(flag_, nullptr);
    g_sysFlagWindow.Init(flag_);
    g_sysFlagWindow.Refresh();
  }
  void OpenSce() {
    sce_ = plat::CreateDialog(W::ScenarioDialogTemplate(), W::ScenarioDialogProc, true);
    ASSERT_NE(sce_, nullptr);
  }
  // The exit path: a close, then the dialogs go.
  void CloseAll() {
    // Either handle may be null here: some tests open one dialog only, and TearDown runs this
    // again after a test's own call.
    plat::SendDialogMessage(flag_, plat::kMsgClose, 0, 0);
    plat::SendDialogMessage(sce_, plat::kMsgClose, 0, 0);
    // The global window lets go of the handle before the dialog is destroyed, so that later calls
    // don't reach a dead one.
    g_sysFlagWindow.Init(nullptr);
    plat::DestroyDialog(flag_);
    plat::DestroyDialog(sce_);
    flag_ = sce_ = nullptr;
  }
  plat::DialogRect Rect(plat::WindowHandle d) {
    plat::DialogRect r;
    EXPECT_TRUE(plat::GetDialogRect(d, &r));
    return r;
  }
  std::string Text(int id) { return plat::DialogItemText(flag_, id); }
  // Sends the command a button would send, without needing its position or visibility.
  void Press(int id) { plat::SendDialogMessage(flag_, plat::kMsgCommand, static_cast<uintptr_t>(id), 0); }
  // A click into the value cell of block column and row.
  void ClickCell(bool global, int column, int row) {
    // Aims 10 pixels right and 9 down from the cell's corner, well inside the 34 by 18 label.
    // Local column 1, row 2 becomes x 41 + 75 + 10 = 126 and y 5 + 36 + 9 = 50.
    plat::DialogClick(flag_, W::kColumnLeft + W::kColumnPitch * column + 10,
                      (global ? W::kGlobalTop : W::kLocalRowTop) + W::kRowHeight * row + 9);
  }
  void Type(const std::string& keys) {
    // Digits have the same code as their virtual keys, but the character code of '-' is that of
    // the Insert key, so the minus goes out as the numeric pad's key.
    for (char c : keys) plat::DialogKey(flag_, c == '-' ? int{plat::kVkSubtract} : int{c}, c);
  }

  TempDir dir_;
  std::string oldBase_;
  plat::WindowHandle flag_ = nullptr;
  plat::WindowHandle sce_ = nullptr;
};

TEST_F(FlagWindow, LayoutSizesAndIdsOfBothDialogs) {
  EXPECT_EQ(W::kFlagWidth, 699);
  EXPECT_EQ(W::kFlagHeight, 395);
  EXPECT_EQ(W::kSceWidth, 731);
  EXPECT_EQ(W::kSceHeight, 489);
  const plat::DialogTemplate t = W::FlagDialogTemplate();
  EXPECT_EQ(t.caption, "FLAG WINDOW");
  std::set<int> ids;
  for (const plat::DialogItem& i : t.items) {
    // Id 0 may repeat; the other ids must be unique because texts and visibility are looked up by
    // id.
    if (i.id != 0) {
      EXPECT_TRUE(ids.insert(i.id).second) << i.id;
    }
    EXPECT_LE(i.x + i.width, t.width) << i.id;
    EXPECT_LE(i.y + i.height, t.height) << i.id;
  }
  // Id 1212 is left out of the check, which passes with or without such an item.
  for (int id = 1001; id <= 1225; ++id)
    if (id != 1212) {
      EXPECT_TRUE(ids.count(id)) << id;
    }
  // Value labels lie on the hit cells.
  for (const plat::DialogItem& i : t.items) {
    for (int block = 0; block < 2; ++block) {
      const int first = block == 0 ? LocalValueId(0) : GlobalValueId(0);
      const int k = (i.id - first) / 2;
      // Keeps the 50 value labels of the block, which sit on every second id from first to first +
      // 98. Local id 1026 gives k = 12, so column 1, row 2: x 116, y 41.
      if (i.id < first || i.id > first + 98 || (i.id - first) % 2) continue;
      EXPECT_EQ(i.x, 41 + 75 * (k / 10)) << i.id;
      EXPECT_EQ(i.width, 34);
      EXPECT_EQ(i.y, (block == 0 ? 5 : 201) + 18 * (k % 10)) << i.id;
      EXPECT_EQ(i.height, 18);
    }
  }
  // The local block fits the half height, the global block does not.
  EXPECT_LE(W::kLocalBottom, W::kFlagHeight / 2);
  // Half of 395 is 197 in whole pixels, the height the dialog opens with, so the global block at
  // 201 stays out of view until toggled.
  EXPECT_GT(W::kGlobalTop, W::kFlagHeight / 2);

  const plat::DialogTemplate s = W::ScenarioDialogTemplate();
  EXPECT_EQ(s.caption, "\x8E\xC0\x8D\x73\x92\x86\x82\xCC\x83\x56\x83\x69\x83\x8A\x83\x49\x95\x5C\x8E\xA6");
  int star = -1, row12 = -1, lines = 0;
  for (const plat::DialogItem& i : s.items) {
    if (i.text == "\x81\x96") star = i.y;
    if (i.id == 1223) row12 = i.y;
    if (i.id >= 1211 && i.id <= 1236) ++lines;
  }
  EXPECT_EQ(lines, 26);
  EXPECT_EQ(star, row12);
}

TEST_F(FlagWindow, HitTestGivesPageColumnAndRow) {
  OpenFlag();
  struct Case {
    int localPage, globalPage, x, y, flag;
    bool global;
  };
  // A flag is page * 50 + column * 10 + row. On local page 3, x 121 and y 41 give (121 - 41) / 75
  // = 1 and (41 - 5) / 18 = 2, so 150 + 10 + 2 = 162. Cells are 34 wide, so x 74 hits and 75 falls
  // in the gap. Above the blocks they differ: y 4 still answers local row 0, while y 200 misses
  // the global block.
  const Case cases[] = {
      {0, 0, 41, 5, 0, false},       {0, 0, 74, 184, 9, false},     {0, 0, 41, 4, 0, false},
      {0, 0, 75, 5, -1, false},      {0, 0, 40, 5, -1, false},      {0, 0, 41, 185, -1, false},
      {3, 0, 116 + 5, 5 + 36, 162, false},                           {10, 0, 374, 184, 549, false},
      {0, 0, 41, 201, 0, true},      {0, 2, 341, 380, 149, true},   {0, 0, 41, 381, -1, true},
      {0, 0, 41, 200, -1, true},     {0, 0, 375, 300, -1, true},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.localPage; ++i) Press(W::kIdLocalNext);
    for (int i = 0; i < c.globalPage; ++i) Press(W::kIdGlobalNext);
    // Starts at the wrong answer, so a hit passes only if HitTest really writes the block.
    bool global = !c.global;
    EXPECT_EQ(g_sysFlagWindow.HitTest(c.x, c.y, &global), c.flag) << c.x << "," << c.y;
    if (c.flag >= 0) {
      EXPECT_EQ(global, c.global) << c.x << "," << c.y;
    }
    // Ten presses reach page 0 from the last local page, and the surplus ones stop there, so each
    // case starts from the first pages.
    for (int i = 0; i < 10; ++i) Press(W::kIdLocalPrev), Press(W::kIdGlobalPrev);
  }
}

TEST_F(FlagWindow, OpensAtTheDefaultsAtHalfHeightWithTheEditGroupsHidden) {
  OpenFlag();
  OpenSce();
  plat::DialogRect r = Rect(flag_);
  EXPECT_EQ(r.left, W::kFlagDefaultLeft);
  EXPECT_EQ(r.top, W::kFlagDefaultTop);
  EXPECT_EQ(r.width, 699);
  // 395 / 2, rounded down.
  EXPECT_EQ(r.height, 197);
  EXPECT_TRUE(plat::IsDialogVisible(flag_));
  // Both edit groups: 1206, 1207 and 1210 belong to the local block, as the click test shows.
  for (int id : {1206, 1207, 1208, 1209, 1210, 1211}) EXPECT_FALSE(plat::IsDialogItemVisible(flag_, id)) << id;
  EXPECT_EQ(g_sysFlagWindow.GetTall(), 0);
  r = Rect(sce_);
  EXPECT_EQ(r.left, 800);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.width, 731);
  EXPECT_EQ(r.height, 489);
  EXPECT_TRUE(plat::IsDialogVisible(sce_));
}

TEST_F(FlagWindow, PositionsAreWrittenAtCloseAndReadAtTheNextOpen) {
  OpenFlag();
  OpenSce();
  // Negative coordinates are valid and must survive the file as signed decimals.
  plat::MoveDialog(flag_, -20, 35, 699, 197);
  plat::MoveDialog(sce_, 1300, -4, 731, 489);
  // Esc ends the flag dialog; its handle stays for the close at exit.
  plat::DialogKey(flag_, plat::kVkEscape, 0);
  EXPECT_FALSE(plat::IsDialogVisible(flag_));
  CloseAll();
  EXPECT_EQ(dir_.Read(kFlagFile), "-20\r\n35");
  EXPECT_EQ(dir_.Read(kSceFile), "1300\r\n-4");
  // Repeated runs would expose a position that drifts by some offset on each save and load.
  for (int run = 0; run < 3; ++run) {
    OpenFlag();
    OpenSce();
    EXPECT_EQ(Rect(flag_).left, -20);
    EXPECT_EQ(Rect(flag_).top, 35);
    EXPECT_EQ(Rect(sce_).left, 1300);
    EXPECT_EQ(Rect(sce_).top, -4);
    CloseAll();
    EXPECT_EQ(dir_.Read(kFlagFile), "-20\r\n35");
  }
  // A file with no numbers reads as 0, 0.
  dir_.Write(kSceFile, "x\r\n");
  OpenSce();
  // Not the 800, 10 that an absent file gives.
  EXPECT_EQ(Rect(sce_).left, 0);
  EXPECT_EQ(Rect(sce_).top, 0);
}

TEST_F(FlagWindow, PagesShowFiftyFlagsAndStopAtBothEnds) {
  g_sysSave.GetGameData()->localFlags[549] = -7;
  g_sysConfig.GetData()->globalFlags[50] = 123;
  OpenFlag();
  EXPECT_EQ(Text(1001), "f0");
  EXPECT_EQ(Text(1099), "f49");
  EXPECT_EQ(Text(1103), "g0");
  EXPECT_EQ(Text(1201), "g49");
  Press(W::kIdLocalPrev);
  EXPECT_EQ(g_sysFlagWindow.GetLocalPage(), 0);
  // 550 local flags make eleven pages, so twelve presses run past the last, page 10.
  for (int i = 0; i < 12; ++i) Press(W::kIdLocalNext);
  EXPECT_EQ(g_sysFlagWindow.GetLocalPage(), 10);
  EXPECT_EQ(Text(1001), "f500");
  EXPECT_EQ(Text(1099), "f549");
  EXPECT_EQ(Text(1100), "-7");
  EXPECT_EQ(Text(1103), "g0");  // the global block keeps its page
  Press(W::kIdGlobalNext);
  EXPECT_EQ(Text(1103), "g50");
  EXPECT_EQ(Text(1104), "123");
  EXPECT_EQ(g_sysFlagWindow.GetGlobalPage(), 1);
}

TEST_F(FlagWindow, LastChangedFlagsAreDrawnOnWhiteOnTheirPages) {
  OpenFlag();
  g_sysSave.GetGameData()->localFlags[7] = 3;
  // The first argument picks the block: 0x00 the local flags, 0x40 the global ones.
  g_sysFlagWindow.FlagChanged(0x00, 7);
  g_sysFlagWindow.FlagChanged(0x40, 12);
  EXPECT_EQ(Text(LocalValueId(7)), "3");
  plat::PaintDialog(flag_);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(plat::IsDialogItemHighlighted(flag_, LocalValueId(i)), i == 7) << i;
    EXPECT_EQ(plat::IsDialogItemHighlighted(flag_, GlobalValueId(i)), i == 12) << i;
  }
  // Id first + 14 is the name label of flag 7; only its value label is highlighted.
  EXPECT_FALSE(plat::IsDialogItemHighlighted(flag_, W::kIdLocalNameFirst + 14));
  // Paging away clears the block's highlight, paging back brings it again.
  Press(W::kIdLocalNext);
  plat::PaintDialog(flag_);
  EXPECT_FALSE(plat::IsDialogItemHighlighted(flag_, LocalValueId(7)));
  EXPECT_TRUE(plat::IsDialogItemHighlighted(flag_, GlobalValueId(12)));
  Press(W::kIdLocalPrev);
  plat::PaintDialog(flag_);
  EXPECT_TRUE(plat::IsDialogItemHighlighted(flag_, LocalValueId(7)));
  // A change off the shown page leaves the highlight where it was.
  g_sysFlagWindow.FlagChanged(0x00, 260);
  // Flag 260 is on page 5 (250 to 299) in slot 10, so the label on page 0 keeps the highlight
  // until page 5 is shown.
  EXPECT_EQ(g_sysFlagWindow.GetHighlightedLocal(), LocalValueId(7));
  for (int i = 0; i < 5; ++i) Press(W::kIdLocalNext);
  EXPECT_EQ(g_sysFlagWindow.GetHighlightedLocal(), LocalValueId(10));
  // Refresh redraws without touching the highlights.
  g_sysFlagWindow.Refresh();
  EXPECT_EQ(g_sysFlagWindow.GetHighlightedLocal(), LocalValueId(10));
  EXPECT_EQ(g_sysFlagWindow.GetHighlightedGlobal(), GlobalValueId(12));
}

TEST_F(FlagWindow, ClickEditAndSetStoreTheValueWithoutWritingTheSystemFile) {
  g_sysSave.GetGameData()->localFlags[162] = 41;
  OpenFlag();
  for (int i = 0; i < 3; ++i) Press(W::kIdLocalNext);
  ClickCell(false, 1, 2);
  EXPECT_EQ(Text(W::kIdLocalEditName), "f162");
  EXPECT_EQ(Text(W::kIdLocalEdit), "41");
  for (int id : {1206, 1207, 1210}) EXPECT_TRUE(plat::IsDialogItemVisible(flag_, id)) << id;
  EXPECT_FALSE(plat::IsDialogItemVisible(flag_, 1209));
  EXPECT_EQ(plat::FocusedDialogItem(flag_), W::kIdLocalEdit);
  // The old "41" is selected, which is why the first key typed below replaces it instead of adding
  // to it.
  EXPECT_TRUE(plat::IsDialogItemSelected(flag_, W::kIdLocalEdit));
  Type("-905");  // replaces the selected text
  // Takes the 5 off "-905", so the 6 that follows makes "-906".
  plat::DialogKey(flag_, plat::kVkBack, 0);
  Type("6");
  // Goes by position instead of by command, so the button's place in the template is tested too.
  plat::DialogClick(flag_, 385 + 5, 106 + 5);  // SET
  EXPECT_EQ(g_sysSave.GetGameData()->localFlags[162], -906);
  EXPECT_EQ(Text(LocalValueId(12)), "-906");
  for (int id : {1206, 1207, 1210}) EXPECT_FALSE(plat::IsDialogItemVisible(flag_, id)) << id;

  // The global block, after showing it.
  Press(W::kIdToggleGlobal);
  // Twice the 197 of the half height, so one pixel short of the template's 395.
  EXPECT_EQ(Rect(flag_).height, 394);
  ClickCell(true, 4, 9);
  EXPECT_EQ(Text(W::kIdGlobalEditName), "g49");
  Type("99999999999");
  Press(W::kIdGlobalSet);
  // The eleven digits exceed 32 bits and are clamped, not wrapped.
  EXPECT_EQ(g_sysConfig.GetData()->globalFlags[49], INT32_MAX);
  EXPECT_EQ(Text(GlobalValueId(49)), "2147483647");
  // Text that is no number sets 0.
  g_sysConfig.GetData()->globalFlags[0] = 5;
  ClickCell(true, 0, 0);
  plat::SetDialogItemText(flag_, W::kIdGlobalEdit, "abc");
  Press(W::kIdGlobalSet);
  EXPECT_EQ(g_sysConfig.GetData()->globalFlags[0], 0);
  EXPECT_FALSE(dir_.Exists(MOSysConfig::kFileName));
  CloseAll();
  // The position file does appear in this directory, so the missing config file above means that
  // setting a flag didn't write it.
  EXPECT_TRUE(dir_.Exists(kFlagFile));
}

// The height is doubled from the halved 197 and halved back, so toggling repeatedly doesn't drift.
TEST_F(FlagWindow, GlobalToggleDoublesAndHalvesTheHeight) {
  OpenFlag();
  Press(W::kIdToggleGlobal);
  EXPECT_EQ(g_sysFlagWindow.GetTall(), 1);
  EXPECT_EQ(Rect(flag_).height, 394);
  Press(W::kIdToggleGlobal);
  EXPECT_EQ(g_sysFlagWindow.GetTall(), 0);
  EXPECT_EQ(Rect(flag_).height, 197);
}

TEST_F(FlagWindow, StatusLinesTakeZeroToTwelveAndIgnoreTheRest) {
  // Without a dialog nothing happens.
  g_sysFlagWindow.SetStatusLine(0, "3");
  g_sysFlagWindow.ClearStatus();
  g_sysFlagWindow.Refresh();
  OpenFlag();
  for (int i = 0; i < 13; ++i) g_sysFlagWindow.SetStatusLine(i, ("s" + std::to_string(i)).c_str());
  // Index 13 is the first past the end; the others are farther out or negative, down to the
  // smallest int.
  for (int i : {13, 21, -1, 1000, INT32_MIN}) g_sysFlagWindow.SetStatusLine(i, "bad");
  // Each line is stored with a space in front, which is why clearing leaves " " and not an empty
  // text.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Text(W::kIdStatusFirst + i), " s" + std::to_string(i)) << i;
  EXPECT_EQ(Text(1226), "");
  // A hidden window keeps taking its texts.
  plat::DialogKey(flag_, plat::kVkEscape, 0);
  // Written straight to the store with no FlagChanged, so the "8" at the end shows that
  // ClearStatus redraws the flag values as well.
  g_sysSave.GetGameData()->localFlags[1] = 8;
  g_sysFlagWindow.ClearStatus();
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Text(W::kIdStatusFirst + i), " ") << i;
  EXPECT_EQ(Text(LocalValueId(1)), "8");
}

TEST_F(FlagWindow, ScenarioWindowShrinksToTwoThirdsEachPress) {
  OpenSce();
  // Each press takes two thirds of the current size, rounded down: 731 gives 487, then 324, then
  // 216, and 489 gives 326, 217, 144.
  const int sizes[][2] = {{487, 326}, {324, 217}, {216, 144}};
  for (const auto& s : sizes) {
    plat::SendDialogMessage(sce_, plat::kMsgCommand, W::kIdShrink, 0);
    EXPECT_EQ(Rect(sce_).width, s[0]);
    EXPECT_EQ(Rect(sce_).height, s[1]);
  }
  EXPECT_EQ(Rect(sce_).left, 800);
  g_sysFlagWindow.SetScenarioLine(sce_, 1223, "12 MP 3");
  EXPECT_EQ(plat::DialogItemText(sce_, 1223), "12 MP 3");
  plat::SendDialogMessage(sce_, plat::kMsgCommand, plat::kDialogCancel, 0);
  EXPECT_FALSE(plat::IsDialogVisible(sce_));
}

// Leading spaces and one sign are accepted, and reading stops at the first character that is no
// digit. The twenty-digit cases exceed 64 bits too, so clamping must happen while the digits are
// read, not once at the end.
TEST(FlagWindowDecimal, ParsesLikeAnEditBoxAndSaturates) {
  struct Case {
    const char* text;
    int32_t value;
  } const cases[] = {
      {"123", 123}, {"-5", -5}, {"+7", 7}, {"  42", 42}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-", 0},
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(MOSysFlagWindow::ParseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(MOSysFlagWindow::ParseDecimal(nullptr), 0);
}

}  // namespace
