/*
 * Lays out a message box, draws it and runs it as a modal loop. The constructor turns text and
 * kind into wrapped lines, button rectangles and a window size; after that the layout is fixed,
 * and input changes only the focus, the press state and the answer. Run ties such a box to an SDL
 * window: it reads events itself, hands the box's own to Key and the mouse methods, sorts out
 * those of other windows, and leaves once the answer is no longer 0. Draw renders from the current
 * state, so Run paints again after input that may have changed the look.
 */
#include "platform/MessageBoxWindow.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/Dialog.h"
#include "platform/FontLibrary.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "platform/X11Errors.h"

// Last: the X headers it brings define short macro names.
#include <SDL_syswm.h>

namespace plat {
namespace {

constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kMaxTextWidth = 560;
constexpr int kMinWidth = 240;
constexpr int kButtonMinWidth = 88;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 8;
constexpr int kStripHeight = 48;
// The longest wait for an event before the loop looks again at the close signals and at windows
// destroyed from outside.
constexpr int kWaitMs = 50;

// "はい", "いいえ"
constexpr char kYesLabel[] = "\x82\xcd\x82\xa2";
constexpr char kNoLabel[] = "\x82\xa2\x82\xa2\x82\xa6";

// Static initialisation runs on the main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();
// Shared by all boxes and not locked; empty means no call.
std::function<void(const MessageBoxWindow::View&)> g_paintHook;

// Lines of one paragraph no wider than `limit`: broken after the last space
// of a line where it has one, else between characters.
void Wrap(const Font* font, const std::string& paragraph, int limit, std::vector<std::string>* out) {
  std::string line;
  int width = 0;
  // npos while the line holds no space to break after.
  size_t space = std::string::npos;  // the line's length after its last space
  for (size_t i = 0; i < paragraph.size();) {
    const size_t n = SjisCharLen(paragraph.data(), i, paragraph.size());
    std::string ch = paragraph.substr(i, n);
    i += n;
    // Has to come before the control character test, which would drop the tab. As a space it is
    // also a place to break.
    if (ch == "\t") ch = " ";
    if (n == 1 && static_cast<unsigned char>(ch[0]) < 0x20) continue;
    const int advance = DialogCanvas::TextWidth(font, ch);
    // An empty line takes any character, so one wider than the limit still gets a line and the
    // loop moves on. With limit 40 and 8 pixels a character, "abc def" overflows at the e: "abc"
    // goes out, "d" is carried over, and the line grows to "def".
    if (!line.empty() && width + advance > limit) {
      std::string rest;
      // When the line ends in its last space there is nothing to carry over, and the break falls
      // right at this character.
      if (space != std::string::npos && space < line.size()) {
        rest = line.substr(space);
        line.resize(space);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out->push_back(line);
      line = rest;
      width = DialogCanvas::TextWidth(font, line);
      space = std::string::npos;
      // The space that caused the break must not indent the next line. Spaces at the start of a
      // paragraph stay, since they never get here.
      if (line.empty() && ch == " ") continue;
    }
    line += ch;
    width += advance;
    if (ch == " ") space = line.size();
  }
  // Also done for an empty paragraph, so a blank line in the text keeps its height.
  out->push_back(line);
}

void DrawIcon(DialogCanvas* c, unsigned icon, int x, int y) {
  // The shape tests take u and v as fractions of the icon's side with the middle at 0.5. A squared
  // radius of 0.22 is about 0.47 of the side, or 15 of 32 pixels.
  auto disc = [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) < 0.22f; };
  auto bar = [](float u, float v, float top, float bottom) { return u > 0.44f && u < 0.56f && v > top && v < bottom; };
  if (icon == kBoxIconError) {
    c->Shape(x, y, kIconSize, 0xFFD03030, disc);
    c->Shape(x, y, kIconSize, kDialogWhite, [](float u, float v) {
      const float a = u - 0.5f, b = v - 0.5f;
      // The second test keeps points near either diagonal, the first cuts them off at 0.2 from the
      // middle: together a cross.
      return std::max(std::abs(a), std::abs(b)) < 0.2f && std::min(std::abs(a - b), std::abs(a + b)) < 0.1f;
    });
  } else if (icon == kBoxIconWarning) {
    c->Shape(x, y, kIconSize, 0xFFF0B820,
             [](float u, float v) { return v < 0.93f && std::abs(u - 0.5f) * 2 < (v - 0.05f) * 1.1f; });
    c->Shape(x, y, kIconSize, kDialogInk,
             [&](float u, float v) { return bar(u, v, 0.32f, 0.66f) || bar(u, v, 0.74f, 0.85f); });
  } else if (icon == kBoxIconInfo) {
    c->Shape(x, y, kIconSize, 0xFF2060C0, disc);
    c->Shape(x, y, kIconSize, kDialogWhite,
             [&](float u, float v) { return bar(u, v, 0.2f, 0.32f) || bar(u, v, 0.42f, 0.78f); });
  }
}

// Keys without a case give 0, which Key ignores.
int VkOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_TAB: return kVkTab;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    default: return 0;
  }
}

