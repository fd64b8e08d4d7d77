// The authors' debug windows: the flag window (story flags page by page, the
// last changed flags marked, music and looped-sound status lines) and the
// scenario window (the source lines around the running instruction).
//
// This form has no dialogs: every operation is accepted and does nothing, so
// the interpreter, the save restore and the screens can call it in any mode.
#pragma once

#include <cstdint>

#include "platform/MessageQueue.h"

class MOSysFlagWindow {
 public:
  static constexpr int kStatusLineCount = 13;   // music, then looped-sound channels 1 to 12
  static constexpr int kScenarioLineCount = 26;
  static constexpr int kScenarioFirstLineId = 1211;

  MOSysFlagWindow();
  virtual ~MOSysFlagWindow();
  MOSysFlagWindow(const MOSysFlagWindow&) = delete;
  MOSysFlagWindow& operator=(const MOSysFlagWindow&) = delete;

  // Takes the flag window's dialog: pages 0, no highlights, no last changed flags.
  void Init(plat::WindowHandle dialog);
  // Redraws both flag blocks.
  void Refresh();
  // Kind 0x40: global flag n changed; any other kind: local flag n.
  void FlagChanged(uint8_t kind, int32_t n);
  // Status line i (0 music, 1 to 12 looped-sound channels) shows a space and the text.
  void SetStatusLine(int32_t line, const char* text);
  // Every status line a single space; both blocks redrawn.
  void ClearStatus();
  // The scenario window's line control id (1211 to 1236) shows the text.
  void SetScenarioLine(plat::WindowHandle dialog, int32_t controlId, const char* text);

  // Dialog procedures of the two windows.
  static intptr_t FlagDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static intptr_t ScenarioDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

  plat::WindowHandle GetDialog() const { return dialog_; }

 private:
  plat::WindowHandle dialog_ = nullptr;
  int32_t localPage_ = 0;
  int32_t globalPage_ = 0;
  int32_t tall_ = 0;
  int16_t lastLocal_ = -1;
  int16_t lastGlobal_ = -1;
};

extern MOSysFlagWindow g_sysFlagWindow;
