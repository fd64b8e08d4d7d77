/*
 * Turns raw input codes into throttled ones and cursor positions into rectangle ids. A screen
 * stores a code with SetKey, Update lets it through or replaces it with 0, and GetKey then reports
 * what is left, so Update has to run between the two for the throttle to count. Hit tests work on
 * the rectangle table and remember the cursor for HasCursorMoved. The source of focus and cursor
 * is shared by all instances.
 */
#include "app/MOInputControl.h"

#include <initializer_list>

#include "app/MOSysMain.h"
#include "platform/Window.h"

namespace {

constexpr int32_t kCodeCtrl = 17;
constexpr int32_t kCodeDrag = 277;

MOInputSource* g_source = nullptr;

}  // namespace

MOInputControl::MOInputControl() = default;

void MOInputControl::SetSource(MOInputSource* source) { g_source = source; }

void MOInputControl::SetKey(int32_t code) { currentCode_ = code; }

// Holding Enter (13) with the code stored again each frame: at 0 ms Check gives 0, the code passes
// and 400 ms start; at 100 ms it gives 1 and the code becomes 0; at 400 ms it gives 2, the code
// passes and 150 ms start. A different key makes Check give 0, so it passes at once.
void MOInputControl::Update() {
  repeatTimer_.Update();
  int32_t c = currentCode_;
  // The timer is left alone here, so a frame without a code does not end a running repeat
  // interval.
  if (c == 0 || c == kCodeDrag) return;
  switch (repeatTimer_.Check(c)) {
    case 0:
      repeatTimer_.Start(c, kFirstRepeatMs);
      break;
    case 1:
      if (c != kCodeCtrl) c = 0;
      break;
    default:
      repeatTimer_.Start(c, kRepeatMs);
      break;
  }
  currentCode_ = c;
}

bool MOInputControl::IsWindowActive(void* window) {
  if (!window) window = g_sysMain.GetWindow();
  return g_source ? g_source->IsWindowActive(window) : plat::IsWindowActive(window);
}

void MOInputControl::GetCursor(void* window, int32_t* x, int32_t* y) {
  if (!window) window = g_sysMain.GetWindow();
  int cx = -1, cy = -1;
  const bool known = g_source ? g_source->GetClientCursor(window, &cx, &cy) : plat::GetCursorPos(window, &cx, &cy);
  *x = known ? cx : -1;
  *y = known ? cy : -1;
}

int32_t MOInputControl::GetKey() { return IsWindowActive(nullptr) ? currentCode_ : 0; }

bool MOInputControl::IsKeyDown() { return IsWindowActive(nullptr) && currentCode_ != 0; }

void MOInputControl::ClearKey() {
  // If the throttle has already turned the code into 0, this does not match the held key and its
  // timer runs on; EndPress covers that case.
  repeatTimer_.Stop(currentCode_);
  currentCode_ = 0;
}

void MOInputControl::EndPress() {
  repeatTimer_.Stop(repeatTimer_.GetKey());
  currentCode_ = 0;
}

void MOInputControl::ResetCursor() {
  lastCursorX_ = -1;
  lastCursorY_ = -1;
}

bool MOInputControl::Contains(const MOHitRect& r, int32_t px, int32_t py) {
  // 64-bit sums: a rectangle near the int range never wraps into a match.
  return r.enabled == 1 && px >= r.x && py >= r.y && int64_t{px} < int64_t{r.x} + r.width &&
         int64_t{py} < int64_t{r.y} + r.height;
}

int32_t MOInputControl::HitTest(void* window) {
  int32_t px, py;
  GetCursor(window, &px, &py);
  lastCursorX_ = px;
  lastCursorY_ = py;
  // The yes and no rectangles win over lower ids they overlap; the full loop below meets them
  // again without effect.
  for (int32_t id : {kHitYes, kHitNo})
    if (Contains(hitRects_[id], px, py)) return id;
  for (int32_t id = 0; id < kHitRectCount; ++id)
    if (Contains(hitRects_[id], px, py)) return id;
  return -1;
}

bool MOInputControl::HasCursorMoved(void* window) {
  int32_t px, py;
  GetCursor(window, &px, &py);
  // After a reset the remembered (-1, -1) is no position on the window.
  if (lastCursorX_ == -1 && lastCursorY_ == -1) return true;
  return px != lastCursorX_ || py != lastCursorY_;
}

void MOInputControl::SetHitRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  // An id outside 0 to 849 is ignored, which keeps the write inside the table.
  if (id < 0 || id >= kHitRectCount) return;
  hitRects_[id] = MOHitRect{x, y, width, height, 1, 0};
}

void MOInputControl::DisableHitRect(int32_t id) {
  if (id < 0 || id >= kHitRectCount) return;
  hitRects_[id].enabled = 0;
}

void MOInputControl::DisableAllHitRects() {
  for (MOHitRect& r : hitRects_) r.enabled = 0;
}