// The box's top left: centred on the game window when it is up, else on the
// display, and inside the display.
SDL_Point Placement(SDL_Window* owner, const SDL_Rect& area, int width, int height) {
  SDL_Rect over = area;
  if (owner) {
    SDL_GetWindowPosition(owner, &over.x, &over.y);
    SDL_GetWindowSize(owner, &over.w, &over.h);
  }
  // The upper bound is raised to the area's own edge because std::clamp needs low <= high; a box
  // larger than the area then sits at its top left. For an area 1024 wide from 0, an owner at x
  // 900 and 200 wide and a box of 240, centring gives 880 and the clamp 784.
  return {std::clamp(over.x + (over.w - width) / 2, area.x, std::max(area.x, area.x + area.w - width)),
          std::clamp(over.y + (over.h - height) / 2, area.y, std::max(area.y, area.y + area.h - height))};
}

// The next event, waiting up to `ms` for one. On X11 the wait is on the
// display connection itself: in SDL's own wait every event it reads sends a
// wake-up to the newest window, the box, over a second connection, and the
// server may take that one after the box was destroyed on the first (a
// BadWindow that would end the process at the display's close).
bool NextEvent(SDL_Window* box, SDL_Event* e, int ms) {
  if (SDL_PollEvent(e)) return true;
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(box, &info) || info.subsystem != SDL_SYSWM_X11) return SDL_WaitEventTimeout(e, ms) != 0;
  Display* display = info.info.x11.display;
  // Sends the waiting requests first. Events Xlib has already read no longer make the socket
  // readable, so polling with some queued could sleep through them.
  if (XEventsQueued(display, QueuedAfterFlush) == 0) {
    pollfd input{ConnectionNumber(display), POLLIN, 0};
    poll(&input, 1, ms);  // a signal ends it early: the loop looks at the close signals
  }
  return SDL_PollEvent(e) != 0;
}

// SDL window ids start at 1, so 0 stands for no window; event types without a case here, such as
// the wheel, get it too.
uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return e.key.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    default: return 0;
  }
}

}  // namespace

