#include "app/MOAppHost.h"
#include "app/MODisplayMode.h"
#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "support/GlobalDefaults.h"

namespace testing_support {

void ResetAppGlobals() {
  // The stage manager, its screens and its sound device.
  g_sysMain.ResetForTests();
  MOAppHost::Register(nullptr);
  SetDisplayModeState(kDisplayWindow, false);
  // Input, widgets and the yes/no box.
  MOInputControl::SetSource(nullptr);
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
  g_inputControl.DisableAllHitRects();
  g_userInterface.Init();
  g_userInterface.SetScrollHook(nullptr);
  g_systemMessageBox.Close();
  // Settings, the running game and the save slots.
  g_sysConfig = MOSysConfig();
  *g_sysSave.GetGameData() = MOSaveSlot{};
  for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
}

}  // namespace testing_support
