#include "platform/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace plat {

namespace {

std::atomic<DisplayLostHandler> g_handler{nullptr};
std::atomic<pid_t> g_handlerProcess{0};
std::atomic<bool> g_ending{false};

// Xlib's I/O error handler must not return (Xlib would exit()).
int OnXIoError(Display*) { EndOnDisplayLost(); }

}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) {
  g_handlerProcess.store(getpid());
  g_handler.store(handler);
}

void EndOnDisplayLost() {
  // A break seen again while the handler runs (a second connection) ends at
  // once, and so does a forked child (SDL's message box): the game's state
  // there is a copy whose other threads do not exist.
  if (g_ending.exchange(true) || getpid() != g_handlerProcess.load()) std::_Exit(1);
  const DisplayLostHandler handler = g_handler.load();
  std::_Exit(handler ? handler() : 1);
}

void WatchX11Connection() { XSetIOErrorHandler(OnXIoError); }

}  // namespace plat
