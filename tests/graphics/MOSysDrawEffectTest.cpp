// The scene composer: positions, slots and layer ids, drawing order, the
// outgoing band, cross-faded replacements, moves and zooms, blur copies,
// cut-ins, the game record's fields, failed pictures and the texture
// references across many scene changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "SceneTestSupport.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOPlayMode.h"

namespace {

using namespace scenetest;

MOSysDrawEffect& Scene() { return g_sysDrawEffect; }

class SceneComposer : public SceneTest {
 protected:
  void Base() {
    MOLayer base = MakeLayer(kLayerBlackBase, 0, 0, 1024, 768, {}, kGroupBase);
    base.color[0] = base.color[1] = base.color[2] = 0;
    Submit(base);
  }
  void CrossFade(int32_t ms = 100) {
    MOTransition t;
    t.type = kTransCrossFade;
    t.duration = ms;
    Scene().RunTransition(&t);
  }
  int32_t Int32At(size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&Record()) + offset, 4);
    return v;
  }
  std::string TextAt(size_t offset) { return reinterpret_cast<const char*>(&Record()) + offset; }
};

TEST_F(SceneComposer, PositionsStandAtTheirSlotsLayersAndDrawingOrder) {
  MakeDevice();
  Base();
  WritePicture("bg", 1024, 768, 0xFF404040);
  const uint32_t colour[5] = {kRed, kGreen, kBlue, 0xFFFFFF00, 0xFF00FFFF};
  for (int p = 0; p < 5; ++p) WritePicture("c" + std::to_string(p), 500, 300, colour[p]);
  Scene().SetBackground("bg", false, nullptr);
  for (int p = 0; p < 5; ++p) Scene().SetCharacter(("c" + std::to_string(p)).c_str(), p, false);

  struct Want {
    int slot, layer;
    float centre;
  };
  const Want want[5] = {{0, 639, 128}, {4, 655, 328}, {2, 647, 512}, {3, 651, 738}, {1, 643, 896}};
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(MOSysDrawEffect::SlotOfPosition(p), want[p].slot);
    const MOLayer& l = Live(want[p].layer);
    EXPECT_EQ(l.inUse, 1);
    EXPECT_EQ(l.group, kGroupScene);
    EXPECT_EQ(l.texture, Scene().GetCharacterTexture(want[p].slot));
    EXPECT_EQ(l.x, want[p].centre - 250);
    EXPECT_EQ(l.y, 0);
    EXPECT_EQ(l.flags, kLayerFading | kLayerFadeIn);  // fades in over 200 ms
    EXPECT_EQ(Record().characterX[p], int32_t(want[p].centre));
    EXPECT_STREQ(Record().character[p], ("c" + std::to_string(p)).c_str());
  }
  EXPECT_EQ(MOSysDrawEffect::SlotOfPosition(5), -1);
  EXPECT_EQ(MOSysDrawEffect::SlotOfPosition(-1), -1);
  Scene().SetCharacter("c0", 7, false);  // no such position: nothing
  EXPECT_EQ(Record().character[7][0], '\0');

  CrossFade();
  ASSERT_GE(RunUntilIdle(), 0);
  Draw();
  // Back to front: positions 0, 4, 2, 3, 1. Position 1 (x 78 to 578) lies in
  // front of 3 (488 to 988) and 2 (262 to 762); 3 in front of 2 and 4.
  EXPECT_EQ(Pixel(530, 100), colour[1]);
  EXPECT_EQ(Pixel(600, 100), colour[3]);
  EXPECT_EQ(Pixel(700, 100), colour[3]);
  EXPECT_EQ(Pixel(1000, 100), colour[4]);
  EXPECT_EQ(Pixel(10, 100), colour[0]);
  EXPECT_EQ(Pixel(300, 500), 0xFF404040u);
}

