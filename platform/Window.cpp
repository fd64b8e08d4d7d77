#include "platform/Window.h"

namespace plat {

bool IsKeyHeld(int vk) { return false; }
bool IsWindowActive(WindowHandle window) { return window != nullptr; }
bool GetCursorPos(WindowHandle window, int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  return false;
}

}  // namespace plat
