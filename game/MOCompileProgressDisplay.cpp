/*
 * Shows compile progress in the window caption for as long as the object lives.
 */
#include "game/MOCompileProgressDisplay.h"

#include "game/MOWinMain.h"
#include "platform/Window.h"

MOCompileProgressDisplay::MOCompileProgressDisplay(const char* title) : title_(title ? title : "") {
  plat::SetCompileProgress(this);
}

MOCompileProgressDisplay::~MOCompileProgressDisplay() {
  // Unregistered first, so no progress line can reach an object being destroyed.
  plat::SetCompileProgress(nullptr);
  if (shown_)
    if (plat::Window* window = MOGetWindow()) window->SetCaption(title_.c_str());
}

void MOCompileProgressDisplay::Show(const char* lineSjis) {
  if (plat::Window* window = MOGetWindow()) {
    window->SetCaption((title_ + "  " + (lineSjis ? lineSjis : "")).c_str());
    shown_ = true;
  }
  MODispatchWaiting();
}