TEST_F(SceneComposer, ANewBackgroundMovesTheSceneIntoTheOutgoingBand) {
  WritePicture("bg1", 1024, 768, kRed);
  WritePicture("bg2", 1024, 768, kGreen);
  WritePicture("c", 300, 600, kBlue);
  Scene().SetBackground("bg1", false, nullptr);
  Scene().SetCharacter("c", 1, false);  // slot 4
  Scene().MoveCharacter(1, 400, 20, 0, 1000, 0);
  Tick();
  const MOTextureHandle oldBg = Scene().GetBackgroundTexture(), oldChar = Scene().GetCharacterTexture(4);

  Scene().SetBackground("bg2", false, nullptr);
  // The old background and the character, taken at the end of its move.
  const MOLayer& bg = Live(kLayerOldBackground);
  EXPECT_EQ(bg.inUse, 1);
  EXPECT_EQ(bg.group, kGroupOutgoing);
  EXPECT_EQ(bg.texture, oldBg);
  const MOLayer& c = Live(kLayerOldCharacterFirst + 4);
  EXPECT_EQ(c.inUse, 1);
  EXPECT_EQ(c.group, kGroupOutgoing);
  EXPECT_EQ(c.texture, oldChar);
  EXPECT_EQ(c.x, 250);
  EXPECT_EQ(c.y, 20);
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(Live(655).inUse, 0);
  EXPECT_FALSE(Live(655).texture);
  EXPECT_EQ(Scene().GetPreviousCharacterTexture(4), oldChar);
  EXPECT_FALSE(Scene().GetCharacterTexture(4));
  EXPECT_EQ(Record().character[1][0], '\0');
  EXPECT_EQ(Record().characterX[1], 0);
  EXPECT_STREQ(Record().background, "bg2");
  // The new background waits, invisible, for the transition.
  const MOLayer& nb = Live(kLayerBackground);
  EXPECT_EQ(nb.inUse, 1);
  EXPECT_EQ(nb.color[3], 0);
  EXPECT_EQ(nb.vertices[0].color >> 24, 0u);

  CrossFade(200);
  EXPECT_TRUE(Scene().IsBusy());
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(Live(kLayerOldBackground).inUse, 0);
  EXPECT_EQ(Live(kLayerOldCharacterFirst + 4).inUse, 0);
  // Faded out, the old pictures are still held until the outgoing group is
  // freed (or the next change of their kind).
  EXPECT_EQ(g_textureControl.GetRefCount(oldBg), 1);
  EXPECT_EQ(g_textureControl.GetRefCount(oldChar), 1);
  g_layerControl.FreeGroup(kGroupOutgoing);
  EXPECT_EQ(g_textureControl.GetRefCount(oldBg), 0);
  EXPECT_EQ(g_textureControl.GetRefCount(oldChar), 0);
}

TEST_F(SceneComposer, TheRecordDescribesTheSceneAtItsOffsets) {
  WritePicture("bg1", 1024, 768, kRed);
  WritePicture("bg2", 1024, 768, kGreen);
  WritePicture("c", 300, 600, kBlue);
  Record().cameraZoomActive = 1;
  Scene().SetBackground("bg1", false, nullptr);
  EXPECT_EQ(Record().cameraZoomActive, 0);
  Scene().MoveBackground(0, -30.7f, 12.9f, 1, 0);
  EXPECT_EQ(TextAt(1064), "bg1");
  EXPECT_EQ(Int32At(1324), -30);  // truncated toward zero
  EXPECT_EQ(Int32At(1328), 12);

  Scene().SetCharacter("c", 3, false);
  EXPECT_EQ(TextAt(1496 + 3 * 260), "c");
  EXPECT_EQ(Int32At(1332 + 3 * 4), 738);
  EXPECT_EQ(Int32At(1372 + 3 * 4), 0);
  Scene().ZoomCharacter(3, 10, 20, 1.5f, 100);
  // Target x = fx + zoom x x: 10 + 1.5 x 588.
  EXPECT_EQ(Int32At(1332 + 3 * 4), 892);
  EXPECT_EQ(Int32At(1372 + 3 * 4), 20);
  double zoom;
  std::memcpy(&zoom, reinterpret_cast<const uint8_t*>(&Record()) + 1416 + 3 * 8, 8);
  EXPECT_EQ(zoom, 1.5);

  // A new background starts unpanned; the character's entry is cleared.
  Scene().SetBackground("bg2", false, nullptr);
  EXPECT_EQ(TextAt(1064), "bg2");
  EXPECT_EQ(Int32At(1324), 0);
  EXPECT_EQ(Int32At(1328), 0);
  EXPECT_EQ(TextAt(1496 + 3 * 260), "");
  // No-save leaves the name and the position alone.
  Scene().MoveBackground(0, 5, 6, 1, 0);
  Scene().SetBackground("bg1", true, nullptr);
  EXPECT_EQ(TextAt(1064), "bg2");
  EXPECT_EQ(Int32At(1324), 5);
  // A name longer than the field is cut to fit.
  const std::string longName(300, 'x');
  Scene().SetBackground(longName.c_str(), false, nullptr);
  EXPECT_EQ(TextAt(1064), std::string(259, 'x'));
}

