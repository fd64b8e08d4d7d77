#include "app/MOSystemMessageBox.h"

#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextureControl.h"

namespace {

struct BoxLayer {
  int32_t id;
  const char* texture;
  float x, y;
  uint32_t width, height;
};

constexpr BoxLayer kBase = {MOSystemMessageBox::kLayerBase, "spMsgBoxBase", 0, 0, 1024, 768};
constexpr BoxLayer kFrame = {MOSystemMessageBox::kLayerFrame, "spMsgbox", 192, 167, 640, 330};
constexpr BoxLayer kQuestion = {MOSystemMessageBox::kLayerQuestion, "spMsgbox", 265, 199, 496, 56};

void PutUp(const BoxLayer& b, uint32_t sourceX, uint32_t sourceY) {
  // A box opened over an open box replaces its layers: their textures go back.
  if (MOLayer* old = g_layerControl.GetLayer(b.id); old && old->inUse && old->group == MOSystemMessageBox::kGroup)
    g_textureControl.Release(old->texture);
  MOLayer l;
  l.id = b.id;
  l.inUse = 1;
  l.visible = 1;
  l.group = MOSystemMessageBox::kGroup;
  l.x = b.x;
  l.y = b.y;
  l.width = b.width;
  l.height = b.height;
  l.sourceX = sourceX;
  l.sourceY = sourceY;
  l.sourceWidth = b.width;
  l.sourceHeight = b.height;
  l.color[0] = l.color[1] = l.color[2] = 255.0f;
  l.texture = g_textureControl.Load(nullptr, b.texture, 0, 1);
  g_layerControl.SetLayer(&l);
  g_layerControl.FadeInLayer(b.id, 1);
}

bool ConfirmationsOn() {
  const MOSystemData* data = g_sysMain.GetSystemData();
  return data && data->confirmations != 0;
}

}  // namespace

bool MOSystemMessageBox::Open(int32_t id) {
  // The id is kept only for a box that is shown, so a later display-mode
  // change rebuilds no buttons for a box that never opened.
  if (id < 0 || !ConfirmationsOn()) return false;
  openId_ = id;
  g_userInterface.LockAll();
  PutUp(kBase, 0, 0);
  PutUp(kFrame, 2, 2);
  PutUp(kQuestion, static_cast<uint32_t>(id % 2) * 498 + 2, static_cast<uint32_t>(id / 2) * 58 + 334);
  CreateButtons();
  return true;
}

void MOSystemMessageBox::CreateButtons() {
  if (openId_ < 0) return;
  // Buttons a display-mode change left in place are replaced, not doubled;
  // a screen rebuilt by the change comes back unlocked and is locked again.
  g_userInterface.Remove(kYes);
  g_userInterface.Remove(kNo);
  g_userInterface.LockAll();
  g_userInterface.AddButton(kYes, 217, 335, 280, 100, 2, 624, "spMsgbox", -1, -1, -1, nullptr, 1, 1.0, 0);
  g_userInterface.AddButton(kNo, 528, 335, 280, 100, 284, 624, "spMsgbox", -1, -1, -1, nullptr, 1, 1.0, 0);
}

void MOSystemMessageBox::Close() { openId_ = -1; }
