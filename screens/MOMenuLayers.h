// Layers shared by the menu screens: the full-screen picture behind the
// screen-change curtain, and single sheet cells such as help strips.
#pragma once

#include <cstdint>

class MOMenuLayers {
 public:
  static constexpr int32_t kPictureLayer = 2301;
  static constexpr int32_t kHelpLayer = 2302;
  static constexpr int32_t kHelpGroup = 121;
  static constexpr uint32_t kCurtainFadeMs = 300;

  // The screen's picture on layer 2301 and the black curtain on 5299 (both
  // group 109), the curtain then fading out.
  static void ShowPicture(const char* picture, uint32_t fadeMs = kCurtainFadeMs);
  // A textured layer cut from a sheet at (sheetX, sheetY), alpha 1, visible.
  static void ShowCell(int32_t layer, int32_t group, float x, float y, uint32_t width, uint32_t height,
                       const char* texture, uint32_t sheetX, uint32_t sheetY);
  // Whether the layer still shows what was put up for `shownKey`, so that
  // `key` needs nothing new: the same key, and the layer as put up (in use
  // in its group, not animating), or for a key below 0 not in use at all.
  static bool StillShown(int32_t layer, int32_t group, int32_t key, int32_t shownKey);
  // ((x % n) + n) % n; 0 when n < 1.
  static int32_t Wrap(int32_t x, int32_t n);
};