TEST_F(SceneComposer, AReplacementCrossFadesAndKeepsTheCentre) {
  MakeDevice();
  Base();
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("w300", 300, 400, kRed);
  WritePicture("w400", 400, 400, kGreen);
  struct Case {
    const char *from, *to;
    float x0, x1;
    uint32_t onlyNew;  // a column only the wider picture covers, or 0
  };
  // Position 2, centre 512.
  const Case cases[] = {{"w300", "w400", 362, 312, 320}, {"w400", "w300", 312, 362, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Scene().Clear();
    Scene().SetBackground("bg", false, nullptr);
    Scene().SetCharacter(c.from, 2, false);
    CrossFade(10);
    ASSERT_GE(RunUntilIdle(), 0);
    const MOTextureHandle before = Scene().GetCharacterTexture(2);
    EXPECT_EQ(Live(647).x, c.x0);

    Scene().SetCharacter(c.to, 2, false);  // a character stands there: cross-faded
    const MOLayer& now = Live(647);
    EXPECT_EQ(now.x, c.x1);
    EXPECT_EQ(now.texture, Scene().GetCharacterTexture(2));
    EXPECT_EQ(now.vertices[0].color, 0xFFFFFFFFu);  // shown at once
    const MOLayer& copy = Live(648);
    EXPECT_EQ(copy.group, kGroupOutgoingCharacters);
    EXPECT_EQ(copy.texture, before);
    EXPECT_EQ(copy.x, c.x0);
    EXPECT_TRUE(copy.flags & kLayerFadeOut);
    EXPECT_EQ(Record().characterX[2], 512);
    EXPECT_STREQ(Record().character[2], c.to);

    Ticks(6);  // 96 ms: the old picture half gone, over the new one
    Draw();
    const uint32_t mid = Pixel(400, 100);
    EXPECT_GT(mid >> 16 & 255, 90u);
    EXPECT_GT(mid >> 8 & 255, 90u);
    if (c.onlyNew) {
      EXPECT_EQ(Pixel(c.onlyNew, 100), kGreen);
    }
    ASSERT_GE(RunUntilIdle(), 0);
    Tick();
    Draw();
    EXPECT_EQ(Live(648).inUse, 0);
    EXPECT_EQ(Pixel(400, 100), c.to[1] == '4' ? kGreen : kRed);
    EXPECT_EQ(Pixel(c.x1 - 2, 100), kBlack);
  }
}

TEST_F(SceneComposer, AtOncePlacementWinsOverARunningMoveAndKeepsTheZoom) {
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("c", 300, 400, kRed);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 0, false);  // slot 0, x -22
  Scene().ZoomCharacter(0, 0, 0, 2.0f, 1000);
  Ticks(5);
  ASSERT_TRUE(Live(639).flags & kLayerMove);
  Scene().MoveCharacter(0, 300, 10, 1, 0, 0);
  const MOLayer& l = Live(639);
  EXPECT_EQ(l.x, 150);
  EXPECT_EQ(l.y, 10);
  EXPECT_EQ(l.scale, 2.0f);
  EXPECT_EQ(l.flags, 0u);
  EXPECT_EQ(l.vertices[0].x, 149.5f);
  EXPECT_EQ(l.vertices[2].x, 749.5f);
  EXPECT_EQ(Record().characterX[0], 300);
  EXPECT_EQ(Record().characterY[0], 10);

  // The background too.
  Scene().MoveBackground(0, -100, 0, 0, 2000);
  Ticks(3);
  Scene().MoveBackground(0, 40, 30, 1, 0);
  EXPECT_EQ(Live(kLayerBackground).x, 40);
  EXPECT_EQ(Live(kLayerBackground).y, 30);
  EXPECT_EQ(Live(kLayerBackground).flags, 0u);
  EXPECT_EQ(Record().backgroundX, 40);
}

