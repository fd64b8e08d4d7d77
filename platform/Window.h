// The game window and its messages: one fixed-size window (SDL2 underneath)
// or, headless, an in-memory stand-in. SDL events become window messages on
// the main queue (MessageQueue::Main) with the parameters the window
// procedure reads; the window is also the device's present target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/GfxPresent.h"
#include "platform/MessageQueue.h"

namespace plat {

// Window messages (the numbers of the messages the game's window procedure
// was written against).
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgPaint = 0x000F;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgSysKeyDown = 0x0104;
constexpr uint32_t kMsgSysKeyUp = 0x0105;
constexpr uint32_t kMsgSysCommand = 0x0112;
constexpr uint32_t kMsgMouseMove = 0x0200;
constexpr uint32_t kMsgLButtonDown = 0x0201;
constexpr uint32_t kMsgLButtonUp = 0x0202;
constexpr uint32_t kMsgRButtonDown = 0x0204;
constexpr uint32_t kMsgRButtonUp = 0x0205;
constexpr uint32_t kMsgMButtonDown = 0x0207;
constexpr uint32_t kMsgMButtonUp = 0x0208;
constexpr uint32_t kMsgMouseWheel = 0x020A;
constexpr uint32_t kMsgMciNotify = 0x03B9;

// System command of the menu key (Alt or F10), in wparam & 0xFFF0.
constexpr uintptr_t kSysCommandKeyMenu = 0xF100;
constexpr uintptr_t kSysCommandClose = 0xF060;

// Button flags of a mouse move's wparam.
constexpr uintptr_t kMouseLeft = 0x0001;
constexpr uintptr_t kMouseRight = 0x0002;
constexpr uintptr_t kMouseMiddle = 0x0010;

// Virtual-key codes the stand-in produces (letters 65-90 and digits 48-57
// are their characters).
enum : int {
  kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkMenu = 18,
  kVkEscape = 27, kVkSpace = 32, kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36,
  kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkInsert = 45, kVkDelete = 46,
  kVkAdd = 107, kVkSubtract = 109, kVkF1 = 112, kVkF4 = 115, kVkF10 = 121, kVkF12 = 123,
};

// Mouse positions in lparam: x in the low 16 bits, y in the high 16 bits,
// both signed. The wheel's step is the signed high word of wparam.
constexpr intptr_t MakePointParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
constexpr int PointParamX(intptr_t l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int PointParamY(intptr_t l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }
constexpr uintptr_t MakeWheelParam(int delta, uintptr_t buttons) {
  return (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | (buttons & 0xFFFF);
}
constexpr int WheelParamDelta(uintptr_t w) { return static_cast<int16_t>((w >> 16) & 0xFFFF); }

class Window : public gfx::PresentTarget {
 public:
  // Opens the window of the given client size (SDL) or, headless, the
  // in-memory form. Null on failure, the reason in *error.
  static std::unique_ptr<Window> Create(const char* titleSjis, uint32_t width, uint32_t height, bool headless,
                                        std::string* error = nullptr);
  // The window made last and not yet destroyed, or null.
  static Window* Current();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handle for messages and the game's records of the window.
  WindowHandle Handle() { return this; }
  bool IsHeadless() const;

  void Show();
  // Sets the caption (Shift-JIS); nothing headless.
  void SetCaption(const char* captionSjis);
  // Turns SDL's waiting events into messages on the main queue.
  void PumpEvents();
  // Takes (remove) or looks at the oldest message, after pumping. Taking a
  // message updates the held key state and turns a system key press into
  // the system command it stands for; taking a mouse press activates the
  // window (it asks for the keyboard focus, and the press counts).
  bool PeekMessage(Message* out, bool remove);

  // Present target: sends the rows that changed (letterboxed and scaled in
  // full screen) and keeps to the display's refresh rate.
  using gfx::PresentTarget::Show;
  bool Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
            std::span<const gfx::RowRange> changed) override;
  void Configure(uint32_t width, uint32_t height, bool windowed) override;
  // Shows the last picture again, nothing uploaded (the window was uncovered
  // while the game waits, as under a message box); nothing headless.
  void Repaint();
  // The SDL window (null headless), for the platform's own boxes.
  void* NativeWindow() const;

  // Client size and placement (windowed: the client area centred).
  uint32_t ClientWidth() const;
  uint32_t ClientHeight() const;
  bool IsFullScreen() const;
  // The window is active: it has the keyboard focus, or a press in it asked
  // for the focus and its focus has not changed since.
  bool HasFocus() const;
  // The cursor in back-buffer pixels: where the last mouse message taken
  // from the queue put it.
  void CursorPosition(int* x, int* y) const;
  // Posts kMsgDestroy (once).
  void Destroy();
  bool IsDestroyed() const;
  // Another client destroyed the window (on X11; headless, InjectWindowGone):
  // it is destroyed as above, and nothing more is shown in it.
  bool IsGone() const;

  // Frames go through the OpenGL renderer (scaled full screen on a graphics
  // processor), not the window's surface.
  bool PresentsThroughRenderer() const;

  // Headless form: the last picture, presents counted; the frame time each
  // present advances a driven clock by (0: the clock is not moved).
  const gfx::HeadlessTarget& Picture() const;
  void SetFrameTimeMs(uint32_t ms);

  struct State;

 private:
  explicit Window(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// What the window does with a message its procedure leaves: a close
// destroys the window (kMsgDestroy follows), the close command closes it.
intptr_t DefWindowProc(WindowHandle window, uint32_t id, uintptr_t wparam, intptr_t lparam);

// Key state as of the last message taken: Ctrl, Alt (kVkMenu), Space, Shift.
bool IsKeyHeld(int vk);
// The game window is active (Window::HasFocus).
bool IsWindowActive(WindowHandle window);
// The cursor in back-buffer pixels of the window's client area (through the
// full-screen scaling); false when there is no window.
bool GetCursorPos(WindowHandle window, int* x, int* y);

// The display the window shows on: X11, or Wayland in a Wayland session;
// never an off-screen or dummy driver (headless runs need no display). A
// display that refuses is asked again for a moment (1.5 s). False with the
// reasons ("x11 on :0: ...") in *error when none opens. The display stays
// open until CloseDisplay; the window and the display queries below open it
// as well.
bool OpenDisplay(std::string* error = nullptr);
void CloseDisplay();

// Display settings: the desktop size in physical pixels and its modes.
struct ScreenMode {
  uint32_t width = 0, height = 0, bitsPerPixel = 32;
  std::string device;
};
bool GetDesktopMode(ScreenMode* out);
std::vector<ScreenMode> ListScreenModes();
// Whether the mode could be entered (a test change; nothing is changed).
bool TestScreenMode(const ScreenMode& mode);

// Headless helpers (tests): inject input into the main queue as the SDL
// translation would, set the desktop and the mode list.
namespace headless {
void InjectKeyDown(int vk, bool repeat = false);
void InjectKeyUp(int vk);
void InjectButtonDown(int button, int x, int y);  // 1 left, 2 right, 3 middle
void InjectButtonUp(int button, int x, int y);
void InjectMouseMove(int x, int y, uintptr_t buttons);
void InjectWheel(int delta);
void InjectClose();
// The window destroyed by another client, seen at the next pump.
void InjectWindowGone();
void SetDesktop(const ScreenMode& desktop, const std::vector<ScreenMode>& modes);
void SetFocus(bool focused);
void ResetDisplay();
}  // namespace headless

// SIGINT, SIGTERM and SIGHUP post kMsgClose to the main queue; once a
// shutdown has begun the shutdown takes them (ShutdownGuard.h).
void InstallCloseSignals();
// One of them arrived since the current window was made: the program is
// ending, and nothing may wait for the player.
bool CloseSignalled();

}  // namespace plat
