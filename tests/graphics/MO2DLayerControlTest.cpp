// The layer table: submission and auto-allocation, the quad built from a
// record, the group operations and the busy queries.
#include <gtest/gtest.h>

#include "GraphicsTestSupport.h"

namespace {

using namespace gfxtest;

using LayerTable = GraphicsTest;

TEST_F(LayerTable, AutoAllocationTakesTheNextFreeIdAndWrapsToMinusOne) {
  MOLayer glyph = MakeLayer(3500, 0, 0, 24, 24, {}, kGroupMessageText);
  glyph.autoAllocate = 1;
  EXPECT_EQ(Submit(glyph).id, 3500);
  EXPECT_EQ(Submit(glyph).id, 3501);
  EXPECT_EQ(Submit(glyph).id, 3502);
  // Without auto-allocation the id is overwritten.
  MOLayer plain = MakeLayer(3500, 7, 0, 24, 24, {}, kGroupMessageText);
  EXPECT_EQ(Submit(plain).id, 3500);
  EXPECT_EQ(Live(3500).x, 7);

  // 3501 to 5299 taken: the highest free id below 3501 (never 5300 and up).
  for (int id = 3501; id < 5300; ++id) Submit(MakeLayer(id, 0, 0, 1, 1));
  EXPECT_EQ(g_layerControl.FindFreeLayer(3501), 3499);
  EXPECT_EQ(Submit(glyph).id, 3499);
  for (int id = 0; id < 3500; ++id) Submit(MakeLayer(id, 0, 0, 1, 1));
  EXPECT_EQ(g_layerControl.FindFreeLayer(1), -1);
  // Nothing free: nothing is written, and the caller learns -1.
  MOLayer lost = glyph;
  lost.x = 99;
  EXPECT_EQ(Submit(lost).id, -1);
  EXPECT_EQ(Live(9999).inUse, 0);
  for (int id = 0; id < 5300; ++id) ASSERT_NE(Live(id).x, 99) << id;
  g_layerControl.FreeLayer(4000);
  EXPECT_EQ(Submit(glyph).id, 4000);
}

TEST_F(LayerTable, IdsOutsideTheTableAreIgnored) {
  for (int id : {-1, -5000, 10000, 123456}) {
    SCOPED_TRACE(id);
    MOLayer l = MakeLayer(id, 1, 2, 3, 4);
    g_layerControl.SetLayer(&l);
    EXPECT_EQ(l.id, id);
    EXPECT_EQ(g_layerControl.GetLayer(id), nullptr);
    g_layerControl.FreeLayer(id);
    g_layerControl.DetachTexture(id);
    g_layerControl.FadeInLayer(id, 100);
    g_layerControl.FadeOutLayer(id, 100, 1);
    g_layerControl.AnimateLayer(id);
    g_layerControl.StartAnimation(&l);
  }
  g_layerControl.SetLayer(nullptr);
  g_layerControl.StartAnimation(nullptr);
  g_layerControl.Update();
  EXPECT_EQ(g_layerControl.GetDrawList()[0], -1);
}

TEST_F(LayerTable, TheQuadComesFromPositionSizeScaleSourceAndColour) {
  MOTextureHandle tex = SolidTexture(256, 128, 0xFFFFFFFF);
  MOLayer l = MakeLayer(600, 10, 20, 100, 50, tex);
  l.scale = 2;
  l.sourceX = 64;
  l.sourceY = 32;
  l.sourceWidth = 128;
  l.sourceHeight = 64;
  l.repeatV = 3;
  l.color[0] = 10, l.color[1] = 300, l.color[2] = -4, l.color[3] = 127.9f;
  l.alpha = 0;  // not in the vertices
  Submit(l);
  const Vertex* v = Live(600).vertices;
  EXPECT_EQ(v[0].x, 9.5f);
  EXPECT_EQ(v[0].y, 19.5f);
  EXPECT_EQ(v[2].x, 209.5f);
  EXPECT_EQ(v[2].y, 119.5f);
  EXPECT_EQ(v[1].y, 19.5f);
  EXPECT_EQ(v[3].x, 9.5f);
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[0].v, 0.25f);
  EXPECT_EQ(v[2].u, 0.75f);
  EXPECT_EQ(v[2].v, 2.25f);  // (64 / 128 + 0.25) x 3
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].color, Argb(127, 10, 255, 0)) << i;  // clamped, truncated
  EXPECT_EQ(Live(600).inUse, 1);
  // Without a texture every coordinate is 0; scale 0 counts as 1.
  Submit(MakeLayer(601, 0, 0, 8, 8));
  EXPECT_EQ(Live(601).vertices[2].u, 0.0f);
  EXPECT_EQ(Live(601).vertices[2].x, 7.5f);
}

