/*
 * Keeps X protocol errors from ending the program and decides which of them are worth a line on
 * stderr. Windows are watched by id; a window error about one, or its DestroyNotify passed through
 * NoteX11Event, marks it gone, and later errors that follow from the loss stay quiet. A window
 * must be watched before its events arrive, or its end is not recorded. The show and destroy
 * helpers put made-up events on Xlib's queue, so that SDL's waits for a map or unmap end even when
 * the server sends none.
 */
#include "platform/X11Errors.h"

// Before the X headers: they define short macro names.
#include "platform/Window.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

// Last: the X headers it brings define short macro names.
#include <SDL_syswm.h>

namespace plat {

namespace {

// Once gone is set it stays set until the id is watched afresh. endTold is set by the first error
// after the loss, even when that error prints nothing.
struct Watched {
  bool ownerTellsEnd = true;
  bool gone = false;
  bool endTold = false;
  unsigned long frame = 0;  // its parent, where a window manager put it
};

// The handler runs on whichever thread reads a connection.
std::mutex g_mutex;
std::map<unsigned long, Watched> g_watched;
std::set<std::tuple<int, int, int>> g_told;  // error code, request, minor request

// A destroyed window can come back as either code: requests that accept pixmaps too report
// BadDrawable.
bool IsWindowError(int code) { return code == BadWindow || code == BadDrawable; }

// Like the two helpers below, reads the map without locking, so the caller holds g_mutex. A frame
// of 0 means none, so id 0 would match unframed windows; the caller rules it out first.
bool IsFrame(unsigned long id) {
  return std::any_of(g_watched.begin(), g_watched.end(), [id](const auto& e) { return e.second.frame == id; });
}

// A watched window is gone; one whose owner tells its end.
bool AnyGone() {
  return std::any_of(g_watched.begin(), g_watched.end(), [](const auto& e) { return e.second.gone; });
}
bool OwnersWindowGone() {
  return std::any_of(g_watched.begin(), g_watched.end(),
                     [](const auto& e) { return e.second.gone && e.second.ownerTellsEnd; });
}

// Xlib calls this outside its display lock; it must send no request.
int OnXError(Display* display, XErrorEvent* e) {
  if (!TakeX11Error(e->error_code, e->request_code, e->minor_code, e->resourceid)) return 0;
  char text[160] = "";
  XGetErrorText(display, e->error_code, text, sizeof text);
  char request[96] = "";
  // Core requests have numbers below 128 and names in Xlib's error database. Extension numbers are
  // handed out by the server at run time, so those print as major.minor, such as 130.3.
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
  // Xlib ignores the value; returning at all is what keeps the program running, as Xlib's default
  // handler exits.
  return 0;
}

}  // namespace

void InstallX11ErrorHandler() { XSetErrorHandler(OnXError); }

// True when the error deserves a line. The order matters: the watched window itself first, then
// side effects of a loss, then the once-per-kind rule.
bool TakeX11Error(int code, int request, int minorRequest, unsigned long resource) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = resource != 0 ? g_watched.find(resource) : g_watched.end();
  if (it != g_watched.end()) {
    Watched& w = it->second;
    w.gone = w.gone || IsWindowError(code);
    if (w.gone) {
      // The one line of its end: the first error about it.
      const bool tell = !w.ownerTellsEnd && !w.endTold && !OwnersWindowGone();
      w.endTold = true;
      return tell;
    }
  }
  // The frame dies along with the window inside it, so its errors bring no news.
  if (it == g_watched.end() && resource != 0 && IsWindowError(code) && IsFrame(resource)) return false;
  // BadGC carries the id of a graphics context, which cannot be matched to a window; while a
  // watched window is gone it is put down to that loss.
  if (code == BadGC && AnyGone()) return false;
  if (IsWindowError(code) && OwnersWindowGone()) return false;
  // The resource is not part of the key: code 8 of request 42 is told for the first window and
  // stays quiet for a second one.
  return g_told.insert({code, request, minorRequest}).second;
}

void WatchX11Window(unsigned long id, bool ownerTellsEnd) {
  if (id == 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  // One window whose owner tells its end at a time: a new one ends the
  // teardown of the last.
  if (ownerTellsEnd) std::erase_if(g_watched, [](const auto& e) { return e.second.ownerTellsEnd; });
  // Overwrites an older entry, so an id the server hands out again starts as not gone and without
  // a frame.
  g_watched[id] = Watched{ownerTellsEnd};
}

// A gone window keeps its entry, because errors for requests already sent can still arrive after
// its owner lets go of it.
void UnwatchX11Window(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_watched.find(id);
  if (it != g_watched.end() && !it->second.gone) g_watched.erase(it);
}

void NoteX11WindowDestroyed(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_watched.find(id);
  if (it != g_watched.end()) it->second.gone = true;
}

void NoteX11WindowReparented(unsigned long id, unsigned long parent) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_watched.find(id);
  if (it != g_watched.end()) it->second.frame = parent;
}