TEST_F(SceneComposer, WhileSkippingMovesArriveInTheFirstTick) {
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("c", 300, 400, kRed);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 4, false);  // slot 1, centre 896
  Host().SetPlayMode(kPlaySkip);
  Scene().MoveCharacter(4, 500, 40, 0, 3000, 0);
  Scene().MoveBackground(0, -50, -20, 0, 3000);
  Tick();
  EXPECT_EQ(Live(643).vertices[0].x, 349.5f);
  EXPECT_EQ(Live(643).vertices[0].y, 39.5f);
  EXPECT_EQ(Live(kLayerBackground).vertices[0].x, -50.5f);
  Tick();
  EXPECT_FALSE(Scene().IsBusy());
  EXPECT_EQ(Record().characterX[4], 500);
  EXPECT_EQ(Record().backgroundY, -20);

  // Not skipping, the same move takes its time.
  Host().SetPlayMode(kPlayRun);
  Scene().MoveCharacter(4, 896, 0, 0, 1000, 0);
  Tick();
  EXPECT_NEAR(Live(643).vertices[0].x, 349.5f + 2 * 396.0f / 125, 0.01f);
  const int frames = RunUntilIdle();
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 64);
  EXPECT_EQ(Live(643).x, 746);
}

TEST_F(SceneComposer, AMovedCharacterStaysOpaqueAndAfterimagesFollowIt) {
  MakeDevice();
  Base();
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("c", 200, 200, kRed);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 0, false);  // slot 0, x 28
  CrossFade(10);
  ASSERT_GE(RunUntilIdle(), 0);
  const uint32_t now = plat::TimeMs();
  Scene().MoveCharacter(0, 628, 100, 0, 600, 1);
  const MOLayer& a1 = Live(640);
  const MOLayer& a2 = Live(641);
  EXPECT_EQ(a1.group, kGroupBlur);
  EXPECT_EQ(a2.group, kGroupBlur);
  EXPECT_EQ(a1.flags, kLayerDelayedStart | kLayerMove);
  EXPECT_EQ(a1.delay, now + 20);  // due time: ms / 30
  EXPECT_EQ(a2.delay, now + 60);  // ms / 10
  EXPECT_EQ(a1.texture, Scene().GetCharacterTexture(0));
  EXPECT_EQ(a1.vertices[0].color >> 24, 128u);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(Live(639).x, 528);
  EXPECT_EQ(Live(640).x, 528);
  EXPECT_EQ(Live(641).x, 528);
  Draw();
  // The character (opaque), with both half-transparent copies on top.
  EXPECT_EQ(Pixel(600, 200), kRed);
  EXPECT_EQ(Pixel(100, 50), kBlack);
}

