// The game's one input state: the code the screens store, read back through
// a key-repeat throttle, and the 850 hit rectangles with their hit test.
#pragma once

#include <cstdint>

#include "app/MOComTimer.h"

// One clickable rectangle in client pixels; (px, py) is inside when
// x <= px < x + width and y <= py < y + height.
struct MOHitRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t enabled = 0;  // 1 = tested
  int32_t flag = 0;     // 0 whenever the rectangle is set
};

// Where the window's focus and cursor come from: the window layer, or a
// stand-in that tests register.
class MOInputSource {
 public:
  virtual ~MOInputSource() = default;
  // The window has the keyboard focus.
  virtual bool IsWindowActive(void* window) = 0;
  // The cursor in client pixels of the window; false when unknown.
  virtual bool GetClientCursor(void* window, int32_t* x, int32_t* y) = 0;
};

class MOInputControl {
 public:
  static constexpr int kHitRectCount = 850;
  static constexpr int32_t kHitYes = 256;
  static constexpr int32_t kHitNo = 257;
  static constexpr uint32_t kFirstRepeatMs = 400;
  static constexpr uint32_t kRepeatMs = 150;

  MOInputControl();
  virtual ~MOInputControl() = default;

  // Stores the code; every screen's input handler does this first.
  void SetKey(int32_t code);
  // The per-frame repeat throttle: a new code passes once, then nothing for
  // 400 ms, then at most once per 150 ms; Ctrl (17) passes every frame, a
  // drag (277) is never throttled.
  void Update();
  // The current code while the game window is active, else 0.
  int32_t GetKey();
  // The game window is active and a code is held.
  bool IsKeyDown();
  // Stops the timer for the current code and clears the code.
  void ClearKey();
  // A key or button went up: the code is cleared and the repeat timer
  // stopped whatever key it ran for (a held key's last repeat may have been
  // held back to 0), so the next press is a new code.
  void EndPress();

  // The last cursor becomes (-1, -1): the next HasCursorMoved is true.
  void ResetCursor();
  // The id of the first enabled rectangle under the cursor (256, 257, then
  // 0 to 849), or -1; the cursor is remembered.
  int32_t HitTest(void* window);
  // The cursor is not where the last hit test saw it.
  bool HasCursorMoved(void* window);
  void SetHitRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
  void DisableHitRect(int32_t id);
  void DisableAllHitRects();

  // The cursor in client pixels of the window (the game window when null);
  // (-1, -1) when unknown.
  static void GetCursor(void* window, int32_t* x, int32_t* y);
  static bool IsWindowActive(void* window);

  // Replaces the window layer as the source of focus and cursor (tests; not
  // owned); null goes back to the window layer.
  static void SetSource(MOInputSource* source);

  // Read-only views for callers and tests.
  const MOHitRect& GetHitRect(int32_t id) const { return hitRects_[id]; }
  int32_t GetRawKey() const { return currentCode_; }
  const MOComTimer& GetRepeatTimer() const { return repeatTimer_; }

 private:
  static bool Contains(const MOHitRect& rect, int32_t px, int32_t py);

  MOComTimer repeatTimer_;
  int32_t currentCode_ = 0;
  MOHitRect hitRects_[kHitRectCount];
  int32_t lastCursorX_ = -1, lastCursorY_ = -1;
};

extern MOInputControl g_inputControl;
