// Layer animations that run together on one layer, as the scene's effects
// combine them: a group fade-out over a fade-in still running, and a move
// and a zoom on a layer turning about the canvas centre.
#include <gtest/gtest.h>

#include <cmath>

#include "GraphicsTestSupport.h"

namespace {

using namespace gfxtest;

using CombinedAnimation = GraphicsTest;

TEST_F(CombinedAnimation, AGroupFadeOutEndsAFadeInStillRunning) {
  MOLayer l = MakeLayer(1010, 0, 0, 10, 10, {}, kGroupOutgoing);
  l.alpha = 0;
  l.targetAlpha = 1;
  l.flags = kLayerFading | kLayerFadeIn;
  l.duration = 800;
  Submit(l);
  Step(10, 80);
  g_layerControl.FadeOutGroup(kGroupOutgoing, 80, 0, 0);
  EXPECT_EQ(Live(1010).flags, kLayerFading | kLayerFadeOut);
  for (int i = 0; i < 12; ++i) Step(1, 8);  // 10 ticks, and float steps
  EXPECT_EQ(Live(1010).inUse, 0);
  EXPECT_FALSE(g_layerControl.IsGroupBusy(kGroupOutgoing));
}

// The corner of the quad turned back about the canvas centre.
void Unturned(const MOLayer& l, float* x, float* y) {
  const float t = -l.rotationTurned * 0.017453292f, c = std::cos(t), s = std::sin(t);
  const float dx = l.vertices[0].x - 512, dy = l.vertices[0].y - 384;
  *x = 512 + c * dx - s * dy;
  *y = 384 + s * dx + c * dy;
}

TEST_F(CombinedAnimation, ATurningLayerMovesAndZoomsWithoutLosingItsTurn) {
  // A blur copy: moving up and left while it grows, turning without end.
  MOLayer l = MakeLayer(503, 0, 0, 1000, 800);
  l.flags = kLayerMove | kLayerZooming | kLayerZoomGrow | kLayerRotateCanvas | kLayerRotateEndless;
  l.targetX = -60;
  l.targetY = -40;
  l.zoomNow = 1;
  l.zoomTarget = 1.1f;
  l.rotationAngle = 1;
  l.duration = 400;  // 50 ticks
  Submit(l);
  const MOLayer& m = Live(503);
  float lastAngle = 0;
  int frames = 0;
  while ((m.flags & (kLayerMove | kLayerZooming)) && frames < 100) {
    Step(2, 16);
    ++frames;
    const float angle = std::atan2(m.vertices[1].y - m.vertices[0].y, m.vertices[1].x - m.vertices[0].x) * 57.29578f;
    ASSERT_NEAR(angle, frames * 0.5f, 1e-3f) << frames;  // no jump back at the end of the move
    // Still a rectangle, of the zoomed size.
    const float top = std::hypot(m.vertices[1].x - m.vertices[0].x, m.vertices[1].y - m.vertices[0].y);
    const float left = std::hypot(m.vertices[3].x - m.vertices[0].x, m.vertices[3].y - m.vertices[0].y);
    ASSERT_NEAR(left / top, 0.8f, 1e-4f) << frames;
    ASSERT_NEAR(top, 1000 * m.zoomNow, 0.05f) << frames;
    lastAngle = angle;
  }
  EXPECT_NEAR(frames, 25, 1);  // ended by its target, not by the turn carrying the corner past it
  float x, y;
  Unturned(m, &x, &y);
  EXPECT_NEAR(x, -60.5f, 0.01f);
  EXPECT_NEAR(y, -40.5f, 0.01f);
  Step(2, 16);
  EXPECT_EQ(m.flags, uint32_t(kLayerRotateCanvas | kLayerRotateEndless));
  EXPECT_GT(std::atan2(m.vertices[1].y - m.vertices[0].y, m.vertices[1].x - m.vertices[0].x) * 57.29578f, lastAngle);
  Unturned(m, &x, &y);
  EXPECT_NEAR(x, -60.5f, 0.01f);
}

}  // namespace