TEST_F(SceneComposer, ZoomsGoFromTheCurrentZoom) {
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("c", 300, 400, kRed);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 2, false);  // x 362, 300 x 400
  // A fresh layer shrinks smoothly to 0.5 (its zoom target was 0).
  Scene().ZoomCharacter(2, 0, 0, 0.5f, 800);
  const MOLayer& c = Live(647);
  EXPECT_EQ(c.flags, kLayerZooming | kLayerZoomShrink | kLayerDelayedStart | kLayerMove);
  Tick();
  EXPECT_NEAR(c.zoomNow, 1.0f - 2 * 0.5f / 100, 1e-5f);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(c.zoomNow, 0.5f);

  // The scene to 2.0: the background's point (512, 192) stays in place, the
  // character stands on its bottom edge.
  Scene().ZoomScene(2.0f, 400);
  const MOLayer& bg = Live(kLayerBackground);
  EXPECT_EQ(bg.targetX, -512);
  EXPECT_EQ(bg.targetY, -192);
  EXPECT_TRUE(bg.flags & kLayerZoomGrow);
  EXPECT_TRUE(c.flags & kLayerZoomGrow);
  EXPECT_FLOAT_EQ(c.targetX, 512 - (512 - 181.0f) * 4);  // x 181 after the first zoom
  EXPECT_FLOAT_EQ(c.targetY, 768 * 2 - 192 - 400 * 4);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(bg.zoomNow, 2.0f);
  Scene().ZoomScene(1.0f, 400);
  EXPECT_TRUE(bg.flags & kLayerZoomShrink);
  EXPECT_EQ(bg.targetX, 0);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(bg.zoomNow, 1.0f);
  EXPECT_EQ(bg.vertices[2].x, 1023.5f);
}

TEST_F(SceneComposer, AChangeInTheSameFrameAsAZoomDoesNotWaitForever) {
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("a", 300, 400, kRed);
  WritePicture("b", 300, 400, kGreen);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("a", 0, false);
  ASSERT_GE(RunUntilIdle(), 0);
  // One pass of the scenario: zoom, then swap the picture and move.
  Scene().ZoomCharacter(0, 0, 0, 1.5f, 320);
  Scene().ReplaceCharacter("b", 0, 0);
  Scene().MoveCharacter(0, 300, 0, 0, 320, 0);
  const int frames = RunUntilIdle(200);
  EXPECT_GE(frames, 19);
  EXPECT_LE(frames, 22);
}

TEST_F(SceneComposer, BlurCopiesGrowDriftAndTurnWithoutKeepingTheSceneBusy) {
  WritePicture("bg", 1024, 768, kBlack);
  MOBlurParams blur;
  for (int k = 0; k < 3; ++k) blur.offsets[k].dx = 10.0 * (k + 1);
  blur.durations[0] = 300, blur.durations[1] = 400, blur.durations[2] = 500;
  Scene().SetBackground("bg", false, &blur);
  const float zoom[3] = {1.05f, 1.1f, 1.2f};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const MOLayer& c = Live(503 + k);
    EXPECT_EQ(c.group, kGroupBlur);
    EXPECT_EQ(c.flags, 0x50001083u);
    EXPECT_EQ(c.texture, Scene().GetBackgroundTexture());
    EXPECT_EQ(c.zoomTarget, zoom[k]);
    EXPECT_FLOAT_EQ(c.targetX, -(1024 * zoom[k] - 1024) / 2 + 10 * (k + 1));
    EXPECT_FLOAT_EQ(c.targetY, -(768 * zoom[k] - 768) / 2);
    EXPECT_EQ(c.targetAlpha, 0.3f);
    EXPECT_EQ(c.duration, uint32_t(blur.durations[k]));
  }
  const int plain = RunUntilIdle();
  EXPECT_GE(plain, 31);
  EXPECT_LE(plain, 33);
  EXPECT_NEAR(Live(505).zoomNow, 1.2f, 1e-6f);

  // Turning copies: once moved, grown and faded in, only the endless
  // rotation is left, and the scene is not busy.
  blur.rotate = 1;
  blur.degrees = 0.5f;
  Scene().SetBackground("bg", false, &blur);
  EXPECT_EQ(Live(503).flags, 0x70001183u);
  EXPECT_EQ(Live(503).rotationAngle, 0.5f);
  const int turning = RunUntilIdle();
  EXPECT_GE(turning, 31);
  EXPECT_LE(turning, 40);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Live(503 + k).flags, kLayerRotateCanvas | kLayerRotateEndless);
  const float corner = Live(505).vertices[0].y;
  Ticks(10);
  EXPECT_NE(Live(505).vertices[0].y, corner);  // still turning
  EXPECT_FALSE(Scene().IsBusy());
}

