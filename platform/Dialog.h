// Modeless tool dialogs beside the game window: a window of labels, buttons,
// edit boxes and group boxes laid out in client pixels, driven by a dialog
// procedure. With a display each dialog is an SDL window of its own drawn on
// a software surface with the Japanese text font; headless it is a recording
// that keeps every item's text, visibility, highlight and the placement.
//
// Placement is the outer left and top in screen coordinates (negatives
// allowed), read and set as the same quantity, and the client size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"

namespace plat {

// Messages a dialog procedure receives (besides kMsgClose, kMsgDestroy and
// kMsgLButtonDown of Window.h, with the point in client pixels).
constexpr uint32_t kMsgInitDialog = 0x0110;
constexpr uint32_t kMsgCommand = 0x0111;      // wparam: the item id
constexpr uint32_t kMsgCtlColorStatic = 0x0138;  // wparam: the label id; nonzero answer: drawn on white
constexpr int kDialogCancel = 2;              // command of Esc

enum class DialogItemKind : uint8_t { kLabel, kButton, kEdit, kGroup };

struct DialogItem {
  DialogItemKind kind = DialogItemKind::kLabel;
  int id = 0;  // 0: a fixed text nothing addresses
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;  // CP932
};

struct DialogTemplate {
  std::string caption;  // CP932
  int width = 0, height = 0;
  int left = 0, top = 0;  // where the dialog opens before its procedure moves it
  std::vector<DialogItem> items;
};

struct DialogRect {
  int left = 0, top = 0, width = 0, height = 0;
};

using DialogProc = intptr_t (*)(WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Makes the dialog (hidden) and sends it kMsgInitDialog; null on failure.
WindowHandle CreateDialog(const DialogTemplate& dialogTemplate, DialogProc proc, bool headless);
// Sends kMsgDestroy and frees the dialog; null or unknown handles are ignored.
void DestroyDialog(WindowHandle dialog);
bool IsDialog(WindowHandle dialog);
// Calls the procedure; 0 for a null or unknown handle.
intptr_t SendDialogMessage(WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Item operations; all do nothing (false, empty) for a null handle or id.
bool SetDialogItemText(WindowHandle dialog, int id, const char* textSjis);
// Copies at most max - 1 bytes and a NUL; the length copied.
int GetDialogItemText(WindowHandle dialog, int id, char* buffer, int max);
std::string DialogItemText(WindowHandle dialog, int id);
void ShowDialogItem(WindowHandle dialog, int id, bool show);
bool IsDialogItemVisible(WindowHandle dialog, int id);
// Gives an edit box the keyboard focus, its whole text selected.
void FocusDialogItem(WindowHandle dialog, int id);
int FocusedDialogItem(WindowHandle dialog);
bool IsDialogItemSelected(WindowHandle dialog, int id);

bool GetDialogRect(WindowHandle dialog, DialogRect* out);
void MoveDialog(WindowHandle dialog, int left, int top, int width, int height);
void ShowDialog(WindowHandle dialog, bool show);
bool IsDialogVisible(WindowHandle dialog);

// Draws the dialog (a display) or records it (headless): each label asks its
// procedure with kMsgCtlColorStatic whether it is drawn on white.
void PaintDialog(WindowHandle dialog);
// As of the last paint.
bool IsDialogItemHighlighted(WindowHandle dialog, int id);
// Paints every dialog whose items changed since its last paint. First a
// dialog whose window another client destroyed closes as by its close
// button (kMsgClose), and its window is let go without waiting on it; a
// later ShowDialog makes a new one.
void PaintChangedDialogs();

// Input, from the routed SDL events or injected by tests. A click on a shown
// button sends its command, on an edit box focuses it, elsewhere in the
// client area sends kMsgLButtonDown. Keys: Esc sends the cancel command;
// digits, '-', Backspace and Delete edit the focused edit box.
void DialogClick(WindowHandle dialog, int x, int y);
void DialogKey(WindowHandle dialog, int vk, char typed);
// The window manager's close of the dialog's window: kMsgClose.
void DialogCloseRequest(WindowHandle dialog);

// Takes an SDL event (as void*) addressed to a dialog's window; true when
// it was one, so the game window never sees it.
bool RouteDialogEvent(const void* sdlEvent);

namespace headless {
// Tests: the dialog's window destroyed by another client, as seen at the
// next PaintChangedDialogs.
void InjectDialogGone(WindowHandle dialog);
}  // namespace headless

}  // namespace plat
