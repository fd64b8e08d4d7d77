// Pieces every menu screen shares: its full-screen pictures, the black
// curtain it fades out on entry, the display-mode keys and the music stop
// that queues nothing after the current track.
#pragma once

#include <cstdint>

#include "graphics/MOTextureHandle.h"

namespace momenu {

constexpr int32_t kLayerPicture = 2301;
constexpr int32_t kLayerCurtain = 5299;
constexpr int32_t kGroupMenu = 109;
constexpr uint32_t kCurtainMs = 300;

// A layer of group `group` at (x, y), w x h, cut from (sx, sy) w x h of the
// picture `name`, colour white with alpha `a` (0 to 255), alpha field `alpha`.
void ShowPicture(int32_t layer, int32_t group, const char* name, float x, float y, uint32_t w, uint32_t h,
                 uint32_t sx, uint32_t sy, float a = 255.0f, float alpha = 1.0f, uint8_t warn = 1);
// As ShowPicture, for a picture already loaded: w x h cut from (sx, sy) sw x sh.
void ShowTexture(int32_t layer, int32_t group, MOTextureHandle texture, const char* name, float x, float y,
                 uint32_t w, uint32_t h, uint32_t sx, uint32_t sy, uint32_t sw, uint32_t sh, float a = 255.0f,
                 float alpha = 1.0f);
// A full-screen picture (1024 x 768 from the origin) of group 109.
void ShowFullScreen(int32_t layer, const char* name);
// Layer 5299: black over the whole canvas, fading out in `ms`.
void Curtain(uint32_t ms = kCurtainMs);
// E, F and W: the three display modes. False for any other code.
bool DisplayModeKey(int32_t code, bool skipMovie = false);
// Queues nothing after the current track, then stops it and forgets it.
void SilenceAndStopBgm();
// True once `now` has reached `due` across the clock's wrap.
inline bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace momenu
