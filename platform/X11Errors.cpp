#include "platform/X11Errors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

namespace plat {

namespace {

// The handler runs on whichever thread reads a connection.
std::mutex g_mutex;
unsigned long g_watched = 0;
bool g_gone = false;
std::set<std::tuple<int, int, int>> g_told;  // error code, request, minor request

bool IsWindowError(int code) { return code == BadWindow || code == BadDrawable; }
// After the window is gone: also a graphics context SDL asked for on it,
// which was never made, and is freed as SDL cleans up.
bool IsTeardownError(int code) { return IsWindowError(code) || code == BadGC; }

// Xlib calls this outside its display lock; it must send no request.
int OnXError(Display* display, XErrorEvent* e) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_watched != 0 && e->resourceid == g_watched && IsWindowError(e->error_code)) g_gone = true;
    if (g_gone && IsTeardownError(e->error_code)) return 0;
    if (!g_told.insert({e->error_code, e->request_code, e->minor_code}).second) return 0;
  }
  char text[160] = "";
  XGetErrorText(display, e->error_code, text, sizeof text);
  char request[96] = "";
  if (e->request_code < 128) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", e->request_code);
    XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
  }
  char name[128];
  if (request[0]) std::snprintf(name, sizeof name, "%s (%d)", request, e->request_code);
  else std::snprintf(name, sizeof name, "%d.%d", e->request_code, e->minor_code);
  std::fprintf(stderr, "morvelin: X error %s of request %s on 0x%lx; the game goes on\n", text, name,
               e->resourceid);
  return 0;
}

}  // namespace

void InstallX11ErrorHandler() { XSetErrorHandler(OnXError); }

void WatchX11Window(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_watched = id;
  g_gone = false;
}

void UnwatchX11Window(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_watched == id && !g_gone) g_watched = 0;
}

void NoteX11WindowDestroyed(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (id != 0 && id == g_watched) g_gone = true;
}

bool IsX11WindowGone(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return id != 0 && id == g_watched && g_gone;
}

}  // namespace plat
