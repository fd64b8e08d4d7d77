// The compile's progress line. The game window registers a display that shows
// the line and handles waiting window events (so the window can be closed
// during a long compile); without one, nothing happens (headless).
#pragma once

#include <cstdint>

namespace plat {

class CompileProgress {
 public:
  virtual ~CompileProgress() = default;
  // Shows the line (Shift-JIS) and handles the waiting window events.
  virtual void Show(const char* lineSjis) = 0;
};

// Registers a display (not owned); null removes it.
void SetCompileProgress(CompileProgress* progress);
// True when a display is registered and at least 1/30 s passed since it was
// last shown: the caller then builds its line and calls ShowCompileProgress.
bool CompileProgressDue();
// Shows the line on the registered display, if any.
void ShowCompileProgress(const char* lineSjis);

}  // namespace plat