TEST_F(LayerTable, GroupOperationsActOnTheirGroupOnly) {
  for (int id : {700, 701, 702}) Submit(MakeLayer(id, 100, 100, 10, 10, {}, kGroupScene));
  Submit(MakeLayer(703, 100, 100, 10, 10, {}, kGroupUserInterface));
  g_layerControl.FreeLayer(702);  // a freed record of the group

  g_layerControl.SetGroupVisible(kGroupScene, 0);
  EXPECT_EQ(Live(700).visible, 0);
  EXPECT_EQ(Live(702).visible, 0);
  EXPECT_EQ(Live(703).visible, 1);
  g_layerControl.SetGroupAlpha(kGroupScene, -1);  // visible again, free records too, nothing else
  EXPECT_EQ(Live(702).visible, 1);
  EXPECT_EQ(Live(700).vertices[0].color, 0xFFFFFFFFu);

  g_layerControl.SetGroupAlpha(kGroupScene, 0.5f);
  EXPECT_EQ(Live(700).vertices[3].color, Argb(127, 255, 255, 255));
  EXPECT_EQ(Live(700).color[3], 127.5f);
  EXPECT_EQ(Live(703).vertices[3].color, 0xFFFFFFFFu);

  g_layerControl.MoveGroup(kGroupScene, 80, 50, -20);
  EXPECT_EQ(Live(700).flags, uint32_t(kLayerMove));
  EXPECT_EQ(Live(700).targetX, 150);
  EXPECT_EQ(Live(700).moveStepY, -2);
  EXPECT_EQ(Live(702).flags, 0u);
  EXPECT_EQ(Live(703).flags, 0u);
  EXPECT_TRUE(g_layerControl.IsGroupAnimating(kGroupScene));
  EXPECT_FALSE(g_layerControl.IsGroupAnimating(kGroupUserInterface));

  // A fade-in skips layers fading out.
  g_layerControl.FadeOutLayer(701, 100, 0);
  g_layerControl.FadeInGroup(kGroupScene, 80);
  EXPECT_EQ(Live(700).flags, kLayerMove | kLayerFadeIn | kLayerFading);
  EXPECT_EQ(Live(700).alpha, 0);
  EXPECT_EQ(Live(701).flags, kLayerMove | kLayerFadeOut | kLayerFading);
  // A group alpha at or above a fade-in's target ends the fade-in.
  g_layerControl.SetGroupAlpha(kGroupScene, 1);
  EXPECT_EQ(Live(700).flags, uint32_t(kLayerMove));
}

TEST_F(LayerTable, AReSubmittedLayerStaysAtItsIdEvenWhenAutoAllocated) {
  MOLayer glyph = MakeLayer(3500, 0, 0, 24, 24, {}, kGroupMessageText);
  glyph.autoAllocate = 1;
  Submit(glyph);
  g_layerControl.FadeInLayer(3500, 80);
  g_layerControl.MoveGroup(kGroupMessageText, 80, 10, 0);
  EXPECT_EQ(Live(3500).flags, kLayerMove | kLayerFadeIn | kLayerFading);
  EXPECT_EQ(Live(3501).inUse, 0);
}

