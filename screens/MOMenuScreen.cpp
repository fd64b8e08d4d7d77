/*
 * Fills in MOLayer records and hands them to g_layerControl, so that a menu screen can put up a
 * picture in one call. ShowFullScreen goes through ShowPicture, which loads the texture, and on to
 * ShowTexture, which builds the layer. Curtain builds a layer of its own, and the last helpers
 * turn keys and the music stop into calls on g_sysMain.
 */
#include "screens/MOMenuScreen.h"

#include <cstring>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayer.h"
#include "graphics/MOTextureControl.h"

namespace momenu {

void ShowTexture(int32_t layer, int32_t group, MOTextureHandle texture, const char* name, float x, float y,
                 uint32_t w, uint32_t h, uint32_t sx, uint32_t sy, uint32_t sw, uint32_t sh, float a, float alpha) {
  MOLayer l;
  l.id = layer;
  l.group = group;
  l.inUse = 1;
  l.visible = 1;
  l.x = x;
  l.y = y;
  l.width = w;
  l.height = h;
  l.sourceX = sx;
  l.sourceY = sy;
  l.sourceWidth = sw;
  l.sourceHeight = sh;
  l.color[0] = l.color[1] = l.color[2] = 255.0f;
  l.color[3] = a;
  l.alpha = alpha;
  if (name) std::strncpy(l.name, name, sizeof l.name - 1);
  l.texture = texture;
  g_layerControl.SetLayer(&l);
}

void ShowPicture(int32_t layer, int32_t group, const char* name, float x, float y, uint32_t w, uint32_t h,
                 uint32_t sx, uint32_t sy, float a, float alpha, uint8_t warn) {
  // A null name skips the load and passes an empty handle on, but the layer is still set. The cut
  // has the same size as the layer, so the picture is not scaled.
  const MOTextureHandle texture =
      name ? g_textureControl.Load(g_graSystem.GetDevice(), name, 0, warn) : MOTextureHandle{};
  ShowTexture(layer, group, texture, name, x, y, w, h, sx, sy, w, h, a, alpha);
}

void ShowFullScreen(int32_t layer, const char* name) {
  ShowPicture(layer, kGroupMenu, name, 0, 0, 1024, 768, 0, 0);
}

void Curtain(uint32_t ms) {
  MOLayer l;
  l.id = kLayerCurtain;
  l.group = kGroupMenu;
  l.inUse = 1;
  l.visible = 1;
  l.width = l.sourceWidth = 1024;
  l.height = l.sourceHeight = 768;
  l.color[3] = 255.0f;
  l.alpha = 1.0f;  // where the fade starts: 0 would end it at once
  g_layerControl.SetLayer(&l);
  // The layer has to be set before the fade, which refers to it by id.
  g_layerControl.FadeOutLayer(kLayerCurtain, ms, 0);
}

bool DisplayModeKey(int32_t code, bool skipMovie) {
  switch (code) {
    // The key is cleared before the mode changes; a code without a case leaves it in place.
    case 'E': g_inputControl.ClearKey(); g_sysMain.SetWideFullScreen(skipMovie); return true;
    case 'F': g_inputControl.ClearKey(); g_sysMain.SetFullScreen(skipMovie); return true;
    case 'W': g_inputControl.ClearKey(); g_sysMain.SetWindowed(skipMovie); return true;
    default: return false;
  }
}

void SilenceAndStopBgm() {
  g_sysMain.SilenceBgm();
  g_sysMain.StopBgm(true);
}

}  // namespace momenu
