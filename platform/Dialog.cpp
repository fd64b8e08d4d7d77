/*
 * Keeps a process-wide list of dialogs whose handles are the addresses of their states, looked up
 * in that list on entry, so a handle no longer listed is ignored. Calls from outside change the
 * stored items and placement and mark the dialog changed; PaintChangedDialogs later asks the
 * procedures about their labels and redraws. SDL events come in through RouteDialogEvent, which
 * turns them into clicks, keys or close requests that edit an item or reach the dialog procedure.
 * The SDL window exists only from the first showing on and may be lost to another client, so the
 * stored state has to stand without it, as it does for headless dialogs.
 */
#include "platform/Dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/DialogCanvas.h"
#include "platform/FontLibrary.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "platform/X11Errors.h"

namespace plat {
namespace {

// Limits typing in DialogKey only; SetDialogItemText stores a longer text whole.
constexpr int kEditMaxBytes = 15;
// The cell height asked of the font library, and the line height Draw uses when no font was
// opened.
constexpr int kTextCellHeight = 12;

struct ItemState {
  DialogItem item;
  bool visible = true;
  // The procedure's answer at the last paint; PaintDialog sets it for labels.
  bool highlighted = false;
  // The whole text of an edit box is marked: the next key typed replaces it instead of adding to
  // it.
  bool selected = false;
};

struct DialogState {
  DialogTemplate source;
  DialogProc proc = nullptr;
  bool headless = true;
  SDL_Window* window = nullptr;
  // Its X id (0 on other drivers), and a window gone headless (tests).
  unsigned long xid = 0;
  bool gone = false;
  std::vector<ItemState> items;
  // Id of the focused item, 0 for none.
  int focus = 0;
  // Outer left and top with the client size. It is the placement itself while there is no window,
  // and GetDialogRect refreshes it from SDL while there is one.
  DialogRect rect;
  bool shown = false;
  // Starts true so that the first PaintChangedDialogs paints a new dialog.
  bool changed = true;
  int borderLeft = 0, borderTop = 0;
};

// The states are held by pointer because their addresses serve as handles: they must not move when
// the list grows.
std::vector<std::unique_ptr<DialogState>>& Dialogs() {
  static std::vector<std::unique_ptr<DialogState>> dialogs;
  return dialogs;
}

// Only compares addresses and never reads through h, so a handle that is no longer in the list
// gives null.
DialogState* Find(WindowHandle h) {
  if (!h) return nullptr;
  for (auto& d : Dialogs())
    if (d.get() == h) return d.get();
  return nullptr;
}

// Id 0 marks items nothing addresses and is never found. With duplicate ids the first item of the
// template wins. The pointer stays good for the dialog's life, since items are added only in
// CreateDialog.
ItemState* FindItem(DialogState* d, int id) {
  if (!d || id == 0) return nullptr;
  for (auto& it : d->items)
    if (it.item.id == id) return &it;
  return nullptr;
}

// Another client destroyed the dialog's window: nothing is asked of it any
// more but its end.
bool Gone(const DialogState& d) { return d.gone || (d.xid != 0 && IsX11WindowGone(d.xid)); }

// The window to draw in and place, unless it is gone.
SDL_Window* Live(const DialogState& d) { return Gone(d) ? nullptr : d.window; }

// Frame sizes (0 without a window manager), as last known while shown: a
// hidden window has no frame, and its outer position must not move by it.
void Borders(DialogState* d, int* left, int* top) {
  int t = 0, l = 0, b = 0, r = 0;
  if (d->shown && SDL_GetWindowBordersSize(d->window, &t, &l, &b, &r) == 0) {
    d->borderLeft = l;
    d->borderTop = t;
  }
  *left = d->borderLeft;
  *top = d->borderTop;
}

// Opened on the first call and kept for the process, a null result included; callers have to cope
// with no font.
const Font* TextFont() {
  static FontLibrary library;
  static const Font* font = library.OpenFont(kDefaultFaceName, kTextCellHeight, 0);
  return font;
}

void Draw(DialogState& d) {
  int w = 0, h = 0;
  SDL_GetWindowSize(d.window, &w, &h);
  if (w <= 0 || h <= 0) return;
  DialogCanvas c(w, h, kDialogFace);
  const Font* font = TextFont();
  const int lineHeight = font ? font->metrics().height : kTextCellHeight;
  for (const ItemState& it : d.items) {
    if (!it.visible) continue;
    const DialogItem& i = it.item;
    // Centres the line in the item: height 20 with a line of 12 starts 4 pixels down. An item
    // lower than the line starts at its own top.
    const int textY = i.y + std::max(0, (i.height - lineHeight) / 2);
    switch (i.kind) {
      case DialogItemKind::kGroup:
        // The top edge runs through the middle of the caption line: with y 10 and a line of 12 it
        // lies at 16.
        c.Frame(i.x, i.y + lineHeight / 2, i.width, i.height - lineHeight / 2, kDialogEdge, kDialogEdge);
        // Breaks the edge behind the caption, leaving 2 pixels free on either side of the text,
        // which starts at x + 8. It must come after the frame and before the text.
        c.Fill(i.x + 6, i.y, DialogCanvas::TextWidth(font, i.text) + 4, lineHeight, kDialogFace);
        c.Text(font, i.text, i.x + 8, i.y, i.x + i.width, kDialogInk);
        break;
      case DialogItemKind::kLabel:
        if (it.highlighted) c.Fill(i.x, i.y, i.width, i.height, kDialogWhite);
        c.Text(font, i.text, i.x, textY, i.x + i.width, kDialogInk);
        break;
      case DialogItemKind::kButton:
        c.Button(font, i.x, i.y, i.width, i.height, i.text);
        break;
      case DialogItemKind::kEdit: {
        const int tw = DialogCanvas::TextWidth(font, i.text);
        c.Fill(i.x, i.y, i.width, i.height, kDialogWhite);
        c.Frame(i.x, i.y, i.width, i.height, kDialogShadow, kDialogWhite);
        // The band reaches one pixel past the text on both sides: for a text 30 wide, drawn from x
        // + 4, it covers x + 3 to x + 34.
        if (it.selected && !i.text.empty()) c.Fill(i.x + 3, textY, tw + 2, lineHeight, kDialogSelect);
        c.Text(font, i.text, i.x + 4, textY, i.x + i.width - 2, it.selected ? kDialogWhite : kDialogInk);
        // The caret stands right behind the text, as typing only happens at the end; a selected
        // text shows its band instead.
        if (d.focus == i.id && !it.selected) c.Fill(i.x + 4 + tw, textY, 1, lineHeight, kDialogInk);
        break;
      }
    }
  }
  c.ShowIn(d.window);
}

// The game window takes the keyboard focus, as the owner of a window that
// closes would; without a window manager it would go nowhere.
void FocusGameWindow() {
  Window* game = Window::Current();
  if (game && game->NativeWindow() && !game->IsGone())
    SDL_SetWindowInputFocus(static_cast<SDL_Window*>(game->NativeWindow()));
}

// Destroys the dialog's window. SDL hides it first, waiting for its unmap:
// a gone window gets that wait ended, its last placement kept.
void LetGoWindow(DialogState& d) {
  if (d.window) {
    if (Gone(d)) {
      DialogRect kept;
      // GetDialogRect looks the handle up again, so the dialog must still be in the list when its
      // window is let go.
      GetDialogRect(&d, &kept);  // stores the placement in d.rect
      DestroyGoneX11Window(d.window);
    } else {
      SDL_DestroyWindow(d.window);
    }
    d.window = nullptr;
  }
  UnwatchX11Window(d.xid);
  d.xid = 0;
  // Cleared so that the dialog is not closed a second time and a later ShowDialog can start with a
  // new window.
  d.gone = false;
}

// A dialog whose window another client destroyed is closed as by its close
// button: its procedure hears kMsgClose, and the window is let go.
void CloseGoneDialogs() {
  // Collected first, because the procedures called below may change the list that is being walked.
  std::vector<DialogState*> gone;
  for (auto& d : Dialogs())
    if (Gone(*d)) gone.push_back(d.get());
  for (DialogState* d : gone) {
    if (!Find(d)) continue;  // a procedure destroyed it
    if (d->shown) DialogCloseRequest(d);
    ShowDialog(d, false);  // whatever the procedure did: it shows nowhere
    LetGoWindow(*d);
  }
}

// The virtual key of an SDL key, 0 for keys the dialogs don't use. Digits give their ASCII
// character from either the main row or the keypad; SDL numbers keypad 0 after keypad 9, so it
// needs a case of its own.
int VkOf(SDL_Keycode k) {
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return '1' + (k - SDLK_KP_1);
  switch (k) {
    case SDLK_KP_0: return '0';
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_RETURN: case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_MINUS: case SDLK_KP_MINUS: return kVkSubtract;
    default: return 0;
  }
}

}  // namespace

WindowHandle CreateDialog(const DialogTemplate& t, DialogProc proc, bool headless) {
  auto d = std::make_unique<DialogState>();
  d->source = t;
  d->proc = proc;
  d->headless = headless;
  d->rect = DialogRect{t.left, t.top, t.width, t.height};
  for (const DialogItem& i : t.items) d->items.push_back(ItemState{i});
  // The SDL window is made when first shown, where it is placed by then: a
  // window moved before it is mapped is put back where it was made.
  if (!headless && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  DialogState* raw = d.get();
  // Listed before the procedure runs, so that the item and placement functions already accept the
  // handle during kMsgInitDialog.
  Dialogs().push_back(std::move(d));
  if (proc) proc(raw, kMsgInitDialog, 0, 0);
  return raw;
}

void DestroyDialog(WindowHandle h) {
  DialogState* d = Find(h);
  if (!d) return;
  // Sent while the dialog is still listed and has its window, so the procedure can still read its
  // items and placement.
  if (d->proc) d->proc(d, kMsgDestroy, 0, 0);
  auto& all = Dialogs();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->get() != d) continue;
    // Before the erase, which frees the state, and before SDL's video is released. The release
    // pairs with the SDL_InitSubSystem in CreateDialog, which counts its users.
    LetGoWindow(*d);
    if (!d->headless) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    all.erase(it);
    return;
  }
}

