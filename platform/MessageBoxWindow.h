// A message box the platform layer draws itself, in the game's Japanese face:
// an icon, the text (Shift-JIS, broken at its line breaks and wrapped to the
// box), and OK or yes and no along the bottom. Return and Space press the
// focused button, the arrows and Tab move the focus, Esc and the window's
// close answer no (OK for an OK box); a click presses a button when it is
// released over it. While it waits, the game window behind shows its last
// picture again whenever it is uncovered, the debug windows repaint, input
// to them goes nowhere, and a SIGINT or SIGTERM closes the box as Esc does;
// so does another client destroying the box (the game window behind shows
// its last picture again) or the game window (no box opens after that).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/DialogCanvas.h"

namespace plat {

class MessageBoxWindow {
 public:
  static constexpr int kTextCellHeight = 16;

  // Lays the box out to fit within maxWidth x maxHeight; text that does not
  // fit is cut. `kind` as for ShowMessageBox; a null font draws no text.
  MessageBoxWindow(const std::string& textSjis, unsigned kind, const Font* font, int maxWidth = 1024,
                   int maxHeight = 768);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The text as drawn, line by line, and the top left of its first line.
  const std::vector<std::string>& Lines() const { return lines_; }
  int TextLeft() const { return textLeft_; }
  int TextTop() const { return textTop_; }
  int LineHeight() const { return lineHeight_; }
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The button of an answer (empty when the box has none).
  Rect ButtonRect(int answer) const;

  void Draw(DialogCanvas* canvas) const;

  // Input in client pixels and the virtual-key codes of Window.h.
  void Key(int vk, bool shift);
  void MouseDown(int x, int y);
  // True when the look changed.
  bool MouseMove(int x, int y);
  void MouseUp(int x, int y);
  // Esc, the window's close, a close signal.
  void Cancel();

  bool Done() const { return answer_ != 0; }
  // The answer (kAnswerOk, kAnswerYes, kAnswerNo), 0 while open.
  int Answer() const { return answer_; }
  // The focused button's answer.
  int Focused() const;

  // Shows the box on the display and waits for its answer. False, with
  // nothing shown, off the main thread, without a real display or a font.
  static bool Run(const std::string& textSjis, const std::string& captionSjis, unsigned kind, int* answer);

  // Tests: where a box on the display is, in screen pixels, handed to the
  // hook after every paint of the box (behind false) or of the game window
  // behind it (behind true).
  struct View {
    int left = 0, top = 0, width = 0, height = 0;
    int textLeft = 0, textTop = 0;
    bool behind = false;
  };
  static void SetPaintHook(std::function<void(const View&)> hook);

 private:
  struct Button {
    int answer = 0;
    std::string label;
    Rect rect;
  };
  int ButtonAt(int x, int y) const;

  unsigned icon_ = 0;
  const Font* font_ = nullptr;
  std::vector<std::string> lines_;
  std::vector<Button> buttons_;
  int width_ = 0, height_ = 0;
  int textLeft_ = 0, textTop_ = 0, lineHeight_ = 0, iconTop_ = 0;
  int focus_ = 0;
  int pressed_ = -1;  // the button the mouse went down on
  bool hot_ = false;  // and the pointer is over it
  int cancel_ = 0;
  int answer_ = 0;
};

}  // namespace plat