TEST_F(SceneComposer, CopiesOfAPictureGivenBackDrawNothing) {
  MakeDevice();
  Base();
  WritePicture("bg1", 1024, 768, kRed);
  WritePicture("bg2", 1024, 768, kGreen);
  WritePicture("bg3", 1024, 768, kBlue);
  WritePicture("c", 200, 200, 0xFFFFFF00);
  MOBlurParams blur;
  blur.durations[0] = blur.durations[1] = blur.durations[2] = 100;
  blur.rotate = 1;
  blur.degrees = 0.1f;
  Scene().SetBackground("bg1", false, &blur);
  Scene().SetCharacter("c", 0, false);
  CrossFade(10);
  ASSERT_GE(RunUntilIdle(), 0);
  Scene().MoveCharacter(0, 600, 300, 0, 100, 1);
  ASSERT_GE(RunUntilIdle(), 0);
  // Two changes later bg1 has gone back to the cache; its turning copies
  // stay in the table, drawing nothing. The character's afterimages stay
  // too (the scenario fades them out) until its picture goes back with the
  // outgoing layers.
  Scene().SetBackground("bg2", false, nullptr);
  CrossFade(10);
  ASSERT_GE(RunUntilIdle(), 0);
  Scene().SetBackground("bg3", false, nullptr);
  CrossFade(10);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(Live(503).inUse, 1);
  EXPECT_EQ(g_textureControl.GetTexture(Live(503).texture), nullptr);
  EXPECT_EQ(Live(641).inUse, 1);
  g_layerControl.FreeGroup(kGroupOutgoing);
  EXPECT_EQ(g_textureControl.GetTexture(Live(641).texture), nullptr);
  EXPECT_EQ(g_textureControl.GetTextureCount(), 1);
  Tick();
  Draw();
  EXPECT_EQ(CountPixels(kBlue), 1024 * 768);
  // Freeing their group gives nothing back twice.
  g_layerControl.FreeGroup(kGroupBlur);
  EXPECT_EQ(g_textureControl.GetRefCount(Scene().GetBackgroundTexture()), 1);
}

TEST_F(SceneComposer, ACutInStopsAfterItsTicksAndMovesOnWhileFadingOut) {
  WritePicture("cut", 200, 101, kRed);
  MOLayer in;
  in.id = 3;
  in.width = 200;
  in.height = 100;
  in.x = -200;
  in.y = 100;
  in.targetX = 824;  // 1024 pixels over 1000 ms
  in.targetY = 100;
  in.duration = 1000;
  in.flags = kLayerMove;
  in.alpha = 1;
  Scene().CutIn(&in, "cut");
  EXPECT_EQ(in.id, 2153);
  const MOLayer& l = Live(2153);
  EXPECT_EQ(l.fixedTickCount, 125);
  EXPECT_EQ(l.sourceY, 1u);
  EXPECT_EQ(l.sourceHeight, 101u);
  EXPECT_EQ(l.group, kGroupScene);
  const MOTextureHandle picture = l.texture;
  EXPECT_EQ(g_textureControl.GetRefCount(picture), 1);
  Ticks(62);  // 124 ticks
  EXPECT_TRUE(l.flags & kLayerMove);
  Tick();
  EXPECT_EQ(l.flags, 0u);
  EXPECT_EQ(l.vertices[0].x, 823.5f);

  MOLayer out;
  out.id = 3;
  out.targetX = 1024;
  out.targetY = 300;
  out.duration = 400;
  Scene().CutOut(&out);
  EXPECT_EQ(l.flags, 0x10000005u);
  EXPECT_EQ(l.x, 824);
  Tick();
  EXPECT_NEAR(l.vertices[0].x, 823.5f + 2 * 200.0f / 50, 1e-3f);  // moving on, not at its end at once
  EXPECT_EQ(l.inUse, 1);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(l.inUse, 0);
  Tick();
  EXPECT_EQ(g_textureControl.GetRefCount(picture), 0);

  // A second cut-in on a shown one gives the first one's picture back.
  MOLayer again = in;
  again.id = 3;
  again.texture = {};
  Scene().CutIn(&again, "cut");
  again.id = 3;
  Scene().CutIn(&again, "cut");
  EXPECT_EQ(g_textureControl.GetRefCount(Live(2153).texture), 1);
  EXPECT_EQ(g_textureControl.GetTextureCount(), 1);
}

