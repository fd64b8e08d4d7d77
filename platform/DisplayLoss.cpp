#include "platform/DisplayLoss.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

namespace plat {

namespace {

std::atomic<DisplayLostHandler> g_handler{nullptr};
std::atomic<bool> g_ending{false};

// Xlib's I/O error handler must not return (Xlib would exit()).
int OnXIoError(Display*) { EndOnDisplayLost(); }

}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_handler.store(handler); }

void EndOnDisplayLost() {
  // A break seen again while the handler runs (a second connection) ends at once.
  if (g_ending.exchange(true)) std::_Exit(1);
  const DisplayLostHandler handler = g_handler.load();
  std::_Exit(handler ? handler() : 1);
}

void WatchX11Connection() { XSetIOErrorHandler(OnXIoError); }

}  // namespace plat
