/*
 * Builds the 2D layers that menu screens have in common and hands them to the layer control.
 * ShowPicture replaces the whole picture group and lets a curtain fade away over it, while
 * ShowCell replaces a single layer with a piece of a sheet. StillShown lets a caller skip ShowCell
 * when nothing has changed.
 */
#include "screens/MOMenuLayers.h"

#include "app/MOSysMain.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"

namespace {

// Source and target size are equal, so the picture is drawn unscaled. Texture and colour are left
// to the caller.
MOLayer WholeCanvas(int32_t id) {
  MOLayer l;
  l.id = id;
  l.group = kGroupMenuPicture;
  l.inUse = 1;
  l.visible = 1;
  l.alpha = 1.0f;
  l.width = l.sourceWidth = MOSysMain::kCanvasWidth;
  l.height = l.sourceHeight = MOSysMain::kCanvasHeight;
  return l;
}

}  // namespace

void MOMenuLayers::ShowPicture(const char* picture, uint32_t fadeMs) {
  // An earlier picture and curtain give their textures back first.
  g_layerControl.FreeGroup(kGroupMenuPicture);
  MOLayer p = WholeCanvas(kPictureLayer);
  p.color[0] = p.color[1] = p.color[2] = p.color[3] = 255.0f;
  p.texture = g_textureControl.Load(g_graSystem.GetDevice(), picture, 0, 1);
  g_layerControl.SetLayer(&p);

  MOLayer c = WholeCanvas(kLayerCurtain);
  c.color[3] = 255.0f;
  g_layerControl.SetLayer(&c);
  // The fade works on the layer just set, so it has to follow SetLayer.
  g_layerControl.FadeOutLayer(kLayerCurtain, fadeMs, 0);
}

bool MOMenuLayers::StillShown(int32_t layer, int32_t group, int32_t key, int32_t shownKey) {
  const MOLayer* l = g_layerControl.GetLayer(layer);
  if (key != shownKey || !l) return false;
  // A cell that is already fading out does not count as shown, so returning to the same key puts
  // it up again.
  return key < 0 ? !l->inUse : l->inUse && l->flags == 0 && l->group == group;
}

void MOMenuLayers::ShowCell(int32_t layer, int32_t group, float x, float y, uint32_t width, uint32_t height,
                            const char* texture, uint32_t sheetX, uint32_t sheetY) {
  // Every showing loads a texture, so the one the layer still holds is released first; otherwise
  // repeated showings would pile up references.
  if (MOLayer* old = g_layerControl.GetLayer(layer); old && old->inUse && old->texture) {
    g_textureControl.Release(old->texture);
    g_layerControl.DetachTexture(layer);
  }
  MOLayer l;
  l.id = layer;
  l.group = group;
  l.inUse = 1;
  l.visible = 1;
  l.alpha = 1.0f;
  l.x = x;
  l.y = y;
  l.width = l.sourceWidth = width;
  l.height = l.sourceHeight = height;
  l.sourceX = sheetX;
  l.sourceY = sheetY;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255.0f;
  l.texture = g_textureControl.Load(g_graSystem.GetDevice(), texture, 0, 1);
  g_layerControl.SetLayer(&l);
}

// The second remainder handles negative x: for x = -1 and n = 5, the inner sum is 4 and the result
// 4, the last index.
int32_t MOMenuLayers::Wrap(int32_t x, int32_t n) { return n < 1 ? 0 : ((x % n) + n) % n; }