TEST_F(SceneComposer, PicturesThatDoNotLoadLeaveNothingOnScreen) {
  MakeDevice();
  Base();
  WritePicture("bg", 1024, 768, kRed);
  WritePicture("c", 300, 400, kGreen);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 2, false);
  CrossFade(10);
  ASSERT_GE(RunUntilIdle(), 0);

  Scene().SetBackground("nothere", false, nullptr);
  EXPECT_EQ(Live(kLayerBackground).inUse, 0);
  EXPECT_FALSE(Scene().GetBackgroundTexture());
  CrossFade(10);
  ASSERT_GE(RunUntilIdle(), 0);
  Tick();
  Draw();
  EXPECT_EQ(Pixel(512, 300), kBlack);  // no white quad where the background was
  EXPECT_EQ(boxes.size(), 1u);

  // Without a background nothing moves, zooms or shakes.
  Scene().MoveBackground(0, 10, 10, 1, 0);
  Scene().ZoomScene(2, 100);
  EXPECT_EQ(Live(kLayerBackground).inUse, 0);

  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 2, false);
  Scene().ReplaceBackground("nothere");
  EXPECT_EQ(Live(kLayerBackground).inUse, 0);
  Scene().ReplaceCharacter("nothere", 2, 2);
  EXPECT_EQ(Live(647).inUse, 0);
  EXPECT_EQ(Record().character[2][0], '\0');
  Scene().SetCharacter("nothere", 0, false);
  EXPECT_EQ(Live(639).inUse, 0);
  MOLayer cut;
  cut.id = 0;
  Scene().CutIn(&cut, "nothere");
  EXPECT_EQ(Live(2150).inUse, 0);
  EXPECT_EQ(boxes.size(), 1u);  // the cache warns once per name
}

TEST_F(SceneComposer, RemovingACharacterFadesOutItsCopyEvenFromAnEmptySlot) {
  WritePicture("bg", 1024, 768, kBlack);
  WritePicture("c", 300, 400, kRed);
  Scene().SetBackground("bg", false, nullptr);
  Scene().SetCharacter("c", 3, false);
  ASSERT_GE(RunUntilIdle(), 0);
  const MOTextureHandle picture = Scene().GetCharacterTexture(3);
  Scene().SetCharacter(nullptr, 3, false);
  EXPECT_EQ(Live(651).inUse, 0);
  EXPECT_EQ(Live(652).group, kGroupOutgoingCharacters);
  EXPECT_EQ(Live(652).texture, picture);
  EXPECT_TRUE(Live(652).flags & kLayerFadeOut);
  EXPECT_EQ(Record().character[3][0], '\0');
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(Live(652).inUse, 0);

  // Shown again with the same picture, then moved with afterimages: the
  // first one takes the place of the outgoing copy, whose picture goes back.
  Scene().SetCharacter("c", 3, false);
  EXPECT_EQ(Scene().GetCharacterTexture(3), picture);
  EXPECT_EQ(g_textureControl.GetRefCount(picture), 2);
  Scene().MoveCharacter(3, 600, 0, 0, 100, 1);
  EXPECT_EQ(Live(652).group, kGroupBlur);
  EXPECT_FALSE(Scene().GetPreviousCharacterTexture(3));
  EXPECT_EQ(g_textureControl.GetRefCount(picture), 1);
  ASSERT_GE(RunUntilIdle(), 0);

  // Removed twice: the second time the slot is empty, and the copy still
  // fading out starts its fade again; the entry is cleared even with no-save.
  Scene().SetCharacter(nullptr, 3, false);
  Ticks(5);
  Record().characterX[3] = 77;
  Scene().SetCharacter(nullptr, 3, true);
  EXPECT_EQ(Live(652).startTime, plat::TimeMs());
  EXPECT_TRUE(Live(652).flags & kLayerFadeOut);
  EXPECT_EQ(Record().characterX[3], 0);
}