MessageBoxWindow::MessageBoxWindow(const std::string& text, unsigned kind, const Font* font, int maxWidth,
                                   int maxHeight)
    : icon_(kind & 0xF0), font_(font) {
  const bool yesNo = (kind & 0xF) == kBoxYesNo;
  cancel_ = yesNo ? kAnswerNo : kAnswerOk;
  // Whole values are compared, not bits, as the warning value contains the error bit. An unknown
  // icon becomes 0 and takes no room.
  if (icon_ != kBoxIconError && icon_ != kBoxIconWarning && icon_ != kBoxIconInfo) icon_ = 0;
  lineHeight_ = font ? font->metrics().height : kTextCellHeight;
  textLeft_ = kMargin + (icon_ ? kIconSize + kIconGap : 0);
  // With an icon the text starts at 16 + 32 + 12 = 60, so a maxWidth of 1024 leaves 948 and the
  // cap of 560 wins. The lower bound keeps the limit positive for a tiny maxWidth.
  const int limit = std::max(kIconSize, std::min(kMaxTextWidth, maxWidth - textLeft_ - kMargin));
  for (size_t start = 0;;) {
    const size_t end = text.find_first_of("\r\n", start);
    Wrap(font, text.substr(start, end == std::string::npos ? std::string::npos : end - start), limit, &lines_);
    if (end == std::string::npos) break;
    // A CR LF pair is one break, a lone CR or LF is one each: "a\r\n\r\nb" gives three lines, the
    // middle one empty.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  // At least one line stays however low maxHeight is. For 768 and a line height of 16 this is (768
  // - 32 - 48) / 16 = 43.
  const int maxLines = std::max(1, (maxHeight - 2 * kMargin - kStripHeight) / lineHeight_);
  if (static_cast<int>(lines_.size()) > maxLines) lines_.resize(static_cast<size_t>(maxLines));

  int textWidth = 0;
  for (const std::string& l : lines_) textWidth = std::max(textWidth, DialogCanvas::TextWidth(font, l));
  const int textHeight = static_cast<int>(lines_.size()) * lineHeight_;
  // The taller of icon and text sets the height and the other is centred on it: beside the icon,
  // one line of 16 starts 8 pixels below the margin.
  const int content = std::max(icon_ ? kIconSize : 0, textHeight);
  textTop_ = kMargin + (content - textHeight) / 2;
  iconTop_ = kMargin + (content - kIconSize) / 2;

  if (yesNo) buttons_ = {{kAnswerYes, kYesLabel, {}}, {kAnswerNo, kNoLabel, {}}};
  else buttons_ = {{kAnswerOk, "OK", {}}};
  // Starts one gap short because the loop adds a gap for every button: two of 88 give -8 + 96 + 96
  // = 184.
  int buttonsWidth = -kButtonGap;
  for (Button& b : buttons_) {
    b.rect.width = std::max(kButtonMinWidth, DialogCanvas::TextWidth(font, b.label) + 24);
    b.rect.height = kButtonHeight;
    buttonsWidth += b.rect.width + kButtonGap;
  }
  width_ = std::max({kMinWidth, textLeft_ + textWidth + kMargin, buttonsWidth + 2 * kMargin});
  height_ = kMargin + content + kMargin + kStripHeight;
  // The row ends at the right margin: in a box of 240 a row of 184 starts at 40 and ends at 224.
  int x = width_ - kMargin - buttonsWidth;
  for (Button& b : buttons_) {
    b.rect.x = x;
    b.rect.y = height_ - kStripHeight + (kStripHeight - kButtonHeight) / 2;
    x += b.rect.width + kButtonGap;
  }
}

void MessageBoxWindow::Draw(DialogCanvas* c) const {
  c->Fill(0, 0, width_, height_, kDialogWhite);
  c->Fill(0, height_ - kStripHeight, width_, kStripHeight, kDialogFace);
  if (icon_) DrawIcon(c, icon_, kMargin, iconTop_);
  for (size_t i = 0; i < lines_.size(); ++i)
    c->Text(font_, lines_[i], textLeft_, textTop_ + static_cast<int>(i) * lineHeight_, width_ - kMargin + 1,
            kDialogInk);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Rect& r = buttons_[i].rect;
    // A pressed button rises when the pointer leaves it and sinks again on return, because
    // pressed_ is kept until the release.
    const bool sunk = pressed_ == static_cast<int>(i) && hot_;
    c->Button(font_, r.x, r.y, r.width, r.height, buttons_[i].label, sunk, focus_ == static_cast<int>(i));
  }
}

// Right and bottom edges are outside the button. The result is an index into buttons_, or -1, the
// same form pressed_ uses.
int MessageBoxWindow::ButtonAt(int x, int y) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Rect& r = buttons_[i].rect;
    if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) return static_cast<int>(i);
  }
  return -1;
}

MessageBoxWindow::Rect MessageBoxWindow::ButtonRect(int answer) const {
  for (const Button& b : buttons_)
    if (b.answer == answer) return b.rect;
  return {};
}

void MessageBoxWindow::Key(int vk, bool shift) {
  // The first answer stands; later keys change nothing.
  if (Done()) return;
  const int n = static_cast<int>(buttons_.size());
  switch (vk) {
    case kVkReturn: case kVkSpace: answer_ = buttons_[static_cast<size_t>(focus_)].answer; break;
    case kVkEscape: Cancel(); break;
    // n is added first so the remainder is never negative: from 0 of two buttons, (0 + 2 - 1) % 2
    // = 1. A single button keeps the focus.
    case kVkLeft: case kVkUp: focus_ = (focus_ + n - 1) % n; break;
    case kVkRight: case kVkDown: focus_ = (focus_ + 1) % n; break;
    case kVkTab: focus_ = (focus_ + (shift ? n - 1 : 1)) % n; break;
    default: break;
  }
}