bool IsDialog(WindowHandle h) { return Find(h) != nullptr; }

intptr_t SendDialogMessage(WindowHandle h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  DialogState* d = Find(h);
  return d && d->proc ? d->proc(d, message, wparam, lparam) : 0;
}

bool SetDialogItemText(WindowHandle h, int id, const char* text) {
  DialogState* d = Find(h);
  ItemState* it = FindItem(d, id);
  if (!it) return false;
  // A null text empties the item. The selection goes too, so the next typed key adds to the new
  // text.
  it->item.text = text ? text : "";
  it->selected = false;
  d->changed = true;
  return true;
}

int GetDialogItemText(WindowHandle h, int id, char* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  buffer[0] = '\0';
  ItemState* it = FindItem(Find(h), id);
  if (!it) return 0;
  // One byte is kept for the NUL: "12345" with max 4 gives "123" and returns 3. An unknown item
  // leaves an empty string, as the buffer was terminated above.
  const int n = static_cast<int>(std::min<size_t>(it->item.text.size(), static_cast<size_t>(max - 1)));
  std::memcpy(buffer, it->item.text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

std::string DialogItemText(WindowHandle h, int id) {
  ItemState* it = FindItem(Find(h), id);
  return it ? it->item.text : std::string();
}

void ShowDialogItem(WindowHandle h, int id, bool show) {
  DialogState* d = Find(h);
  ItemState* it = FindItem(d, id);
  if (!it || it->visible == show) return;
  it->visible = show;
  // A hidden item gives up the focus, so keys no longer reach it.
  if (!show && d->focus == id) d->focus = 0;
  d->changed = true;
}

bool IsDialogItemVisible(WindowHandle h, int id) {
  ItemState* it = FindItem(Find(h), id);
  return it && it->visible;
}

void FocusDialogItem(WindowHandle h, int id) {
  DialogState* d = Find(h);
  ItemState* it = FindItem(d, id);
  if (!it) return;
  // Clears every selection first, so that at most the newly focused edit box has one.
  for (ItemState& other : d->items) other.selected = false;
  d->focus = id;
  it->selected = it->item.kind == DialogItemKind::kEdit;
  d->changed = true;
  if (Live(*d) && d->shown) SDL_RaiseWindow(d->window);
}

int FocusedDialogItem(WindowHandle h) {
  DialogState* d = Find(h);
  return d ? d->focus : 0;
}

bool IsDialogItemSelected(WindowHandle h, int id) {
  ItemState* it = FindItem(Find(h), id);
  return it && it->selected;
}

bool GetDialogRect(WindowHandle h, DialogRect* out) {
  DialogState* d = Find(h);
  if (!d || !out) return false;
  // SDL reports the client area's corner, so the frame is taken off: a client left of 104 with a
  // border of 4 gives 100. MoveDialog adds the same border, so a rectangle read and set again
  // doesn't drift.
  if (d->window) {
    int x = 0, y = 0, bl = 0, bt = 0;
    SDL_GetWindowPosition(d->window, &x, &y);
    Borders(d, &bl, &bt);
    d->rect.left = x - bl;
    d->rect.top = y - bt;
    SDL_GetWindowSize(d->window, &d->rect.width, &d->rect.height);
  }
  *out = d->rect;
  return true;
}

void MoveDialog(WindowHandle h, int left, int top, int width, int height) {
  DialogState* d = Find(h);
  if (!d) return;
  // The size is kept at 1 pixel or more. Without a live window only this record changes, and
  // ShowDialog uses it when it makes the window.
  d->rect = DialogRect{left, top, std::max(1, width), std::max(1, height)};
  if (Live(*d)) {
    int bl = 0, bt = 0;
    Borders(d, &bl, &bt);
    SDL_SetWindowSize(d->window, d->rect.width, d->rect.height);
    SDL_SetWindowPosition(d->window, left + bl, top + bt);
  }
  d->changed = true;
}

void ShowDialog(WindowHandle h, bool show) {
  DialogState* d = Find(h);
  if (!d || d->shown == show) return;
  // The frame appears with the window: keep the outer position across it.
  DialogRect r;
  GetDialogRect(d, &r);
  if (show && !d->headless && !d->window) {
    d->window = SDL_CreateWindow(Cp932ToUtf8(d->source.caption).c_str(), r.left, r.top, r.width, r.height,
                                 SDL_WINDOW_HIDDEN);
    // The dialog stays marked hidden, so a later call tries again.
    if (!d->window) return;
    d->xid = X11WindowId(d->window);
    WatchX11Window(d->xid, false);
    ShowX11Window(d->window);
    // Set before MoveDialog, because Borders asks SDL for the frame only while the dialog is
    // shown.
    d->shown = true;
    MoveDialog(d, r.left, r.top, r.width, r.height);  // past the frame, once it is known
  } else if (d->window) {
    d->shown = show;
    if (show) {
      ShowX11Window(d->window);
      MoveDialog(d, r.left, r.top, r.width, r.height);
    } else {
      // Asked before hiding, since SDL may not report this window as focused afterwards.
      const bool focused = SDL_GetKeyboardFocus() == d->window;
      // A gone window is not hidden (SDL would wait for its unmap): it goes.
      if (Gone(*d)) LetGoWindow(*d);
      else SDL_HideWindow(d->window);
      if (focused) FocusGameWindow();
    }
  }
  // Headless dialogs, and hiding without a window, come straight here: only the state is recorded.
  d->shown = show;
  d->changed = true;
  if (show) PaintDialog(d);
}

bool IsDialogVisible(WindowHandle h) {
  DialogState* d = Find(h);
  return d && d->shown;
}

void PaintDialog(WindowHandle h) {
  DialogState* d = Find(h);
  if (!d) return;
  for (ItemState& it : d->items)
    it.highlighted = it.item.kind == DialogItemKind::kLabel && it.item.id != 0 && d->proc &&
                     d->proc(d, kMsgCtlColorStatic, static_cast<uintptr_t>(it.item.id), 0) != 0;
  // Cleared after the procedure has answered, so changes it makes while answering are part of this
  // paint and don't cause another.
  d->changed = false;
  if (Live(*d) && d->shown) Draw(*d);
}

bool IsDialogItemHighlighted(WindowHandle h, int id) {
  ItemState* it = FindItem(Find(h), id);
  return it && it->highlighted;
}

void PaintChangedDialogs() {
  // Comes first so that the loop below paints no window already known to be gone. The loop walks
  // the list itself, so a procedure must not create or destroy dialogs while answering
  // kMsgCtlColorStatic.
  CloseGoneDialogs();
  for (auto& d : Dialogs())
    if (d->changed) PaintDialog(d.get());
}

void DialogClick(WindowHandle h, int x, int y) {
  DialogState* d = Find(h);
  if (!d) return;
  for (ItemState& it : d->items) {
    const DialogItem& i = it.item;
    // The right and bottom edges are outside: x 10 with width 20 takes 10 to 29. Labels and group
    // boxes that are hit don't end the search, so a button inside a group box still gets its
    // click.
    if (!it.visible || i.id == 0 || x < i.x || y < i.y || x >= i.x + i.width || y >= i.y + i.height) continue;
    if (i.kind == DialogItemKind::kButton) {
      if (d->proc) d->proc(d, kMsgCommand, static_cast<uintptr_t>(i.id), 0);
      // Leaves at once: the command may have destroyed the dialog, and the loop's references with
      // it.
      return;
    }
    if (i.kind == DialogItemKind::kEdit) {
      d->focus = i.id;
      it.selected = false;
      d->changed = true;
      return;
    }
  }
  if (d->proc) d->proc(d, kMsgLButtonDown, 0, MakePointParam(x, y));
}

void DialogKey(WindowHandle h, int vk, char typed) {
  DialogState* d = Find(h);
  if (!d) return;
  if (vk == kVkEscape) {
    if (d->proc) d->proc(d, kMsgCommand, kDialogCancel, 0);
    return;
  }
  ItemState* it = FindItem(d, d->focus);
  if (!it || it->item.kind != DialogItemKind::kEdit || !it->visible) return;
  std::string& text = it->item.text;
  // With the caret fixed at the end, Backspace and Delete do the same: they drop the last byte, or
  // the whole text when it is selected.
  if (vk == kVkBack || vk == kVkDelete) {
    if (it->selected) text.clear();
    else if (!text.empty()) text.pop_back();
  } else if ((typed >= '0' && typed <= '9') || typed == '-') {
    // With "120" selected, typing 5 leaves "5"; unselected it gives "1205".
    if (it->selected) text.clear();
    if (static_cast<int>(text.size()) < kEditMaxBytes) text.push_back(typed);
  } else {
    // Other keys leave the text and its selection alone and cause no repaint.
    return;
  }
  it->selected = false;
  d->changed = true;
}

void DialogCloseRequest(WindowHandle h) {
  DialogState* d = Find(h);
  if (d && d->proc) d->proc(d, kMsgClose, 0, 0);
}

bool RouteDialogEvent(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  uint32_t windowId = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT: windowId = e.window.windowID; break;
    case SDL_KEYDOWN: case SDL_KEYUP: windowId = e.key.windowID; break;
    case SDL_TEXTINPUT: windowId = e.text.windowID; break;
    case SDL_TEXTEDITING: windowId = e.edit.windowID; break;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: windowId = e.button.windowID; break;
    case SDL_MOUSEMOTION: windowId = e.motion.windowID; break;
    case SDL_MOUSEWHEEL: windowId = e.wheel.windowID; break;
    default: return false;
  }
  DialogState* d = nullptr;
  // Dialogs without a window, headless ones among them, are passed over and can't match.
  for (auto& candidate : Dialogs())
    if (candidate->window && SDL_GetWindowID(candidate->window) == windowId) d = candidate.get();
  if (!d) return false;
  if (e.type == SDL_WINDOWEVENT) {
    if (e.window.event == SDL_WINDOWEVENT_CLOSE) DialogCloseRequest(d);
    else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
      d->changed = true;
  } else if (e.type == SDL_KEYDOWN) {
    const int vk = VkOf(e.key.keysym.sym);
    // Characters come from the key itself, so text input events for a dialog are taken without
    // effect.
    const char typed = vk >= '0' && vk <= '9' ? static_cast<char>(vk) : vk == kVkSubtract ? '-' : '\0';
    if (vk) DialogKey(d, vk, typed);
  } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
    // Keys follow the keyboard focus: a click takes it, as a window manager would.
    SDL_SetWindowInputFocus(d->window);
    // Last, because the procedure may destroy the dialog during the click.
    DialogClick(d, e.button.x, e.button.y);
  }
  // True even for events nothing was done with, such as mouse motion: they belong to the dialog's
  // window all the same.
  return true;
}

namespace headless {
void InjectDialogGone(WindowHandle h) {
  // Only sets the flag Gone reads, so it works without a window too; LetGoWindow clears it again.
  if (DialogState* d = Find(h)) d->gone = true;
}
}  // namespace headless

}  // namespace plat