void NoteX11Event(const void* sdlEvent) {
  const SDL_Event* e = static_cast<const SDL_Event*>(sdlEvent);
  // SDL delivers these events only while SDL_SYSWMEVENT is enabled. The subsystem is checked
  // before the x11 member of the union is read.
  if (e->type != SDL_SYSWMEVENT || !e->syswm.msg || e->syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e->syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify) NoteX11WindowDestroyed(x.xdestroywindow.window);
  // Back on the root window (the window manager ended): no frame.
  if (x.type == ReparentNotify)
    NoteX11WindowReparented(x.xreparent.window,
                            x.xreparent.parent == DefaultRootWindow(x.xreparent.display) ? 0 : x.xreparent.parent);
}

bool IsX11WindowGone(unsigned long id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_watched.find(id);
  return it != g_watched.end() && it->second.gone;
}

namespace {

// What the X11 driver knows of an SDL window; false on other drivers.
bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  // SDL reads the version to learn the layout of the struct, so it must be filled in before the
  // query.
  SDL_VERSION(&info->version);
  return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

unsigned long X11WindowId(void* sdlWindow) {
  SDL_SysWMinfo info;
  return X11Info(static_cast<SDL_Window*>(sdlWindow), &info) ? info.info.x11.window : 0;
}

void DestroyGoneX11Window(void* sdlWindow) {
  if (!sdlWindow) return;
  SDL_Window* window = static_cast<SDL_Window*>(sdlWindow);
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) {
    SDL_DestroyWindow(window);
    return;
  }
  Display* display = info.info.x11.display;
  ::Window id = info.info.x11.window;
  // SDL may wait for an UnmapNotify while it hides the window it destroys, and a window already
  // gone will send none. This one, put at the head of the queue, ends such a wait.
  XEvent unmap{};
  unmap.xunmap.type = UnmapNotify;
  unmap.xunmap.send_event = True;
  unmap.xunmap.display = display;
  unmap.xunmap.event = unmap.xunmap.window = id;
  XPutBackEvent(display, &unmap);
  SDL_DestroyWindow(window);
  auto isPutBack = [](Display*, XEvent* e, XPointer w) -> Bool {
    return e->type == UnmapNotify && e->xunmap.send_event && e->xunmap.window == *reinterpret_cast<::Window*>(w);
  };
  XEvent left;
  // Takes the made-up event back if SDL did not use it; XCheckIfEvent does not block. The id and
  // display are copies from before the destruction, and the display connection outlives the
  // window.
  XCheckIfEvent(display, &left, isPutBack, reinterpret_cast<XPointer>(&id));
}

void ShowX11Window(void* sdlWindow) {
  if (!sdlWindow) return;
  SDL_Window* window = static_cast<SDL_Window*>(sdlWindow);
  SDL_SysWMinfo info;
  if (!X11Info(window, &info) || (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) {
    SDL_ShowWindow(window);
    return;
  }
  Display* display = info.info.x11.display;
  ::Window id = info.info.x11.window;
  auto isMap = [](Display*, XEvent* e, XPointer w) -> Bool {
    return e->type == MapNotify && e->xmap.window == *reinterpret_cast<::Window*>(w);
  };
  auto isPutBack = [](Display*, XEvent* e, XPointer w) -> Bool {
    return e->type == MapNotify && e->xmap.send_event && e->xmap.window == *reinterpret_cast<::Window*>(w);
  };
  XWindowAttributes attributes;
  // A failed query counts as not mapped, so a window that is gone takes the bounded wait below.
  const bool mapped = XGetWindowAttributes(display, id, &attributes) && attributes.map_state != IsUnmapped;
  bool putBack = false;
  if (!mapped) {
    // Mapped here, its map taken as SDL's wait would take it.
    XMapRaised(display, id);
    XFlush(display);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMapPatienceMs);
    bool seen = false;
    XEvent e;
    // XCheckIfEvent also reads what the server sent, errors included. If the map request fails
    // with BadWindow, OnXError marks the watched window gone and the next check ends the loop.
    while (!(seen = XCheckIfEvent(display, &e, isMap, reinterpret_cast<XPointer>(&id)))) {
      if (CloseSignalled() || IsX11WindowGone(id) || std::chrono::steady_clock::now() >= until) break;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      // Sleeps until data arrives, at most 10 ms, so a close signal or the deadline is noticed
      // soon on a silent connection.
      poll(&fd, 1, 10);
    }
    // No map was seen, so SDL's own wait could last forever; the made-up MapNotify lets it finish.
    if (!seen) {
      XEvent map{};
      map.xmap.type = MapNotify;
      map.xmap.send_event = True;
      map.xmap.display = display;
      map.xmap.event = map.xmap.window = id;
      XPutBackEvent(display, &map);
      putBack = true;
    }
  }
  SDL_ShowWindow(window);
  XEvent left;
  // If SDL left the made-up event unused, it is removed here. Matching on send_event leaves a late
  // MapNotify from the server in the queue.
  if (putBack) XCheckIfEvent(display, &left, isPutBack, reinterpret_cast<XPointer>(&id));
}

}  // namespace plat