// A press beside the buttons leaves the focus alone and arms nothing, so a release over a button
// afterwards gives no answer.
void MessageBoxWindow::MouseDown(int x, int y) {
  if (Done()) return;
  pressed_ = ButtonAt(x, y);
  hot_ = pressed_ >= 0;
  if (hot_) focus_ = pressed_;
}

// Reports only crossings of the pressed button's edge, which spares Run a repaint for every other
// move.
bool MessageBoxWindow::MouseMove(int x, int y) {
  const bool hot = pressed_ >= 0 && ButtonAt(x, y) == pressed_;
  if (hot == hot_) return false;
  hot_ = hot;
  return true;
}

void MessageBoxWindow::MouseUp(int x, int y) {
  if (!Done() && pressed_ >= 0 && ButtonAt(x, y) == pressed_) answer_ = buttons_[static_cast<size_t>(pressed_)].answer;
  pressed_ = -1;
  hot_ = false;
}

// Has no effect after an answer, so Run may call it at any time.
void MessageBoxWindow::Cancel() {
  if (!Done()) answer_ = cancel_;
}

int MessageBoxWindow::Focused() const { return buttons_[static_cast<size_t>(focus_)].answer; }

void MessageBoxWindow::SetPaintHook(std::function<void(const View&)> hook) { g_paintHook = std::move(hook); }

