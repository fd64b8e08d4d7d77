// Message boxes: a box of the platform's own (MessageBoxWindow) when a display
// is there, a line on standard error when headless. Texts and captions are
// Shift-JIS.
#pragma once

#include <functional>
#include <string>

namespace plat {

// Box kinds and icons (combine one of each).
enum : unsigned {
  kBoxOk = 0x0,
  kBoxYesNo = 0x4,
  kBoxIconError = 0x10,
  kBoxIconWarning = 0x30,
  kBoxIconInfo = 0x40,
};

// Answers.
enum : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };

// Shows the box and returns the answer. Headless, the first button is taken.
int ShowMessageBox(const char* textSjis, const char* captionSjis, unsigned kind);

// Tests: every box goes to `sink` (text and caption as Shift-JIS) instead of
// the screen or standard error, and the sink's answer is returned.
using MessageBoxSink = std::function<int(const std::string& text, const std::string& caption, unsigned kind)>;
void SetMessageBoxSink(MessageBoxSink sink);

// A failed allocation shows "out of memory" in a box with this caption and
// ends the process with exit code 1.
void InstallOutOfMemoryHandler(const char* captionSjis);

}  // namespace plat