TEST_F(SceneComposer, TexturesGoBackAfterManySceneChangesAClearAndAReload) {
  WritePicture("bg1", 1024, 768, kRed);
  WritePicture("bg2", 1024, 768, kGreen);
  WritePicture("a", 300, 400, kBlue);
  WritePicture("b", 400, 400, kRed);
  WritePicture("cut", 100, 100, kGreen);
  MOBlurParams blur;
  blur.durations[0] = blur.durations[1] = blur.durations[2] = 100;
  blur.rotate = 1;
  blur.degrees = 1;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    Scene().SetBackground(round % 2 ? "bg1" : "bg2", false, round % 3 == 0 ? &blur : nullptr);
    Scene().SetCharacter(round % 2 ? "a" : "b", round % 5, false);
    Scene().SetCharacter("a", (round + 2) % 5, false);
    MOTransition t;
    t.type = round % 4 == 0 ? kTransTilesSpiral : kTransCrossFade;
    t.duration = 100;
    Scene().RunTransition(&t);
    Ticks(3);
    Scene().ReplaceCharacter("b", MOSysDrawEffect::SlotOfPosition(round % 5), round % 5);
    Scene().MoveCharacter((round + 2) % 5, 500, 0, 0, 100, 1);
    if (round % 3 == 1) Scene().SetCharacter(nullptr, round % 5, false);
    Scene().ReplaceBackground(round % 2 ? "bg2" : "bg1");
    MOLayer cut;
    cut.id = round % 2;
    cut.duration = 8;
    Scene().CutIn(&cut, "cut");
    ASSERT_GE(RunUntilIdle(), 0);
    // At most the current and the previous background and two pictures.
    EXPECT_LE(g_textureControl.GetTextureCount(), 5);
  }
  Scene().Clear();
  Tick();
  EXPECT_EQ(g_textureControl.GetTextureCount(), 0);
  for (int id = 100; id < 5300; ++id)
    if (Live(id).inUse) ADD_FAILURE() << "layer " << id << " still in use";

  // A save restore rebuilds the scene with the same operations.
  Scene().SetBackground("bg1", false, nullptr);
  Scene().MoveBackground(0, -20, 0, 1, 0);
  Scene().SetCharacter("a", 1, true);
  Scene().MoveCharacter(1, 300, 0, 1, 0, 0);
  MOTransition cut;
  Scene().RunTransition(&cut);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(g_textureControl.GetTextureCount(), 2);
  EXPECT_EQ(Live(655).x, 150);
  // The restore's own order: the groups first, then the composer.
  g_layerControl.FreeGroup(kGroupOutgoing);
  g_layerControl.FreeGroup(kGroupScene);
  g_layerControl.FreeGroup(kGroupBlur);
  g_layerControl.FreeGroup(kGroupOutgoingCharacters);
  Scene().Clear();
  EXPECT_EQ(g_textureControl.GetTextureCount(), 0);
}

}  // namespace
