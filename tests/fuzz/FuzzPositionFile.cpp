// The debug windows' position files: any bytes as
// "FlagDebugWindowSetting.ini" and "SceDebugWindowSetting.ini", read as each
// window opens (headless dialogs) and written back as it closes.
#include <cstdint>

#include "FuzzGame.h"
#include "platform/Dialog.h"
#include "scenario/MOSysFlagWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  fuzz::GameDir();
  fuzz::WriteGameFile("FlagDebugWindowSetting.ini", data, size);
  fuzz::WriteGameFile("SceDebugWindowSetting.ini", data, size);
  plat::WindowHandle flag =
      plat::CreateDialog(MOSysFlagWindow::FlagDialogTemplate(), MOSysFlagWindow::FlagDialogProc, true);
  plat::WindowHandle scenario =
      plat::CreateDialog(MOSysFlagWindow::ScenarioDialogTemplate(), MOSysFlagWindow::ScenarioDialogProc, true);
  plat::DestroyDialog(scenario);
  plat::DestroyDialog(flag);
  return 0;
}
