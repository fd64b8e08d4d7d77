// The display modes: 0 window with a 1024x768 client area, 1 full screen
// 1024x768, 2 full screen 1280x768 with the canvas centred between two side
// panels. The start-up resolution check, the wide-mode probe and the black
// mode-switch curtain (layer 2197, group 106).
#pragma once

#include <cstdint>

enum MODisplayMode : int32_t {
  kDisplayWindow = 0,
  kDisplayFull = 1,
  kDisplayWide = 2,
};

// Reads the desktop: below 1024x768 shows the message (caption = title) and
// answers false, the caller then ends the process with a non-zero code.
// Otherwise probes for a 1280x768 32-bit mode and answers true.
bool CheckDisplayResolution(const char* titleSjis);

int32_t GetDisplayMode();
bool IsWideModeAvailable();
// Tests and start-up.
void SetDisplayModeState(int32_t mode, bool wideAvailable);

// Canvas and screen (client) x differ by 128 in mode 2.
float CanvasToScreenX(float x);
float ScreenToCanvasX(float x);

// Shows the curtain. Both 0 asks for the wide mode: 1 and mode 2 when it is
// available, else 0 and mode 1. Any other size: 1 and mode 1.
int32_t SetFullScreenMode(int32_t width, int32_t height);
void SetWindowedMode();
void ShowModeSwitchCurtain();
