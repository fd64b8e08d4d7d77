/*
 * Tells a compile when its progress line is due again and passes the line to the one registered
 * display.
 */
#include "platform/CompileProgress.h"

#include "platform/Clock.h"

namespace plat {

namespace {

constexpr uint32_t kIntervalMs = 33;

CompileProgress* g_progress = nullptr;
bool g_shown = false;
uint32_t g_lastShownMs = 0;

}  // namespace

void SetCompileProgress(CompileProgress* progress) {
  g_progress = progress;
  g_shown = false;
}

bool CompileProgressDue() {
  if (!g_progress) return false;
  // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x11 gives 33, so a line is
  // due.
  return !g_shown || TimeMs() - g_lastShownMs >= kIntervalMs;
}

void ShowCompileProgress(const char* lineSjis) {
  if (!g_progress) return;
  g_shown = true;
  g_lastShownMs = TimeMs();
  g_progress->Show(lineSjis);
}

}  // namespace plat
