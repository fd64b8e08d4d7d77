// The debug windows without dialogs: state is kept, nothing is shown.
#include "scenario/MOSysFlagWindow.h"

MOSysFlagWindow g_sysFlagWindow;

MOSysFlagWindow::MOSysFlagWindow() {}
MOSysFlagWindow::~MOSysFlagWindow() {}

void MOSysFlagWindow::Init(plat::WindowHandle dialog) {
  dialog_ = dialog;
  localPage_ = 0;
  globalPage_ = 0;
  tall_ = 0;
  lastLocal_ = -1;
  lastGlobal_ = -1;
}

void MOSysFlagWindow::Refresh() {}

void MOSysFlagWindow::FlagChanged(uint8_t kind, int32_t n) {
  if (kind == 0x40) {
    lastGlobal_ = static_cast<int16_t>(n);
  } else {
    lastLocal_ = static_cast<int16_t>(n);
  }
}

void MOSysFlagWindow::SetStatusLine(int32_t line, const char* text) {}
void MOSysFlagWindow::ClearStatus() {}
void MOSysFlagWindow::SetScenarioLine(plat::WindowHandle dialog, int32_t controlId, const char* text) {}

intptr_t MOSysFlagWindow::FlagDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam,
                                         intptr_t lparam) {
  return 0;
}

intptr_t MOSysFlagWindow::ScenarioDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam,
                                             intptr_t lparam) {
  return 0;
}