// True means *answer was written. Each false return comes before a window exists and leaves
// *answer untouched, so the caller can still answer another way.
bool MessageBoxWindow::Run(const std::string& text, const std::string& caption, unsigned kind, int* answer) {
  if (std::this_thread::get_id() != g_mainThread) return false;
  const Font* font = DefaultFontLibrary().OpenFont(kDefaultFaceName, kTextCellHeight, 0);
  if (!font) return false;
  // Must be set before the video start below, where SDL would otherwise install its own SIGINT and
  // SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  struct Video {
    // SDL counts subsystem starts, so this undoes just the one above, on every way out.
    ~Video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  } video;
  // On an off-screen driver nobody could ever answer.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return false;

  Window* game = Window::Current();
  SDL_Window* owner = game ? static_cast<SDL_Window*>(game->NativeWindow()) : nullptr;
  // Another client destroyed the game window: the game ends at its next pump.
  const unsigned long ownerXid = X11WindowId(owner);
  auto ownerGone = [&] { return game && (game->IsGone() || IsX11WindowGone(ownerXid)); };
  const bool ownerShown =
      owner && !ownerGone() && !(SDL_GetWindowFlags(owner) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
  // Stays in use when SDL cannot tell the display's bounds.
  SDL_Rect area{0, 0, 1024, 768};
  const int display = owner ? SDL_GetWindowDisplayIndex(owner) : 0;
  SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area);
  MessageBoxWindow box(text, kind, font, area.w - 2 * kMargin, area.h - 4 * kMargin);
  if (CloseSignalled() || ownerGone()) {  // the program is ending: no box, the answer of Esc
    box.Cancel();
    *answer = box.Answer();
    return true;
  }
  const SDL_Point at = Placement(ownerShown ? owner : nullptr, area, box.Width(), box.Height());
  // Created hidden so that the tie to the owner and the watch for its destruction are in place
  // before it appears.
  SDL_Window* w =
      SDL_CreateWindow(Cp932ToUtf8(caption).c_str(), at.x, at.y, box.Width(), box.Height(), SDL_WINDOW_HIDDEN);
  if (!w) return false;
  if (ownerShown) SDL_SetWindowModalFor(w, owner);
  const unsigned long boxXid = X11WindowId(w);
  WatchX11Window(boxXid, false);
  ShowX11Window(w);
  SDL_RaiseWindow(w);
  SDL_SetWindowInputFocus(w);
  const uint32_t boxId = SDL_GetWindowID(w);
  // DestroyNotify events come as SDL_SYSWMEVENT, also where no game window
  // watches for them.
  const bool sysWmEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // The program is ending, or another client destroyed the box or the game
  // window: the box closes with the answer of Esc.
  auto ending = [&] { return CloseSignalled() || ownerGone() || IsX11WindowGone(boxXid); };
  const uint32_t ownerId = owner ? SDL_GetWindowID(owner) : 0;

  // With behind true a game window must exist; the calls ensure it through ownerShown or a
  // matching non-zero ownerId.
  auto paint = [&](bool behind) {
    if (behind) {
      game->Repaint();
    } else {
      DialogCanvas canvas(box.Width(), box.Height(), kDialogWhite);
      box.Draw(&canvas);
      canvas.ShowIn(w);
    }
    if (g_paintHook) {
      View v;
      SDL_GetWindowPosition(w, &v.left, &v.top);
      v.width = box.Width();
      v.height = box.Height();
      v.textLeft = v.left + box.TextLeft();
      v.textTop = v.top + box.TextTop();
      v.behind = behind;
      g_paintHook(v);
    }
  };
  if (ownerShown) paint(true);  // the last picture, also where nothing was presented since a mode switch
  paint(false);
  // Held back until the loop is over: pushed back at once, they would be read again by the same
  // loop.
  std::vector<SDL_Event> released;
  while (!box.Done()) {
    if (ending()) {
      box.Cancel();
      break;
    }
    SDL_Event e;
    if (!NextEvent(w, &e, kWaitMs)) continue;
    // Gathered over all events waiting, so a burst of them costs one paint of each window.
    bool repaintBox = false, repaintBehind = false;
    do {
      const uint32_t id = EventWindowId(e);
      if (e.type == SDL_SYSWMEVENT) {
        NoteX11Event(&e);
      } else if (e.type == SDL_QUIT) {
        // Left for the game to handle later; the box itself stays open.
        MessageQueue::Main().Post(Message{kMsgClose, 0, 0});
      } else if (id == boxId && e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) box.Cancel();
        repaintBox |= e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN;
      } else if (id == boxId) {
        if (e.type == SDL_KEYDOWN) box.Key(VkOf(e.key.keysym.sym), (e.key.keysym.mod & KMOD_SHIFT) != 0);
        const bool left = (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
                          e.button.button == SDL_BUTTON_LEFT;
        if (left && e.type == SDL_MOUSEBUTTONDOWN) box.MouseDown(e.button.x, e.button.y);
        if (left && e.type == SDL_MOUSEBUTTONUP) box.MouseUp(e.button.x, e.button.y);
        // MouseMove runs only for motion events, where e.motion is valid; any key or button event
        // repaints without asking.
        repaintBox |= e.type != SDL_MOUSEMOTION || box.MouseMove(e.motion.x, e.motion.y);
      } else if (id != 0 && id == ownerId && e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) MessageQueue::Main().Post(Message{kMsgClose, 0, 0});
        repaintBehind |= e.window.event == SDL_WINDOWEVENT_EXPOSED;
      } else if (id != 0 && id == ownerId && (e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP)) {
        released.push_back(e);  // of a press the game saw before the box: it must see the release too
      } else if (e.type == SDL_WINDOWEVENT) {
        RouteDialogEvent(&e);  // a debug window: its repaint or close
      }
    } while (!box.Done() && SDL_PollEvent(&e));
    // Goes back to the loop's head, which ends it or cancels the box, before anything is painted
    // into a window that may be gone.
    if (box.Done() || ending()) continue;
    if (repaintBehind) paint(true);
    if (repaintBox) paint(false);
    PaintChangedDialogs();
  }
  const bool boxGone = IsX11WindowGone(boxXid);
  // What the box covered: the game's last picture again (the uncovering
  // may have come to the box's loop).
  if (boxGone && ownerShown && !ownerGone()) paint(true);
  if (boxGone) DestroyGoneX11Window(w);
  else SDL_DestroyWindow(w);
  UnwatchX11Window(boxXid);
  // Puts back the setting found before the loop.
  if (!sysWmEvents) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  // In the order they came, now that the game's own loop will be the next to read them.
  for (SDL_Event& e : released) SDL_PushEvent(&e);
  if (ownerShown && !ownerGone()) {
    SDL_RaiseWindow(owner);
    SDL_SetWindowInputFocus(owner);
  }
  *answer = box.Answer();
  return true;
}

}  // namespace plat
