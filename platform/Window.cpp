#include "platform/Window.h"

#include "platform/Dialog.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/DisplayLoss.h"
#include "platform/GfxWindowPresenter.h"
#include "platform/Headless.h"
#include "platform/PeriodicTimer.h"
#include "platform/ShutdownGuard.h"
#include "platform/SjisText.h"
#include "platform/X11Errors.h"

namespace plat {

namespace {

constexpr uint32_t kCtrlRepeatDelayMs = 500;
constexpr uint32_t kCtrlRepeatMs = 33;
constexpr auto kDisplayPatience = std::chrono::milliseconds(1500);
constexpr auto kDisplayRetryStep = std::chrono::milliseconds(100);
// lparam bits of key messages: the key was down before (a repeat), Alt held.
constexpr intptr_t kKeyRepeatBit = intptr_t{1} << 30;
constexpr intptr_t kKeyAltBit = intptr_t{1} << 29;

Window* g_current = nullptr;
std::mutex g_stateMutex;
bool g_held[256] = {};
int g_cursorX = 0, g_cursorY = 0;  // as of the last mouse message taken
std::atomic<bool> g_headlessFocus{true};
std::atomic<bool> g_headlessGone{false};
std::atomic<int> g_closeSignals{0};
int g_closeSignalsSeen = 0;
int g_closeSignalsAtStart = 0;

// Keyboard translation state shared by the SDL path and the injectors.
struct KeyTranslation {
  bool alt = false;       // Alt is down
  bool altAlone = false;  // and no other key went down since
  bool ctrl = false;
  uint32_t ctrlNextRepeat = 0;
  int cursorX = 0, cursorY = 0;  // last position posted (for wheel messages)
  uintptr_t buttons = 0;
};
KeyTranslation g_keys;

struct HeadlessDisplay {
  ScreenMode desktop{1920, 1080, 32, "headless"};
  std::vector<ScreenMode> modes{{1920, 1080, 32, "headless"}, {1280, 768, 32, "headless"},
                                {1024, 768, 32, "headless"}};
};
HeadlessDisplay g_display;

bool WrapPassed(uint32_t now, uint32_t mark) { return now - mark < 0x80000000u; }

void PostKey(uint32_t id, int vk, intptr_t lparam) {
  MessageQueue::Main().Post(Message{id, static_cast<uintptr_t>(vk), lparam});
}

// One key press or release as the window would report it: keys with Alt,
// Alt itself and F10 are system keys; F10, and Alt released alone, ask for
// the menu; Alt+F4 asks to close.
void TranslateKey(int vk, bool down, bool repeat) {
  if (vk <= 0 || vk > 255) return;
  if (vk == kVkMenu) {
    if (down) {
      if (!repeat) g_keys.altAlone = true;
      g_keys.alt = true;
      PostKey(kMsgSysKeyDown, vk, kKeyAltBit | (repeat ? kKeyRepeatBit : 0));
    } else {
      g_keys.alt = false;
      PostKey(kMsgSysKeyUp, vk, 0);
      if (g_keys.altAlone) MessageQueue::Main().Post(Message{kMsgSysCommand, kSysCommandKeyMenu, 0});
      g_keys.altAlone = false;
    }
    return;
  }
  if (down) g_keys.altAlone = false;
  if (vk == kVkControl) {
    if (down && !repeat) {
      g_keys.ctrl = true;
      g_keys.ctrlNextRepeat = TimeMs() + kCtrlRepeatDelayMs;
    } else if (!down) {
      g_keys.ctrl = false;
    }
  }
  const bool system = g_keys.alt || vk == kVkF10;
  const intptr_t l = (g_keys.alt ? kKeyAltBit : 0) | (down && repeat ? kKeyRepeatBit : 0);
  if (system) {
    PostKey(down ? kMsgSysKeyDown : kMsgSysKeyUp, vk, l);
    if (down && vk == kVkF10) MessageQueue::Main().Post(Message{kMsgSysCommand, kSysCommandKeyMenu, 0});
    if (down && !repeat && vk == kVkF4 && g_keys.alt)
      MessageQueue::Main().Post(Message{kMsgSysCommand, kSysCommandClose, 0});
    return;
  }
  PostKey(down ? kMsgKeyDown : kMsgKeyUp, vk, l);
}

// The stand-in repeats Ctrl while it is held (X11 repeats no modifier).
void RepeatCtrl(bool focused) {
  if (!g_keys.ctrl || !focused) return;
  const uint32_t now = TimeMs();
  if (!WrapPassed(now, g_keys.ctrlNextRepeat)) return;
  g_keys.ctrlNextRepeat = now + kCtrlRepeatMs;
  PostKey(kMsgKeyDown, kVkControl, kKeyRepeatBit | (g_keys.alt ? kKeyAltBit : 0));
}

void PostButton(int button, bool down, int x, int y) {
  uint32_t id;
  uintptr_t bit;
  switch (button) {
    case 1: id = down ? kMsgLButtonDown : kMsgLButtonUp; bit = kMouseLeft; break;
    case 2: id = down ? kMsgRButtonDown : kMsgRButtonUp; bit = kMouseRight; break;
    case 3: id = down ? kMsgMButtonDown : kMsgMButtonUp; bit = kMouseMiddle; break;
    default: return;
  }
  if (down) g_keys.buttons |= bit; else g_keys.buttons &= ~bit;
  g_keys.cursorX = x;
  g_keys.cursorY = y;
  MessageQueue::Main().Post(Message{id, g_keys.buttons, MakePointParam(x, y)});
}

void PostMove(int x, int y, uintptr_t buttons) {
  g_keys.cursorX = x;
  g_keys.cursorY = y;
  MessageQueue::Main().PostMerged(Message{kMsgMouseMove, buttons, MakePointParam(x, y)});
}

void PostWheel(int delta) {
  if (delta == 0) return;
  MessageQueue::Main().Post(
      Message{kMsgMouseWheel, MakeWheelParam(delta, g_keys.buttons), MakePointParam(g_keys.cursorX, g_keys.cursorY)});
}

void PostCloseSignals() {
  const int n = g_closeSignals.load();
  if (n == g_closeSignalsSeen) return;
  g_closeSignalsSeen = n;
  MessageQueue::Main().Post(Message{kMsgClose, 0, 0});
}

int MapKey(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + static_cast<int>(sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + static_cast<int>(sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return kVkF1 + static_cast<int>(sym - SDLK_F1);
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_LCTRL: case SDLK_RCTRL: return kVkControl;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return kVkShift;
    case SDLK_LALT: case SDLK_RALT: return kVkMenu;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_KP_PLUS: return kVkAdd;
    case SDLK_KP_MINUS: return kVkSubtract;
    default: return 0;  // dropped
  }
}

uintptr_t SdlButtons(uint32_t state) {
  uintptr_t b = 0;
  if (state & SDL_BUTTON_LMASK) b |= kMouseLeft;
  if (state & SDL_BUTTON_RMASK) b |= kMouseRight;
  if (state & SDL_BUTTON_MMASK) b |= kMouseMiddle;
  return b;
}

uint32_t BitsPerPixel(uint32_t format) { return SDL_BYTESPERPIXEL(format) == 4 ? 32 : SDL_BITSPERPIXEL(format); }

// During a shutdown the shutdown takes the signal (ShutdownGuard).
void OnCloseSignal(int) {
  if (TakeCloseSignal()) return;
  g_closeSignals.fetch_add(1);
}

// The drivers that show a window, in the order tried: in a Wayland session
// Wayland, then X11 (XWayland); else X11, then Wayland. Each needs its
// display named in the environment. SDL_VIDEODRIVER naming one of them
// chooses it alone.
std::vector<std::string> RealVideoDrivers() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && (!std::strcmp(asked, "x11") || !std::strcmp(asked, "wayland"))) return {asked};
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool waylandSession =
      set("WAYLAND_DISPLAY") && ((session && !std::strcmp(session, "wayland")) || !set("DISPLAY"));
  std::vector<std::string> drivers;
  if (waylandSession) drivers.push_back("wayland");
  if (set("DISPLAY")) drivers.push_back("x11");
  if (!waylandSession && set("WAYLAND_DISPLAY")) drivers.push_back("wayland");
  return drivers;
}

// One more reference on SDL's video subsystem, started on a real driver. The
// display can refuse a connection for a moment (a server just started, or
// busy closing the previous client): it is asked again until kDisplayPatience
// has passed. The X connection is watched for a break, and its protocol
// errors go to the window layer's handler.
bool InitVideo(std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  InstallX11ErrorHandler();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The click that gives a window the focus (a window manager's, or its own
  // request) is a click too: SDL would drop one that comes right after the
  // focus event.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  const std::vector<std::string> drivers = RealVideoDrivers();
  if (drivers.empty()) {
    if (error) *error = "neither DISPLAY nor WAYLAND_DISPLAY names a display";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kDisplayPatience;
  for (;;) {
    std::string reasons;
    for (const std::string& driver : drivers) {
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (driver == "x11") {
          WatchX11Connection();
          InstallX11ErrorHandler();
        }
        return true;
      }
      const char* name = std::getenv(driver == "x11" ? "DISPLAY" : "WAYLAND_DISPLAY");
      reasons += (reasons.empty() ? "" : "; ") + driver + " on " + (name ? name : "") + ": " + SDL_GetError();
    }
    if (std::chrono::steady_clock::now() >= until) {
      if (error) *error = reasons;
      return false;
    }
    std::this_thread::sleep_for(kDisplayRetryStep);
  }
}

bool g_displayHeld = false;

// Every X event SDL reads passes here (with SDL_SYSWMEVENT on), whichever
// loop takes the events: a message box's too.
int NoteDestroyNotify(void*, SDL_Event* e) {
  NoteX11Event(e);
  return 1;
}

}  // namespace

struct Window::State {
  bool headless = true;
  bool videoInit = false;
  SDL_Window* window = nullptr;
  std::unique_ptr<gfx::WindowPresenter> presenter;
  uint32_t width = 0, height = 0;  // back buffer (client area when windowed)
  bool windowed = true;
  bool destroyed = false;
  // The X window (0 on other drivers), and whether another client destroyed
  // it: then nothing is asked of it any more.
  unsigned long xid = 0;
  bool gone = false;
  bool destroyNotes = false;  // NoteDestroyNotify is watching the events
  gfx::HeadlessTarget picture;
  uint32_t frameTimeMs = 0;
  std::chrono::steady_clock::time_point lastPresent{};
  bool presented = false;
  uint32_t refreshMs = 0;  // 0 until asked
  // A press landed in the window while it had no keyboard focus: it asked
  // for the focus and counts as active until the window's focus changes.
  bool pressActivated = false;

