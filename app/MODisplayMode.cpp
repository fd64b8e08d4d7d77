// Display modes, the resolution check and the mode-switch curtain.
#include "app/MODisplayMode.h"

namespace {
int32_t g_displayMode = 0;
bool g_wideAvailable = false;
}  // namespace

bool CheckDisplayResolution(const char* titleSjis) { return true; }
int32_t GetDisplayMode() { return g_displayMode; }
bool IsWideModeAvailable() { return g_wideAvailable; }
void SetDisplayModeState(int32_t mode, bool wideAvailable) {
  g_displayMode = mode;
  g_wideAvailable = wideAvailable;
}
float CanvasToScreenX(float x) { return g_displayMode == kDisplayWide ? x + 128.0f : x; }
float ScreenToCanvasX(float x) { return g_displayMode == kDisplayWide ? x - 128.0f : x; }
int32_t SetFullScreenMode(int32_t width, int32_t height) { return 0; }
void SetWindowedMode() {}
void ShowModeSwitchCurtain() {}
