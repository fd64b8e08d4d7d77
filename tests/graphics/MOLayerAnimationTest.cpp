// The per-frame animation of layers on a driven clock: moves, fades, zooms,
// rotations, delayed starts, colour ramps and shakes.
#include <gtest/gtest.h>

#include <cmath>

#include "GraphicsTestSupport.h"
#include "graphics/MOSaveSlot.h"

namespace {

using namespace gfxtest;

using LayerAnimation = GraphicsTest;

// The duration goes in as a length in milliseconds. Once a layer has been submitted and started,
// the same field holds the clock time of its end, so tests set it again before each new Submit.
MOLayer Animated(int id, uint32_t flags, uint32_t ms) {
  MOLayer l = MakeLayer(id, 0, 0, 100, 50);
  l.flags = flags;
  l.duration = ms;
  return l;
}

TEST_F(LayerAnimation, AMoveAdvancesByTicksAndLandsExactlyOnItsTarget) {
  MOLayer l = Animated(600, kLayerMove, 1000);
  l.targetX = 1024;
  Submit(l);
  // A tick stands for 8 ms, so the step is distance * 8 / duration: 1024 * 8 / 1000 = 8.192
  // pixels.
  EXPECT_FLOAT_EQ(Live(600).moveStepX, 8.192f);
  Step(0, 8);  // no ticks: no movement
  // Corners lie half a pixel up and left of the layer's position, hence -0.5 for x = 0. The
  // expected corners below all carry this shift.
  EXPECT_EQ(Live(600).vertices[0].x, -0.5f);
  int ticks = 0;
  while ((Live(600).flags & kLayerMove) && ticks < 200) Step(1, 8), ++ticks;
  // 1000 ms / 8 ms is 125 ticks. One more is allowed because the summed float steps may fall just
  // short of the target.
  EXPECT_GE(ticks, 125);
  EXPECT_LE(ticks, 126);
  const MOLayer& m = Live(600);
  EXPECT_EQ(m.x, 1024);
  EXPECT_EQ(m.vertices[0].x, 1023.5f);
  EXPECT_EQ(m.vertices[2].x, 1123.5f);
  EXPECT_EQ(m.vertices[2].y, 49.5f);
  EXPECT_EQ(m.inUse, 1);

  // Shorter than a tick: the whole way in the first tick; the move ends on
  // the next, once the corner has passed the target, and stays there.
  l = Animated(601, kLayerMove, 5);
  // At 8 ms a tick, a 5 ms move would step -300 * 8 / 5 = -480 pixels, so the overshoot has to be
  // held at the target.
  l.targetY = -300;
  Submit(l);
  Step(1, 8);
  EXPECT_EQ(Live(601).vertices[0].y, -300.5f);
  Step(1, 8);
  EXPECT_EQ(Live(601).flags, 0u);
  EXPECT_EQ(Live(601).y, -300);
  EXPECT_EQ(Live(601).vertices[0].y, -300.5f);
  // Several ticks at once move several steps.
  l = Animated(602, kLayerMove, 800);
  l.targetX = 100;
  Submit(l);
  Step(3, 24);
  // 100 pixels in 800 ms is 1 pixel a tick, so three ticks lead from -0.5 to 2.5.
  EXPECT_FLOAT_EQ(Live(602).vertices[0].x, 2.5f);
}

TEST_F(LayerAnimation, AMoveWithAFixedTickCountStopsWhereverItIs) {
  MOLayer l = Animated(2151, kLayerMove, 1000);
  l.x = 0;
  l.targetX = 500;
  // The count ends the move long before its 1000 ms are over. At 4 pixels a tick the corner would
  // have come only 16 pixels by then, yet it is put at the target.
  l.fixedTickCount = 4;
  Submit(l);
  for (int i = 0; i < 3; ++i) Step(1, 8);
  EXPECT_TRUE(Live(2151).flags & kLayerMove);
  Step(1, 8);
  EXPECT_EQ(Live(2151).flags, 0u);
  EXPECT_EQ(Live(2151).vertices[0].x, 499.5f);  // placed at the target
  EXPECT_EQ(Live(2151).x, 0);                   // the record keeps its start
  EXPECT_EQ(Live(2151).fixedTickCount, 0);
}

TEST_F(LayerAnimation, AFadeOutFreesTheLayerAndItsTextureAFrameLater) {
  MOTextureHandle tex = SolidTexture(4, 4, 0xFFFFFFFF);
  Submit(MakeLayer(700, 0, 0, 4, 4, tex));
  g_layerControl.FadeOutLayer(700, 80, 1);
  Step(5, 40);
  // 80 ms are 10 ticks, so five of them take off half the alpha. The vertex colour truncates 0.5 *
  // 255 = 127.5 to 127.
  EXPECT_FLOAT_EQ(Live(700).alpha, 0.5f);
  EXPECT_EQ(Live(700).vertices[1].color, Argb(127, 255, 255, 255));
  Step(5, 40);
  EXPECT_EQ(Live(700).inUse, 0);
  // An entry of -1 ends the draw list, so -1 in first place means that nothing is drawn.
  EXPECT_EQ(g_layerControl.GetDrawList()[0], -1);
  // The record is free already, but its texture reference is given back only by the next step.
  // Code that looks at the count in the same frame still finds 1.
  EXPECT_EQ(g_textureControl.GetRefCount(tex), 1);
  Step(1, 8);
  EXPECT_EQ(g_textureControl.GetTexture(tex), nullptr);
  EXPECT_FALSE(Live(700).texture);

  // A fill fading out to half: freed too when it ends, unless another
  // animation still runs.
  MOLayer fill = MakeLayer(kLayerColorFill, 0, 0, 1024, 768, {}, kGroupOutgoing);
  fill.flags = kLayerFading | kLayerFadeOut;
  fill.alpha = 1;
  fill.targetAlpha = 0.5f;
  fill.duration = 40;
  Submit(fill);
  fill.id = 1500;
  // The repeating ramp has no end of its own, so this flag outlives the fade. It is the one
  // difference that keeps layer 1500 in use at alpha 0.5 while the fill is freed.
  fill.flags |= kLayerColorRampRepeat;
  fill.duration = 40;
  Submit(fill);
  Step(5, 40);
  EXPECT_EQ(Live(kLayerColorFill).inUse, 0);
  EXPECT_EQ(Live(1500).inUse, 1);
  EXPECT_EQ(Live(1500).alpha, 0.5f);
}

TEST_F(LayerAnimation, AFadeInEndsAtItsTarget) {
  MOLayer l = MakeLayer(700, 0, 0, 4, 4);
  l.color[3] = 0;  // invisible until the fade writes the alpha
  l.alpha = 0;
  Submit(l);
  g_layerControl.FadeInLayer(700, 16);
  Step(1, 8);
  EXPECT_EQ(Live(700).vertices[0].color, Argb(127, 255, 255, 255));
  // The fade needs two ticks and has had one. Five more would carry the alpha far past 1 if it
  // were not held at the target.
  Step(5, 8);
  EXPECT_EQ(Live(700).alpha, 1);
  EXPECT_EQ(Live(700).flags, 0u);
  EXPECT_EQ(Live(700).vertices[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(Live(700).inUse, 1);
}

TEST_F(LayerAnimation, AZoomScalesAboutTheTopLeftCornerAndStopsAtItsTarget) {
  struct Case {
    uint32_t flags;
    float from, to;
  } cases[] = {
      {kLayerZooming | kLayerZoomGrow, 1, 2},
      {kLayerZooming | kLayerZoomShrink, 2, 0.5f},
      {kLayerZooming, 1, 3},  // no direction: the step's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    MOLayer l = Animated(600, c.flags, 80);
    l.x = 10;
    l.y = 20;
    l.zoomNow = c.from;
    l.zoomTarget = c.to;
    Submit(l);
    Step(5, 40);
    // Five of the ten ticks bring the zoom halfway. From 2 to 0.5 that is 1.25, which puts the
    // right edge at 9.5 + 125 = 134.5.
    const float half = c.from + (c.to - c.from) / 2;
    EXPECT_FLOAT_EQ(Live(600).vertices[2].x, 9.5f + 100 * half);
    EXPECT_FLOAT_EQ(Live(600).vertices[3].y, 19.5f + 50 * half);
    EXPECT_EQ(Live(600).vertices[0].x, 9.5f);
    Step(20, 160);  // overshoot is held at the target
    EXPECT_EQ(Live(600).zoomNow, c.to);
    EXPECT_EQ(Live(600).flags, 0u);
    EXPECT_FLOAT_EQ(Live(600).vertices[2].x, 9.5f + 100 * c.to);
  }
}

TEST_F(LayerAnimation, RotationsTurnByHalfTheAngleEveryFrameUntilTheirEnd) {
  // A vertex 100 pixels right of the canvas centre.
  Submit(MakeLayer(600, 612.5f, 384.5f, 10, 10));
  // Half of 90 degrees is 45 a frame, whatever time or ticks have passed. The corner at (612, 384)
  // goes to 45, 90 and then 135 degrees, clockwise on screen because y points down.
  g_layerControl.RotateGroup(kGroupScene, 100, 90);
  Step(0, 0);  // no ticks, still turning
  EXPECT_NEAR(Live(600).vertices[0].x, 512 + 70.7107f, 1e-3);
  EXPECT_NEAR(Live(600).vertices[0].y, 384 + 70.7107f, 1e-3);
  Step(0, 99);
  EXPECT_NEAR(Live(600).vertices[0].x, 512, 1e-3);
  EXPECT_NEAR(Live(600).vertices[0].y, 484, 1e-3);
  EXPECT_EQ(Live(600).flags, uint32_t(kLayerRotateCanvas));
  Step(0, 1);  // due: the last turn is still made
  EXPECT_EQ(Live(600).flags, 0u);
  EXPECT_NEAR(Live(600).vertices[0].x, 512 - 70.7107f, 1e-3);
  // With the flag cleared, a further frame must leave the corner where the last turn put it.
  Step(0, 8);
  EXPECT_NEAR(Live(600).vertices[0].x, 512 - 70.7107f, 1e-3);

  // About its own centre, without end.
  MOLayer l = Animated(601, kLayerRotateSelf | kLayerRotateEndless, 10);
  l.x = 100;
  l.y = 100;
  l.width = l.height = 20;
  // Half of 180 is a quarter turn a frame. Four bring the corner back and the fifth takes its
  // offset (-10.5, -10.5) to (10.5, -10.5). The 10 ms duration runs out in the first frame without
  // stopping the endless turn.
  l.rotationAngle = 180;
  Submit(l);
  for (int i = 0; i < 5; ++i) Step(0, 50);
  EXPECT_EQ(Live(601).flags, uint32_t(kLayerRotateSelf | kLayerRotateEndless));
  // Five quarter turns of the corner (99.5, 99.5) about (110, 110).
  EXPECT_NEAR(Live(601).vertices[0].x, 120.5f, 1e-3);
  EXPECT_NEAR(Live(601).vertices[0].y, 99.5f, 1e-3);
}

TEST_F(LayerAnimation, ADelayedLayerWaitsForItsDueTimeThenShowsAndStarts) {
  MOLayer l = Animated(120, kLayerDelayedStart | kLayerMove, 80);
  l.visible = 0;
  l.delay = 100;
  l.targetX = 80;
  Submit(l);
  // Submit turns the delay from a length into a due time on the clock.
  EXPECT_EQ(Live(120).delay, kClockStart + 100);
  Step(5, 50);
  EXPECT_EQ(Live(120).visible, 0);
  EXPECT_EQ(Live(120).vertices[0].x, -0.5f);  // nothing animates before
  Step(1, 50);
  EXPECT_EQ(Live(120).visible, 1);
  EXPECT_EQ(Live(120).startTime, kClockStart + 100);
  // The end is counted from the due time, not from Submit: 100 + 80. Otherwise the wait would use
  // up the move's own time.
  EXPECT_EQ(Live(120).duration, kClockStart + 180);
  // The layer takes its first 8 pixel step in the frame that shows it. The five ticks spent
  // waiting are not made up for.
  EXPECT_FLOAT_EQ(Live(120).vertices[0].x, 7.5f);
  EXPECT_EQ(g_layerControl.GetDrawList()[0], 120);

  // The mask of the delayed fade-out: stands still, then gone in one tick.
  Submit(MakeLayer(1001, 0, 0, 10, 10, {}, kGroupOutgoing));
  g_layerControl.FadeOutGroupDelayed(kGroupOutgoing, 200, 0);
  Step(10, 199);
  EXPECT_EQ(Live(1001).inUse, 1);
  EXPECT_EQ(Live(1001).vertices[0].color, 0xFFFFFFFFu);
  Step(1, 1);
  EXPECT_EQ(Live(1001).inUse, 0);
}

TEST_F(LayerAnimation, AColourRampPassesItsKeysAndEndsOnTheOwnColour) {
  MOLayer l = Animated(600, kLayerColorRampOnce, 400);
  // Keys are red, green, blue, alpha. The ramp starts from the layer's own colour, so four keys
  // make four stretches of 100 ms. At 350 ms, halfway from the third key to the fourth, blue is
  // 127 and alpha 191, or 0xBF00007F.
  const float keys[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 128}};
  std::memcpy(l.colorKeys, keys, sizeof keys);
  Submit(l);
  struct Point {
    uint32_t at;
    uint32_t color;
  } points[] = {{0, 0xFFFFFFFF},  {100, 0xFFFF0000}, {200, 0xFF00FF00}, {300, 0xFF0000FF},
                {350, 0xBF00007F}, {400, 0x80000000}, {401, 0xFFFFFFFF}};
  uint32_t t = 0;
  for (const Point& p : points) {
    SCOPED_TRACE(p.at);
    Step(0, p.at - t);  // ramps go by the clock, not by ticks
    t = p.at;
    EXPECT_EQ(Live(600).vertices[2].color, p.color);
  }
  EXPECT_EQ(Live(600).flags, 0u);

  // Repeating: starts over.
  l.flags = kLayerColorRampRepeat;
  l.duration = 400;
  Submit(l);
  // The new round counts from the frame that finds the old one over, not from 400 ms. So 450 shows
  // the own colour, and 100 ms later the first key is met exactly.
  Step(0, 450);
  EXPECT_EQ(Live(600).vertices[0].color, 0xFFFFFFFFu);
  Step(0, 100);
  EXPECT_EQ(Live(600).vertices[0].color, 0xFFFF0000u);

  // No length: over at once, the own colour.
  for (uint32_t flags : {uint32_t(kLayerColorRampOnce), uint32_t(kLayerColorRampRepeat)}) {
    l.flags = flags;
    l.duration = 0;
    Submit(l);
    Step(0, 0);
    EXPECT_EQ(Live(600).vertices[0].color, 0xFFFFFFFFu);
    Step(0, 10);
    EXPECT_EQ(Live(600).vertices[0].color, 0xFFFFFFFFu);
    // Both kinds show the own colour, but only the single ramp drops its flag. The repeating one
    // stays active even without a length.
    EXPECT_EQ(Live(600).flags, flags == kLayerColorRampOnce ? 0u : flags);
  }
}

// The process-wide sequence, written out.
struct Lcg {
  uint32_t state;
  int Next() {
    // The unsigned state wraps at 32 bits, which the sequence relies on. It advances before a
    // number is taken from bits 16 to 30, so results run from 0 to 32767 and a state of 0 gives 38
    // first.
    state = state * 214013u + 2531011u;
    return int(state >> 16 & 0x7FFF);
  }
};

MOLayer Shaking(int id, float ax, float ay, int interval, int seed, float ticks) {
  MOLayer l = MakeLayer(id, 100, 50, 40, 30);
  l.flags = kLayerDelayedStart | kLayerShaking | kLayerShakeX | kLayerShakeY;
  l.shakeAmplitudeX = ax;
  l.shakeAmplitudeY = ay;
  // Offsets are added to this base, and the layer comes back to it when the shake ends.
  l.shakeBaseX = l.x;
  l.shakeBaseY = l.y;
  // This length is in ticks, unlike the durations in milliseconds of the other animations.
  l.shakeDuration = ticks;
  l.shakeTicksPerStep = interval;
  l.shakeSeed = seed;
  return l;
}

TEST_F(LayerAnimation, ASeededShakeReplaysItsSequenceAndEndsAtRest) {
  MOSaveSlot* record = Host().GetGameRecord();
  // Values other than 0 are put in the record beforehand, so that the clearing at the end of the
  // shake can be seen.
  record->shake.type = 71;
  record->shake.shakeX = 10;
  Submit(Shaking(600, 10, 6, 2, 1234, 20));
  Submit(Shaking(601, 10, 6, 2, 1234, 20));
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    Step(1, 8);
    // Offset k of the seed: k numbers discarded, then x and y.
    const int k = (frame + 1) / 2;
    if ((frame + 1) % 2 == 0 || frame == 0) {
      Lcg lcg{1234};
      for (int i = 0; i < k; ++i) lcg.Next();
      // x must be drawn before y, as both come from one sequence. An amplitude of 10 gives 0 to 9,
      // less 5 and the half pixel: -5.5 to 3.5.
      const float ox = float(lcg.Next() % 10) - 0.5f - 5, oy = float(lcg.Next() % 6) - 0.5f - 3;
      EXPECT_EQ(Live(600).vertices[0].x, 100 + ox);
      EXPECT_EQ(Live(600).vertices[1].x, 140 + ox);
      EXPECT_EQ(Live(600).vertices[2].y, 80 + oy);
    }
    // Both layers shake as one.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Live(601).vertices[i].x, Live(600).vertices[i].x);
  }
  EXPECT_EQ(record->shake.type, 71);
  // 12 ticks have passed, so 9 more make 21, one beyond the length.
  Step(9, 72);  // past the 20 ticks
  EXPECT_EQ(Live(600).vertices[0].x, 99.5f);
  EXPECT_EQ(Live(600).vertices[2].y, 79.5f);
  EXPECT_EQ(Live(600).flags, 0u);
  EXPECT_EQ(Live(600).inUse, 1);
  EXPECT_EQ(record->shake.type, 0);
  EXPECT_EQ(record->shake.shakeX, 0);
}

TEST_F(LayerAnimation, ShakesWithoutIntervalOrWholeAmplitudeStayInRange) {
  struct Case {
    float ax, ay;
    int interval;
    bool shakesX, shakesY;
  } cases[] = {
      {10, 6, 0, true, true},     // interval 0 counts as 1
      {10, 6, -3, true, true},
      {0.5f, 6, 1, false, true},  // below one pixel: that axis rests
      {-0.9f, 0, 1, false, false},
      {-10, -6, 1, true, true},   // as 10 and 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ax);
    Submit(Shaking(600, c.ax, c.ay, c.interval, 0, 200));
    bool movedX = false, movedY = false;
    for (int frame = 0; frame < 40; ++frame) {
      // Every third frame brings no tick, so 26 of the 40 do. That is well inside the 200 tick
      // length, and enough for the more than 20 steps expected at the end.
      Step(frame % 3 ? 1.0f : 0.0f, 8);
      const Vertex* v = Live(600).vertices;
      const float ox = v[0].x - 100, oy = v[0].y - 50;
      if (c.shakesX) {
        ASSERT_GE(ox, -5.5f);
        ASSERT_LE(ox, 3.5f);
      } else {
        ASSERT_EQ(ox, -0.5f);
      }
      if (c.shakesY) {
        ASSERT_GE(oy, -3.5f);
        ASSERT_LE(oy, 1.5f);
      } else {
        ASSERT_EQ(oy, -0.5f);
      }
      movedX |= ox != -0.5f;
      movedY |= oy != -0.5f;
      // Both corners get the same offset, so the quad keeps its width of 40 while it shakes.
      ASSERT_EQ(v[1].x - v[0].x, 40);
    }
    // The range checks alone would pass for a layer that never moved, so the movement itself is
    // checked too.
    EXPECT_EQ(movedX, c.shakesX);
    EXPECT_EQ(movedY, c.shakesY);
    EXPECT_GT(Live(600).shakeStepsDone, 20);
  }
}

}  // namespace