  ~State() {
    if (destroyNotes) {
      SDL_DelEventWatch(NoteDestroyNotify, nullptr);
      SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
    // Also a window destroyed since the game last looked.
    const bool lost = gone || IsX11WindowGone(xid);
    if (xid) UnwatchX11Window(xid);
    presenter.reset();
    if (window) {
      if (lost) DestroyGoneX11Window(window);
      else SDL_DestroyWindow(window);
    }
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Watches the X window behind the SDL window, also after SDL made it anew
  // (for the OpenGL renderer): that one's end is no loss of the window.
  void FollowXWindow() {
    const unsigned long id = X11WindowId(window);
    if (id == xid) return;
    if (xid) UnwatchX11Window(xid);
    xid = id;
    if (xid) WatchX11Window(xid);
  }

  // Window pixels to back-buffer pixels, through the letterbox.
  SDL_Rect Letterbox() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    const gfx::Placement p = gfx::Letterbox(ww, wh, width, height);
    return SDL_Rect{p.x, p.y, p.width, p.height};
  }
  void ToBackBuffer(int wx, int wy, int* x, int* y) const {
    SDL_Rect r = Letterbox();
    if (r.w <= 0 || r.h <= 0) {
      *x = wx;
      *y = wy;
      return;
    }
    *x = static_cast<int>(static_cast<int64_t>(wx - r.x) * static_cast<int64_t>(width) / r.w);
    *y = static_cast<int>(static_cast<int64_t>(wy - r.y) * static_cast<int64_t>(height) / r.h);
  }

  // The display's refresh period, asked of the display once and again only
  // after a mode switch or a display change (ForgetRefresh).
  uint32_t RefreshMs() {
    if (refreshMs != 0) return refreshMs;
    refreshMs = 16;
    SDL_DisplayMode mode{};
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (window && SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
      refreshMs = 1000u / static_cast<uint32_t>(mode.refresh_rate);
    return refreshMs;
  }
  void ForgetRefresh() { refreshMs = 0; }

  // A mouse press in the window activates it, as a click does where only a
  // window manager would move the keyboard focus otherwise (none running,
  // or the focus left nowhere by a window that closed). The press counts:
  // the window is active from here, before the focus event comes.
  void ActivateOnPress() {
    if (headless) {
      g_headlessFocus.store(true);
      return;
    }
    if (gone || SDL_GetKeyboardFocus() == window) return;
    pressActivated = true;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
  }
  bool HasFocus() const {
    if (headless) return g_headlessFocus.load();
    return SDL_GetKeyboardFocus() == window || pressActivated;
  }

  // Keeps presents at least one refresh apart (hidden, minimised, no vsync).
  void Pace(uint32_t periodMs) {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const auto period = std::chrono::milliseconds(periodMs);
    if (presented && now < lastPresent + period) {
      std::this_thread::sleep_until(lastPresent + period);
      lastPresent += period;
    } else {
      lastPresent = now;
    }
    presented = true;
  }
};

std::unique_ptr<Window> Window::Create(const char* titleSjis, uint32_t width, uint32_t height, bool headless,
                                       std::string* error) {
  auto state = std::make_unique<State>();
  state->headless = headless;
  state->width = width;
  state->height = height;
  if (!headless) {
    auto fail = [&](const char* what) {
      if (error) *error = std::string(what) + ": " + SDL_GetError();
      return nullptr;
    };
    std::string reason;
    if (!InitVideo(&reason)) {
      if (error) *error = "no display: " + reason;
      return nullptr;
    }
    state->videoInit = true;
    const std::string caption = Cp932ToUtf8(titleSjis ? titleSjis : "");
    state->window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(width), static_cast<int>(height), SDL_WINDOW_HIDDEN);
    if (!state->window) return fail("window");
    state->presenter = std::make_unique<gfx::WindowPresenter>(state->window);
    state->FollowXWindow();
    if (state->xid) {
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
      SDL_AddEventWatch(NoteDestroyNotify, nullptr);
      state->destroyNotes = true;
    }
    SDL_StopTextInput();  // no input method composition reaches the game
    if (SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)) SDL_SetCursor(arrow);
  }
  std::unique_ptr<Window> w(new Window(std::move(state)));
  g_current = w.get();
  {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    for (bool& h : g_held) h = false;
    g_cursorX = g_cursorY = 0;
  }
  g_keys = KeyTranslation{};
  g_closeSignalsSeen = g_closeSignalsAtStart = g_closeSignals.load();
  return w;
}

Window* Window::Current() { return g_current; }

Window::Window(std::unique_ptr<State> state) : state_(std::move(state)) {}

Window::~Window() {
  if (g_current == this) g_current = nullptr;
}

bool Window::IsHeadless() const { return state_->headless; }

void Window::Show() {
  if (state_->headless) return;
  ShowX11Window(state_->window);
  SDL_RaiseWindow(state_->window);
  SDL_SetWindowInputFocus(state_->window);
}

void Window::SetCaption(const char* captionSjis) {
  if (state_->headless || !state_->window || state_->gone) return;
  SDL_SetWindowTitle(state_->window, Cp932ToUtf8(captionSjis ? captionSjis : "").c_str());
}

void Window::PumpEvents() {
  PostCloseSignals();
  State& s = *state_;
  if (s.headless) {
    if (g_headlessGone.exchange(false)) {
      s.gone = true;
      Destroy();
    }
    RepeatCtrl(HasFocus());
    return;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (RouteDialogEvent(&e)) continue;
    switch (e.type) {
      case SDL_QUIT:
        MessageQueue::Main().Post(Message{kMsgClose, 0, 0});
        break;
      case SDL_WINDOWEVENT:
        if ((e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
            e.window.windowID == SDL_GetWindowID(s.window))
          s.pressActivated = false;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) MessageQueue::Main().Post(Message{kMsgClose, 0, 0});
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) MessageQueue::Main().PostMerged(Message{kMsgPaint, 0, 0});
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          s.presenter->Invalidate();
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
          s.ForgetRefresh();
        break;
      case SDL_DISPLAYEVENT:
        s.ForgetRefresh();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const int vk = MapKey(e.key.keysym.sym);
        if (vk == 0) break;
        // Ctrl's repeats come from RepeatCtrl alone.
        if (vk == kVkControl && e.key.repeat) break;
        TranslateKey(vk, e.type == SDL_KEYDOWN, e.key.repeat != 0);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2
                     : e.button.button == SDL_BUTTON_MIDDLE ? 3 : 0;
        if (button == 0) break;
        int x, y;
        s.ToBackBuffer(e.button.x, e.button.y, &x, &y);
        PostButton(button, e.type == SDL_MOUSEBUTTONDOWN, x, y);
        break;
      }
      case SDL_MOUSEMOTION: {
        int x, y;
        s.ToBackBuffer(e.motion.x, e.motion.y, &x, &y);
        PostMove(x, y, SdlButtons(e.motion.state));
        break;
      }
      case SDL_MOUSEWHEEL: {
        int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        PostWheel(steps * 120);  // horizontal-only events carry no vertical step
        break;
      }
      default:
        break;
    }
  }
  // Destroyed by another client: closed, as by the window's close button,
  // without the window system's part of it.
  if (s.xid && !s.gone && IsX11WindowGone(s.xid)) {
    s.gone = true;
    Destroy();
  }
  PaintChangedDialogs();
  RepeatCtrl(HasFocus());
}

