// Display modes, the resolution check and the mode-switch curtain.
#include "app/MODisplayMode.h"

#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace {

int32_t g_displayMode = kDisplayWindow;
// Set by the start-up probe; SetFullScreenMode refuses the wide mode while it is false.
bool g_wideAvailable = false;

constexpr uint32_t kCurtainMs = 400;

// "現在の解像度ではゲームをプレイできません。\r\n1024x768 以上の設定でゲームを起動してください。"
const char kLowResolutionText[] =
    "\x8C\xBB\x8D\xDD\x82\xCC\x89\xF0\x91\x9C\x93x\x82\xC5\x82\xCD\x83Q\x81[\x83\x80\x82\xF0\x83v\x83\x8C\x83"
    "C\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81"
    "B\x0D\x0A"
    "1024x768 \x88\xC8\x8F\xE3\x82\xCC\x90\xDD\x92\xE8\x82\xC5\x83Q\x81[\x83\x80\x82\xF0\x8BN\x93\xAE\x82\xB5\x82"
    "\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81"
    "B";

}  // namespace

bool CheckDisplayResolution(const char* titleSjis) {
  // Both states are reset before the first return, so a failed check leaves window mode without a
  // wide mode.
  g_displayMode = kDisplayWindow;
  g_wideAvailable = false;
  plat::ScreenMode desktop;
  if (!plat::GetDesktopMode(&desktop) || desktop.width < 1024 || desktop.height < 768) {
    plat::ShowMessageBox(kLowResolutionText, titleSjis, plat::kBoxOk);
    return false;
  }
  // The wide mode counts only on the desktop's own device and only if the platform's test accepts
  // it; the first such mode settles the question.
  for (const plat::ScreenMode& mode : plat::ListScreenModes()) {
    if (mode.width == 1280 && mode.height == 768 && mode.bitsPerPixel == 32 && mode.device == desktop.device &&
        plat::TestScreenMode(mode)) {
      g_wideAvailable = true;
      break;
    }
  }
  return true;
}

int32_t GetDisplayMode() { return g_displayMode; }
bool IsWideModeAvailable() { return g_wideAvailable; }

void SetDisplayModeState(int32_t mode, bool wideAvailable) {
  g_displayMode = mode;
  g_wideAvailable = wideAvailable;
}

// The side panels share 1280 - 1024 = 256 pixels, 128 on each side: in the wide mode canvas x 0 is
// screen x 128 and canvas x 1023 is screen x 1151. The other modes need no shift.
float CanvasToScreenX(float x) { return g_displayMode == kDisplayWide ? x + 128.0f : x; }
float ScreenToCanvasX(float x) { return g_displayMode == kDisplayWide ? x - 128.0f : x; }

int32_t SetFullScreenMode(int32_t width, int32_t height) {
  // The curtain goes up while g_displayMode still holds the old mode.
  ShowModeSwitchCurtain();
  const bool wide = width == 0 && height == 0;
  // The 0 reports that the wide mode was refused, not that nothing changed: the state has already
  // become the 1024x768 full screen.
  if (wide && !g_wideAvailable) {
    g_displayMode = kDisplayFull;
    return 0;
  }
  g_displayMode = wide ? kDisplayWide : kDisplayFull;
  return 1;
}

void SetWindowedMode() {
  ShowModeSwitchCurtain();
  g_displayMode = kDisplayWindow;
}

void ShowModeSwitchCurtain() {
  MOLayer curtain;
  // One layer of the canvas size, alone under its own group id as far as this fade is concerned,
  // faded in over 400 ms.
  curtain.id = kLayerModeCurtain;
  curtain.width = 1024;
  curtain.height = 768;
  curtain.group = kGroupModeCurtain;
  curtain.inUse = 1;
  curtain.visible = 1;
  g_layerControl.SetLayer(&curtain);
  g_layerControl.FadeInGroup(kGroupModeCurtain, kCurtainMs);
  // An open movie stops keeping its position, so it goes on after the reset.
  if (g_dshow.Update() == 1) g_dshow.Stop(1);
}
