// The compile's progress line on the game window: the caption shows the title
// and the line, and the waiting window messages are handled, so closing the
// window during a long compile ends it. Registered around the start-up loads.
#pragma once

#include <string>

#include "platform/CompileProgress.h"

class MOCompileProgressDisplay : public plat::CompileProgress {
 public:
  // Registers the display; the caption is the title until the first line.
  explicit MOCompileProgressDisplay(const char* title);
  // Unregisters it and puts the title back.
  ~MOCompileProgressDisplay() override;
  void Show(const char* lineSjis) override;

 private:
  std::string title_;
  bool shown_ = false;
};