bool Window::PeekMessage(Message* out, bool remove) {
  PumpEvents();
  Message m;
  if (!MessageQueue::Main().Peek(&m, remove)) return false;
  if (remove && (m.id == kMsgLButtonDown || m.id == kMsgRButtonDown || m.id == kMsgMButtonDown))
    state_->ActivateOnPress();
  if (remove) {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    if ((m.id == kMsgKeyDown || m.id == kMsgSysKeyDown) && m.wparam < 256) g_held[m.wparam] = true;
    if ((m.id == kMsgKeyUp || m.id == kMsgSysKeyUp) && m.wparam < 256) g_held[m.wparam] = false;
    if (m.id >= kMsgMouseMove && m.id <= kMsgMouseWheel) {
      g_cursorX = PointParamX(m.lparam);
      g_cursorY = PointParamY(m.lparam);
    }
  }
  if (out) *out = m;
  return true;
}

bool Window::Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
                  std::span<const gfx::RowRange> changed) {
  State& s = *state_;
  if (s.headless) {
    bool ok = s.picture.Show(pixels, width, height, vsync, changed);
    if (IsClockDriven()) {
      if (s.frameTimeMs) AdvanceClock(s.frameTimeMs);
    } else {
      s.Pace(16);
    }
    if (PeriodicTimer::IsDriven()) PeriodicTimer::RunDriven();
    return ok;
  }
  if (s.gone) {
    s.Pace(16);
    return true;
  }
  const uint32_t flags = SDL_GetWindowFlags(s.window);
  bool ok = true;
  if (!(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) ok = s.presenter->Show(pixels, width, height, vsync, changed);
  else s.presenter->Invalidate();
  s.Pace(s.RefreshMs());  // also hidden, minimised, unchanged or without vertical sync
  return ok;
}

void Window::Configure(uint32_t width, uint32_t height, bool windowed) {
  State& s = *state_;
  s.width = width;
  s.height = height;
  s.windowed = windowed;
  if (s.headless) {
    s.picture.Configure(width, height, windowed);
    return;
  }
  if (s.gone) return;
  s.ForgetRefresh();
  s.presenter->Configure(!windowed);
  s.FollowXWindow();
  if (windowed) {
    SDL_SetWindowFullscreen(s.window, 0);
    SDL_SetWindowSize(s.window, static_cast<int>(width), static_cast<int>(height));
    SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    // Cover the display first: without a window manager the full-screen
    // request alone leaves the window where it was.
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(s.window);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
      SDL_SetWindowPosition(s.window, bounds.x, bounds.y);
      SDL_SetWindowSize(s.window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void Window::Repaint() {
  if (!state_->headless && !state_->gone && !(SDL_GetWindowFlags(state_->window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
    state_->presenter->Repaint();
}

void* Window::NativeWindow() const { return state_->window; }

uint32_t Window::ClientWidth() const { return state_->width; }
uint32_t Window::ClientHeight() const { return state_->height; }
bool Window::IsFullScreen() const {
  if (state_->headless) return !state_->windowed;
  return (SDL_GetWindowFlags(state_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::Destroy() {
  if (state_->destroyed) return;
  state_->destroyed = true;
  if (!state_->headless && !state_->gone) SDL_HideWindow(state_->window);
  MessageQueue::Main().Post(Message{kMsgDestroy, 0, 0});
}

bool Window::IsDestroyed() const { return state_->destroyed; }
bool Window::IsGone() const { return state_->gone; }

bool Window::PresentsThroughRenderer() const { return state_->presenter && state_->presenter->UsesRenderer(); }

const gfx::HeadlessTarget& Window::Picture() const { return state_->picture; }
void Window::SetFrameTimeMs(uint32_t ms) { state_->frameTimeMs = ms; }

intptr_t DefWindowProc(WindowHandle window, uint32_t id, uintptr_t wparam, intptr_t) {
  Window* w = Window::Current();
  switch (id) {
    case kMsgClose:
      if (w && (window == nullptr || window == w->Handle())) w->Destroy();
      return 0;
    case kMsgSysCommand:
      if ((wparam & 0xFFF0) == kSysCommandClose) MessageQueue::Main().Post(Message{kMsgClose, 0, 0});
      return 0;
    default:
      return 0;
  }
}

bool IsKeyHeld(int vk) {
  if (vk < 0 || vk > 255) return false;
  std::lock_guard<std::mutex> lock(g_stateMutex);
  return g_held[vk];
}

bool IsWindowActive(WindowHandle window) {
  Window* w = Window::Current();
  if (!w || window != w->Handle() || w->IsDestroyed()) return false;
  return w->HasFocus();
}

bool Window::HasFocus() const { return state_->HasFocus(); }

void Window::CursorPosition(int* x, int* y) const {
  // The window's own events, not the pointer's global position: X11 keeps
  // that cached, and warps (remote desktops, xdotool) leave it behind.
  std::lock_guard<std::mutex> lock(g_stateMutex);
  *x = g_cursorX;
  *y = g_cursorY;
}

bool GetCursorPos(WindowHandle window, int* x, int* y) {
  int cx = 0, cy = 0;
  Window* w = Window::Current();
  const bool ok = w && window == w->Handle();
  if (ok) w->CursorPosition(&cx, &cy);
  if (x) *x = cx;
  if (y) *y = cy;
  return ok;
}

bool OpenDisplay(std::string* error) {
  if (IsHeadless() || g_displayHeld) return true;
  std::string reason;
  g_displayHeld = InitVideo(&reason);
  if (!g_displayHeld && error) *error = reason;
  return g_displayHeld;
}

void CloseDisplay() {
  if (!g_displayHeld) return;
  g_displayHeld = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GetDesktopMode(ScreenMode* out) {
  if (!out) return false;
  if (IsHeadless()) {
    *out = g_display.desktop;
    return true;
  }
  if (!InitVideo(nullptr)) return false;
  SDL_DisplayMode mode{};
  bool ok = SDL_GetDesktopDisplayMode(0, &mode) == 0;
  if (ok) {
    out->width = static_cast<uint32_t>(mode.w);
    out->height = static_cast<uint32_t>(mode.h);
    out->bitsPerPixel = BitsPerPixel(mode.format);
    const char* name = SDL_GetDisplayName(0);
    out->device = name ? name : "";
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

std::vector<ScreenMode> ListScreenModes() {
  if (IsHeadless()) return g_display.modes;
  std::vector<ScreenMode> list;
  if (!InitVideo(nullptr)) return list;
  const char* name = SDL_GetDisplayName(0);
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
    list.push_back(ScreenMode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                              BitsPerPixel(mode.format), name ? name : ""});
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return list;
}

bool TestScreenMode(const ScreenMode& mode) {
  for (const ScreenMode& m : ListScreenModes())
    if (m.width == mode.width && m.height == mode.height && m.bitsPerPixel == mode.bitsPerPixel &&
        m.device == mode.device)
      return true;
  return false;
}

namespace headless {
void InjectKeyDown(int vk, bool repeat) { TranslateKey(vk, true, repeat); }
void InjectKeyUp(int vk) { TranslateKey(vk, false, false); }
void InjectButtonDown(int button, int x, int y) { PostButton(button, true, x, y); }
void InjectButtonUp(int button, int x, int y) { PostButton(button, false, x, y); }
void InjectMouseMove(int x, int y, uintptr_t buttons) { PostMove(x, y, buttons); }
void InjectWheel(int delta) { PostWheel(delta); }
void InjectClose() { MessageQueue::Main().Post(Message{kMsgClose, 0, 0}); }
void InjectWindowGone() { g_headlessGone.store(true); }
void SetDesktop(const ScreenMode& desktop, const std::vector<ScreenMode>& modes) {
  g_display.desktop = desktop;
  g_display.modes = modes;
}
void SetFocus(bool focused) { g_headlessFocus.store(focused); }
void ResetDisplay() {
  g_display = HeadlessDisplay{};
  g_headlessFocus.store(true);
  g_headlessGone.store(false);
}
}  // namespace headless

bool CloseSignalled() { return g_closeSignals.load() != g_closeSignalsAtStart; }

void InstallCloseSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  // A burst of them must not fail the program's waits and reads.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  // SIGHUP: the terminal the game was started from closed.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace plat
