// The recording dialog: what reaches the procedure from clicks and keys.
#include "platform/Dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Window.h"

namespace {

std::vector<std::string> g_calls;

intptr_t Recorder(plat::WindowHandle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == plat::kMsgCtlColorStatic) return wparam == 12 ? 1 : 0;
  g_calls.push_back(std::to_string(message) + ":" + std::to_string(wparam) + ":" +
                    std::to_string(plat::PointParamX(lparam)) + "," + std::to_string(plat::PointParamY(lparam)));
  return 1;
}

plat::DialogTemplate Sample() {
  plat::DialogTemplate t;
  t.caption = "T";
  t.width = 200;
  t.height = 100;
  t.left = -5;
  t.top = 7;
  using K = plat::DialogItemKind;
  t.items = {{K::kButton, 10, 0, 0, 50, 20, "B"}, {K::kEdit, 11, 0, 30, 50, 20, "12"},
             {K::kLabel, 12, 60, 0, 40, 20, "L"}, {K::kLabel, 13, 60, 30, 40, 20, "M"}};
  return t;
}

TEST(Dialog, ClicksAndKeysReachTheProcedureAsCommandsAndPoints) {
  g_calls.clear();
  plat::WindowHandle d = plat::CreateDialog(Sample(), Recorder, true);
  ASSERT_NE(d, nullptr);
  plat::DialogClick(d, 49, 19);   // the button, right and bottom edges exclusive
  plat::DialogClick(d, 50, 19);   // beside it
  plat::DialogClick(d, 70, 5);    // a label passes the click on
  plat::ShowDialogItem(d, 10, false);
  plat::DialogClick(d, 5, 5);     // a hidden button does not take it
  plat::DialogKey(d, plat::kVkEscape, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"272:0:0,0", "273:10:0,0", "513:0:50,19", "513:0:70,5", "513:0:5,5",
                                               "273:2:0,0"}));
  // Typing edits the focused edit box only; a click focuses without selecting.
  plat::DialogKey(d, '5', '5');
  EXPECT_EQ(plat::DialogItemText(d, 11), "12");
  plat::DialogClick(d, 5, 35);
  plat::DialogKey(d, '5', '5');
  plat::DialogKey(d, 'A', 'a');
  EXPECT_EQ(plat::DialogItemText(d, 11), "125");
  plat::FocusDialogItem(d, 11);
  plat::DialogKey(d, plat::kVkBack, 0);
  EXPECT_EQ(plat::DialogItemText(d, 11), "");
  // Texts copy bounded.
  char small[3];
  plat::SetDialogItemText(d, 13, "abcdef");
  EXPECT_EQ(plat::GetDialogItemText(d, 13, small, sizeof small), 2);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(plat::GetDialogItemText(d, 99, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  plat::PaintDialog(d);
  EXPECT_TRUE(plat::IsDialogItemHighlighted(d, 12));
  EXPECT_FALSE(plat::IsDialogItemHighlighted(d, 13));
  plat::DialogRect r;
  ASSERT_TRUE(plat::GetDialogRect(d, &r));
  EXPECT_EQ(r.left, -5);
  EXPECT_EQ(r.top, 7);
  plat::DestroyDialog(d);
  EXPECT_EQ(g_calls.back(), "2:0:0,0");
  EXPECT_FALSE(plat::IsDialog(d));
  // A gone or null handle is ignored everywhere.
  EXPECT_FALSE(plat::SetDialogItemText(d, 13, "x"));
  EXPECT_EQ(plat::SendDialogMessage(nullptr, plat::kMsgClose, 0, 0), 0);
  EXPECT_FALSE(plat::GetDialogRect(nullptr, &r));
  plat::DialogClick(nullptr, 0, 0);
  plat::MoveDialog(nullptr, 0, 0, 1, 1);
}

// A dialog whose window another program destroyed closes once, as by its
// close button, and is shown again only in a window of its own.
TEST(Dialog, AWindowDestroyedByAnotherProgramClosesTheDialogOnce) {
  struct Case {
    const char* what;
    bool shown;
    std::vector<std::string> calls;  // what the procedure hears
  } const cases[] = {
      {"shown", true, {"16:0:0,0"}},
      {"hidden", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::WindowHandle d = plat::CreateDialog(Sample(), Recorder, true);
    plat::ShowDialog(d, c.shown);
    g_calls.clear();
    plat::headless::InjectDialogGone(d);
    plat::PaintChangedDialogs();
    plat::PaintChangedDialogs();
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_FALSE(plat::IsDialogVisible(d));
    plat::ShowDialog(d, true);
    EXPECT_TRUE(plat::IsDialogVisible(d));
    plat::PaintChangedDialogs();
    EXPECT_TRUE(plat::IsDialogVisible(d));
    plat::DestroyDialog(d);
    EXPECT_EQ(g_calls.back(), "2:0:0,0");
  }
}

}  // namespace
