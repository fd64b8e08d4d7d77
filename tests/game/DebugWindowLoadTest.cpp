// The flag window after a saved game is restored: it shows the loaded flags.
#include <gtest/gtest.h>

#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "game/MOGameHost.h"
#include "platform/Dialog.h"
#include "scenario/MOSysFlagWindow.h"
#include "tests/scenario/SceRunSupport.h"

namespace {

// Saves a record with known flags, restores it and reads the flag dialog's items to see that they
// follow. The fixture registers the real game host over the scenario fixture and opens the dialog
// headless with the base path in the test's directory. The dialog must go before the old path
// returns.
class DebugWindowLoad : public scerun::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    MOAppHost::Register(&g_gameHost);
    g_sysSave.ClearSlot(9);
    Load("first\n");
    oldBase_ = g_sysMain.GetBasePath();
    g_sysMain.SetBasePath(dir_.path().c_str());
    flag_ = plat::CreateDialog(MOSysFlagWindow::FlagDialogTemplate(), MOSysFlagWindow::FlagDialogProc, true);
    g_sysFlagWindow.Init(flag_);
  }
  void TearDown() override {
    g_sysFlagWindow.Init(nullptr);
    plat::DestroyDialog(flag_);
    g_sysMain.SetBasePath(oldBase_.c_str());
    g_sysSave.ClearSlot(9);
    g_sysSave.ResetCurrent();
    MOAppHost::Register(nullptr);
    RunFixture::TearDown();
  }
  std::string oldBase_;
  plat::WindowHandle flag_ = nullptr;
};

TEST_F(DebugWindowLoad, TheRestoreRedrawsTheLoadedFlags) {
  MOSaveSlot saved{};
  saved.resumeOffset = 8;
  saved.cardResumeOffset = 0;
  for (int32_t& s : saved.choiceSwitch) s = 1;
  saved.localFlags[3] = 33;
  saved.localFlags[49] = -1;
  *g_sysSave.GetGameData() = saved;
  ASSERT_TRUE(g_sysSave.SaveSlot(9));
  g_sysSave.ResetCurrent();
  // Shows 0 first, so the 33 below can come only from the load, which must redraw without another
  // Refresh.
  g_sysFlagWindow.Refresh();
  EXPECT_EQ(plat::DialogItemText(flag_, 1002 + 2 * 3), "0");
  ASSERT_TRUE(g_sysSave.LoadSlot(9));
  EXPECT_EQ(plat::DialogItemText(flag_, 1002 + 2 * 3), "33");
  // Flag n is item 1002 + 2n, so flag 49 is item 1100.
  EXPECT_EQ(plat::DialogItemText(flag_, 1100), "-1");
}

}  // namespace