TEST_F(LayerTable, FreeingTheOutgoingGroupGivesBackTexturesOfFreedRecordsOnce) {
  MOTextureHandle oldBg = SolidTexture(4, 4, 0xFF808080);
  MOTextureHandle oldChar = SolidTexture(4, 4, 0xFF808080);
  Submit(MakeLayer(kLayerOldBackground, 0, 0, 4, 4, oldBg, kGroupOutgoing));
  Submit(MakeLayer(kLayerOldCharacterFirst, 0, 0, 4, 4, oldChar, kGroupOutgoing));
  // The transition's fade-out frees 1001 without giving its texture back.
  g_layerControl.FadeOutGroup(kGroupOutgoing, 0, 0, 0);
  Step(1, 8);
  EXPECT_EQ(Live(kLayerOldBackground).inUse, 0);
  EXPECT_EQ(g_textureControl.GetRefCount(oldBg), 1);
  g_layerControl.FreeGroup(kGroupOutgoing);
  EXPECT_EQ(g_textureControl.GetTexture(oldBg), nullptr);
  EXPECT_EQ(g_textureControl.GetTexture(oldChar), nullptr);
  EXPECT_FALSE(Live(kLayerOldBackground).texture);

  // A freed record that still names a texture somebody else already gave
  // back: a new texture fills the same slot, and neither a group free nor a
  // frame touches it.
  MOTextureHandle stale = SolidTexture(4, 4, 0xFF808080);
  Submit(MakeLayer(kLayerOldBackground, 0, 0, 4, 4, stale, kGroupOutgoing));
  g_layerControl.FreeLayer(kLayerOldBackground);
  g_textureControl.Release(stale);
  MOTextureHandle fresh;
  do fresh = SolidTexture(4, 4, 0xFF808080);
  while (fresh.Slot() != stale.Slot());
  g_layerControl.FreeGroup(kGroupOutgoing);
  EXPECT_EQ(g_textureControl.GetRefCount(fresh), 1);
  // Other groups keep the textures of freed records.
  MOTextureHandle kept = SolidTexture(4, 4, 0xFF808080);
  Submit(MakeLayer(700, 0, 0, 4, 4, kept, kGroupScene));
  g_layerControl.FreeLayer(700);
  g_layerControl.FreeGroup(kGroupScene);
  EXPECT_EQ(g_textureControl.GetRefCount(kept), 1);
}

TEST_F(LayerTable, BusyIgnoresLayersThatOnlyShakeOrTurnEndlessly) {
  struct Case {
    uint32_t flags;
    bool animating, busy;
  } cases[] = {
      {0, false, false},
      {kLayerMove, true, true},
      {kLayerShaking | kLayerShakeX | kLayerShakeY, true, false},
      {kLayerShaking | kLayerShakeX | kLayerMove, true, true},
      {kLayerRotateEndless | kLayerRotateCanvas, true, false},  // the blur copies, once grown
      {kLayerRotateEndless | kLayerRotateSelf, true, false},
      {kLayerRotateEndless | kLayerRotateCanvas | kLayerZooming | kLayerZoomGrow, true, true},
      {kLayerRotateCanvas, true, true},  // ends by itself
      {kLayerColorRampRepeat, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    MOLayer l = MakeLayer(503, 0, 0, 8, 8, {}, kGroupBlur);
    l.flags = c.flags;
    l.duration = 1000;
    l.zoomTarget = 2;
    Submit(l);
    EXPECT_EQ(g_layerControl.IsGroupAnimating(kGroupBlur), c.animating);
    EXPECT_EQ(g_layerControl.IsGroupBusy(kGroupBlur), c.busy);
    g_layerControl.FreeLayer(503);
    EXPECT_FALSE(g_layerControl.IsGroupBusy(kGroupBlur));
  }
  // A blur copy: grows, moves and fades in, then turns for ever. The scene
  // stops being busy once everything but the turn has ended.
  MOLayer blur = MakeLayer(503, 0, 0, 1024, 768, {}, kGroupBlur);
  blur.flags = 0x70001183;
  blur.zoomNow = 1;
  blur.zoomTarget = 1.05f;
  blur.targetX = -25.6f;
  blur.targetY = -19.2f;
  blur.targetAlpha = 0.3f;
  blur.alpha = 0;
  blur.rotationAngle = 0.5f;
  blur.duration = 400;
  Submit(blur);
  EXPECT_TRUE(g_layerControl.IsGroupBusy(kGroupBlur));
  for (int i = 0; i < 60 && g_layerControl.IsGroupBusy(kGroupBlur); ++i) Step(1, 8);
  EXPECT_FALSE(g_layerControl.IsGroupBusy(kGroupBlur));
  EXPECT_EQ(Live(503).flags, uint32_t(kLayerRotateEndless | kLayerRotateCanvas));
  EXPECT_FLOAT_EQ(Live(503).alpha, 0.3f);
}

}  // namespace
