// The debug windows fed by the interpreter: status lines from a running
// snippet and the scenario window following the running line.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "app/MOSysMain.h"
#include "platform/Dialog.h"
#include "scenario/MOSysFlagWindow.h"
#include "SceRunSupport.h"

namespace {

using scerun::Lines;

// The recording host, but the debug windows are the real ones.
class WindowHost : public scerun::RecordingHost {
 public:
  void FlagChanged(uint8_t kind, int32_t n) override { MOSceHost::FlagChanged(kind, n); }
  void SetStatusLine(int32_t line, const char* text) override { MOSceHost::SetStatusLine(line, text); }
  void SetScenarioLine(plat::WindowHandle d, int32_t id, const char* text) override {
    MOSceHost::SetScenarioLine(d, id, text);
  }
};

class DebugWindowRun : public scerun::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    MOSceHost::Register(&windowHost);
    oldBase_ = g_sysMain.GetBasePath();
    g_sysMain.SetBasePath(dir_.path().c_str());
    flag_ = plat::CreateDialog(MOSysFlagWindow::FlagDialogTemplate(), MOSysFlagWindow::FlagDialogProc, true);
    g_sysFlagWindow.Init(flag_);
    g_sysFlagWindow.Refresh();
  }
  void TearDown() override {
    g_sysFlagWindow.Init(nullptr);
    g_sceMain.SetDebugDialog(nullptr);
    plat::DestroyDialog(flag_);
    plat::DestroyDialog(sce_);
    g_sysMain.SetBasePath(oldBase_.c_str());
    RunFixture::TearDown();
  }
  std::string Status(int i) { return plat::DialogItemText(flag_, MOSysFlagWindow::kIdStatusFirst + i); }

  WindowHost windowHost;
  std::string oldBase_;
  plat::WindowHandle flag_ = nullptr;
  plat::WindowHandle sce_ = nullptr;
};

TEST_F(DebugWindowRun, MusicAndLoopsNameTheirLinesAndClearThem) {
  std::string source = "MP 7\n";
  for (int c = 1; c <= 21; ++c) source += "SEPLAD " + std::to_string(c) + " s" + std::to_string(c) + "\n";
  source += "KeyWait\n";
  for (int c = 1; c <= 12; c += 2) source += "SEPLSAD " + std::to_string(c) + "\n";
  source += "MS\nKeyWait\nSEPLSADALL\nKeyWait\n";
  Load(source);
  g_sceMain.Run(0, 0);
  EXPECT_EQ(Status(0), " 7");
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(Status(c), " s" + std::to_string(c)) << c;
  EXPECT_EQ(plat::DialogItemText(flag_, 1226), "");  // channels 13 to 21 have no line
  g_sceMain.Run(0, 0);
  // A stopped sound's line shows a single space, as a cleared one does.
  for (int c = 0; c <= 12; ++c)
    EXPECT_EQ(Status(c), c != 0 && c % 2 == 0 ? " s" + std::to_string(c) : " ") << c;
  g_sceMain.Run(0, 0);
  for (int c = 0; c <= 12; ++c) EXPECT_EQ(Status(c), " ") << c;
  // A new game clears them.
  g_sysFlagWindow.ClearStatus();
  for (int c = 0; c <= 12; ++c) EXPECT_EQ(Status(c), " ") << c;
}

TEST_F(DebugWindowRun, FlagsTheScenarioSetsAreShownAndMarked) {
  Load("FlagSet f7 70\nFlagSet g12 120\nKeyWait\n");
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugFlagWindow));
  g_sceMain.Run(0, 0);
  plat::PaintDialog(flag_);
  EXPECT_TRUE(plat::IsDialogItemHighlighted(flag_, 1002 + 2 * 7));
  EXPECT_TRUE(plat::IsDialogItemHighlighted(flag_, 1104 + 2 * 12));
  EXPECT_EQ(g_sysFlagWindow.GetHighlightedLocal(), 1016);
  EXPECT_EQ(g_sysFlagWindow.GetHighlightedGlobal(), 1128);
}

TEST_F(DebugWindowRun, ScenarioWindowMarksTheRunningLineOnRowTwelve) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += "FlagSet f1 " + std::to_string(i) + "\n";
  dir_.Write("morvelin_sce.txt", "CompileLevel 2\n" + source);
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompilePlay);
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugScenarioWindow));
  sce_ = plat::CreateDialog(MOSysFlagWindow::ScenarioDialogTemplate(), MOSysFlagWindow::ScenarioDialogProc, true);
  g_sceMain.SetDebugDialog(sce_);
  for (int i = 0; i < 20; ++i) StepOnce();
  // Twenty instructions run: the 20th, "FlagSet f1 19", is source line 21.
  EXPECT_EQ(plat::DialogItemText(sce_, 1223), "21 FlagSet f1 19");
  EXPECT_EQ(plat::DialogItemText(sce_, 1211), "9 FlagSet f1 7");
  EXPECT_EQ(plat::DialogItemText(sce_, 1236), "34 FlagSet f1 32");
  // Past the source's last line the rows read a blank.
  for (int i = 0; i < 20; ++i) StepOnce();
  EXPECT_EQ(plat::DialogItemText(sce_, 1223), "41 FlagSet f1 39");
  EXPECT_EQ(plat::DialogItemText(sce_, 1236), " ");
}

// A damaged line map may hold any line number: those at the ends of the
// range show no line.
TEST_F(DebugWindowRun, LineNumbersAtTheEndsOfTheRangeShowNothing) {
  dir_.Write("morvelin_sce.txt", "CompileLevel 2\nFlagSet f1 1\nFlagSet f1 2\nFlagSet f1 3\nKeyWait\n");
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompilePlay);
  std::string map = dir_.Read("modebug.bin");
  ASSERT_GE(map.size(), 32u);
  const int32_t lines[] = {INT32_MIN, INT32_MIN + 3, INT32_MAX};
  for (size_t i = 0; 8 * i + 8 <= map.size(); ++i) std::memcpy(&map[8 * i + 4], &lines[i % 3], 4);
  dir_.Write("modebug.bin", map);
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugScenarioWindow));
  sce_ = plat::CreateDialog(MOSysFlagWindow::ScenarioDialogTemplate(), MOSysFlagWindow::ScenarioDialogProc, true);
  g_sceMain.SetDebugDialog(sce_);
  for (int i = 0; i < 4; ++i) StepOnce();
  for (int id = 1211; id <= 1236; ++id) EXPECT_EQ(plat::DialogItemText(sce_, id), "") << id;
}

}  // namespace
