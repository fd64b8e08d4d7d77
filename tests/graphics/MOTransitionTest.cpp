// Transitions: the 36-byte record, the layers and delays of every type, the
// masks covering the old scene on pixels, slides, rotation, colour fills
// and the shake of the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "SceneTestSupport.h"
#include "graphics/MOLayerId.h"

namespace {

using namespace scenetest;

// Runs scene transitions against real layers and checks three things: the layer fields right after
// a transition starts, their progress on a driven clock, and the drawn pixels. The fixture shows
// one picture, prepares a second and starts a transition; the tests then step frames until the
// composer reports idle. The composer, the layer table, the clock and the random generator are
// globals, so a start time must be read before the clock moves on. Expected mask layouts are
// computed here on their own and compared layer by layer.
MOSysDrawEffect& Scene() { return g_sysDrawEffect; }

// Sets only type and duration; the other fields keep their defaults, which the record test below
// requires to be zero.
MOTransition Transition(int32_t type, int32_t ms) {
  MOTransition t;
  t.type = type;
  t.duration = ms;
  return t;
}

TEST(TransitionRecord, HasTheSavedLayoutAndRoundTrips) {
  MOTransition zero;
  uint8_t bytes[36];
  std::memcpy(bytes, &zero, 36);
  for (uint8_t b : bytes) EXPECT_EQ(b, 0);

  MOTransition t;
  t.type = 71;
  t.duration = -2;
  t.red = 1, t.green = 2, t.blue = 3, t.alphaStart = 4, t.alphaEnd = 5;
  t.angle = 1.5f;
  t.shakeX = 8;
  t.shakeY = -4;
  t.shakeInterval = 3;
  t.shakeUnseeded = 0x01020304;
  std::memcpy(bytes, &t, 36);
  // Little-endian image of the fields above: type at 0, duration -2 as FE FF FF FF at 4, five
  // colour and alpha bytes at 8 to 12. Bytes 13 to 15 are padding and must be zero too. Then come
  // angle 1.5 (0x3FC00000) at 16, the shake amplitudes at 20 and 24, the interval at 28 and the
  // last field at 32.
  const uint8_t want[36] = {71, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0xC0, 0x3F,
                            0, 0, 0, 0x41, 0, 0, 0x80, 0xC0, 3, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(bytes, want, 36), 0);
  MOTransition back;
  std::memcpy(&back, want, 36);
  EXPECT_EQ(std::memcmp(&back, &t, 36), 0);

  // Inside the game record, at 18808.
  MOSaveSlot record{};
  record.shake = t;
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&record) + 18808, want, 36), 0);
}

class Transitions : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Each picture is a single pure colour, so counting exact pixels tells which scene shows at
    // each spot.
    WritePicture("old", 1024, 768, kRed);
    WritePicture("new", 1024, 768, kGreen);
    WritePicture("c", 200, 300, kBlue);
  }
  void Base() {
    // An opaque black layer the size of the canvas. A hole in the scenes shows as black, and a
    // translucent fill blends against a known colour.
    MOLayer base = MakeLayer(kLayerBlackBase, 0, 0, 1024, 768, {}, kGroupBase);
    base.color[0] = base.color[1] = base.color[2] = 0;
    Submit(base);
  }
  // The old scene shown, the new one prepared.
  void Prepare() {
    Scene().SetBackground("old", false, nullptr);
    // A default record is type 0 with duration 0, a plain cut. It must finish before the next
    // background is set, so that "old" is the scene being shown and "new" the pending one.
    MOTransition cut;
    Scene().RunTransition(&cut);
    ASSERT_GE(RunUntilIdle(), 0);
    Scene().SetBackground("new", false, nullptr);
  }
  void Run(int32_t type, int32_t ms) {
    const MOTransition t = Transition(type, ms);
    Scene().RunTransition(&t);
  }
};

// ---- masks ---------------------------------------------------------------------

struct Mask {
  int id;
  float x, y;
  uint32_t w, h;
  // Milliseconds after the start of the transition, not an absolute time.
  int32_t delay;
  float zoom = 0;  // zoom target of the growing strips
};

// The masks of each pattern, from its table; `draw` gives the random numbers.
std::vector<Mask> MasksOf(int type, int32_t d, const std::function<int()>& draw) {
  std::vector<Mask> m;
  auto tiles = [&](int n, float w, float h, const std::function<int32_t(int row, int col)>& delay) {
    // Rows outside, columns inside: the delay callback may draw one random number per tile, so
    // this order decides which tile gets which number. Swapping the loops would break types 10 and
    // 11.
    for (int row = 0; row < n; ++row)
      for (int col = 0; col < n; ++col)
        m.push_back({100 + n * row + col, w * col, h * row, uint32_t(w), uint32_t(h), delay(row, col)});
  };
  switch (type) {
    // The division comes first and truncates: 1000 / 64 gives steps of 15 ms, so the largest delay
    // is 63 * 15 = 945 ms.
    case 10: tiles(8, 128, 96, [&](int, int) { return d / 64 * (draw() % 64); }); break;
    case 11: tiles(16, 64, 48, [&](int, int) { return d / 256 * (draw() % 256); }); break;
    case 20: tiles(16, 64, 48, [&](int r, int c) { return d / 256 * (16 * r + c); }); break;
    case 21: {
      // Walk clockwise from the top-left, turning right before a border or
      // a tile already taken.
      int index[16][16];
      // Filling every byte with 0xFF makes each int -1, which marks a tile not yet visited.
      std::memset(index, -1, sizeof index);
      int r = 0, c = 0, dr = 0, dc = 1;
      for (int i = 0; i < 256; ++i) {
        index[r][c] = i;
        const int nr = r + dr, nc = c + dc;
        if (nr < 0 || nr > 15 || nc < 0 || nc > 15 || index[nr][nc] >= 0) {
          // A right turn maps (dr, dc) to (dc, -dr): right (0, 1) becomes down (1, 0), then left
          // (0, -1), then up (-1, 0).
          const int t = dr;
          dr = dc, dc = -t;
        }
        r += dr, c += dc;
      }
      tiles(16, 64, 48, [&](int row, int col) { return d / 256 * index[row][col]; });
      break;
    }
    case 30:
      // Strips start at both edges and run to the opposite side. The left series sits at 0, 64 to
      // 960 and the right one at 992, 928 to 32, so together the 32 strips fill all 1024 pixels.
      // Both strips of a pair share one delay.
      for (int k = 0; k < 16; ++k) {
        m.push_back({100 + 2 * k, 64.0f * k, 0, 32, 768, k * (d / 32)});
        m.push_back({101 + 2 * k, 992.0f - 64 * k, 0, 32, 768, k * (d / 32)});
      }
      break;
    case 31:
      for (int b = 0; b < 32; ++b) m.push_back({100 + b, 32.0f * b, 0, 32, 768, b * (d / 32)});
      break;
    case 32:
      // The same interleaving in rows: 0 to 704 going down and 736 to 32 going up, 24 strips of 32
      // pixels for the height of 768.
      for (int k = 0; k < 12; ++k) {
        m.push_back({100 + 2 * k, 0, 64.0f * k, 1024, 32, k * (d / 24)});
        m.push_back({101 + 2 * k, 0, 736.0f - 64 * k, 1024, 32, k * (d / 24)});
      }
      break;
    case 33:
      // Nested rectangles around the centre (512, 384): b = 0 is 32 x 24 at (496, 372), and b = 31
      // is the full canvas at (0, 0).
      for (int b = 0; b < 32; ++b)
        m.push_back({100 + b, 512.0f - 16 * (b + 1), 384.0f - 12 * (b + 1), 32u * (b + 1), 24u * (b + 1),
                     b * (d / 32)});
      break;
    case 34:
      // Narrow strips that leave gaps until they grow: at zoom 4 a 10 pixel strip is 40 wide, more
      // than the spacing of 36.
      for (int b = 0; b < 31; ++b) m.push_back({100 + b, 36.0f * b, 0, 10, 768, 1, 4});
      break;
    case 35:
      // Here a 9 pixel strip closes its spacing of 32 at a zoom of about 3.6, well before the
      // target of 8.
      for (int b = 0; b < 32; ++b) m.push_back({100 + b, 32.0f * b, 0, 9, 768, b * (d / 64), 8});
      break;
  }
  return m;
}

// Used by both the layer test and the pixel test. A type added here needs a case in MasksOf, which
// otherwise returns an empty list.
const int kMaskTypes[] = {10, 11, 20, 21, 30, 31, 32, 33, 34, 35};

TEST_F(Transitions, EveryMaskPatternSubmitsTheLayersAndDelaysOfItsTable) {
  // 1000 leaves remainders in the step divisions, 2560 divides evenly by 256, 64 and 32, and 200
  // gives a step of 0 for the 256-tile patterns.
  for (int32_t d : {1000, 2560, 200}) {
    for (int type : kMaskTypes) {
      SCOPED_TRACE(testing::Message() << "type " << type << " d " << d);
      // Patterns differ in how many layers they use, so leftovers from the previous one would
      // spoil the count below.
      g_layerControl.FreeGroup(kGroupMasks);
      plat::SeedRandom(77);
      const uint32_t now = plat::TimeMs();
      Run(type, d);
      // Seeding again with the same value replays the numbers the transition drew, so random
      // delays can be compared exactly.
      plat::SeedRandom(77);
      const std::vector<Mask> want = MasksOf(type, d, [] { return plat::Random(); });
      int inUse = 0;
      for (int id = kLayerMaskFirst; id <= kLayerMaskLast; ++id) inUse += Live(id).inUse;
      EXPECT_EQ(inUse, int(want.size()));
      for (const Mask& w : want) {
        const MOLayer& l = Live(w.id);
        ASSERT_EQ(l.inUse, 1) << w.id;
        EXPECT_EQ(l.group, kGroupMasks);
        EXPECT_EQ(l.x, w.x) << w.id;
        EXPECT_EQ(l.y, w.y) << w.id;
        EXPECT_EQ(l.width, w.w) << w.id;
        EXPECT_EQ(l.height, w.h) << w.id;
        // The layer stores the clock time at which it is due, so the start time is subtracted to
        // get the delay.
        EXPECT_EQ(l.delay - now, uint32_t(w.delay)) << w.id;  // due time
        EXPECT_EQ(l.visible, 0);
        EXPECT_FALSE(l.texture);
        EXPECT_EQ(l.vertices[0].color, 0xFFFFFFFFu);
        if (w.zoom > 0) {
          EXPECT_EQ(l.flags, 0x40001080u);
          EXPECT_EQ(l.zoomNow, 1);
          EXPECT_EQ(l.zoomTarget, w.zoom);
          EXPECT_EQ(l.duration, uint32_t(d));
        } else {
          EXPECT_EQ(l.flags, kLayerDelayedStart);
        }
      }
    }
  }
}

TEST_F(Transitions, TileDelaysFollowTheDurationDividedIntoSteps) {
  // Type 11 over 1000 ms: 3 ms steps, the last tile at most 765 ms in.
  Run(11, 1000);
  const uint32_t now = plat::TimeMs();
  uint32_t last = 0;
  for (int id = 100; id < 356; ++id) {
    const uint32_t delay = Live(id).delay - now;
    EXPECT_EQ(delay % 3, 0u);
    last = std::max(last, delay);
  }
  // An upper bound only, as the random draw need not produce 255: 255 * 3 = 765.
  EXPECT_LE(last, 765u);
  // The spiral over 2560 ms: row 0 column 15 at 150, row 1 column 0 at 590,
  // the centre tile (row 8, column 7) last at 2550.
  Run(21, 2560);
  EXPECT_EQ(Live(100 + 15).delay - now, 150u);
  EXPECT_EQ(Live(100 + 16).delay - now, 590u);
  EXPECT_EQ(Live(100 + 16 * 8 + 7).delay - now, 2550u);
  // Under 256 ms the step is 0: every tile shows at once.
  for (int type : {11, 20, 21}) {
    Run(type, 255);
    for (int id = 100; id < 356; ++id) ASSERT_EQ(Live(id).delay, now) << type;
  }
}

class MaskCoverage : public Transitions, public testing::WithParamInterface<int> {};

TEST_P(MaskCoverage, UncoversTheNewSceneWithNoGapLeftAtTheEnd) {
  MakeDevice();
  Base();
  Prepare();
  Run(GetParam(), 1000);
  EXPECT_TRUE(Scene().IsBusy());
  // At 16 ms a frame, frame 15 is 240 ms in, with both scenes visible, and frames 62 and 63 lie on
  // either side of the 1000 ms end.
  for (int frame = 1; frame <= 63; ++frame) {
    Tick();
    if (frame != 15 && frame != 62 && frame != 63) continue;
    Draw();
    const int red = CountPixels(kRed), green = CountPixels(kGreen);
    // Only exact colours count, so a black gap or a blended pixel makes the sum fall short.
    EXPECT_EQ(red + green, 1024 * 768) << "frame " << frame;
    if (frame == 15) {
      EXPECT_GT(red, 0);
      EXPECT_GT(green, 0);
    } else {
      // 992 ms: every mask has shown; 1008 ms: the old scene is gone.
      EXPECT_EQ(red, 0) << "frame " << frame;
    }
  }
  EXPECT_EQ(Live(kLayerOldBackground).inUse, 0);
  EXPECT_FALSE(Scene().IsBusy());
}

INSTANTIATE_TEST_SUITE_P(EveryPattern, MaskCoverage, testing::ValuesIn(kMaskTypes),
                         [](const testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

TEST_F(Transitions, CrossFadesCutsAndUnknownTypes) {
  struct Case {
    int32_t type, ms, fadeMs;
  };
  // Type 0 ignores its 5000 ms and takes 10; the other types here, negative and unassigned ones
  // included, cross-fade over their own duration.
  const Case cases[] = {{0, 5000, 10}, {1, 800, 800}, {-3, 300, 300}, {6, 300, 300},
                        {41, 300, 300}, {69, 300, 300}, {72, 300, 300}, {255, 300, 300}};
  WritePicture("c", 200, 300, kBlue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Prepare();
    Scene().SetCharacter("c", 0, false);
    const uint32_t now = plat::TimeMs();
    Run(c.type, c.ms);
    const MOLayer& old = Live(kLayerOldBackground);
    EXPECT_EQ(old.flags, kLayerFading | kLayerFadeOut);
    EXPECT_EQ(old.duration, now + uint32_t(c.fadeMs));  // the end time
    EXPECT_EQ(old.releaseTexture, 0);
    // The new background and character end their fade after 10 ms, within the first 16 ms frame,
    // so the visible cross-fade is the old scene fading out. The character's second argument picks
    // the layer as 639 + 4 * n: 2 gives 647 and 3 gives 651.
    for (int id : {int(kLayerBackground), 639}) {
      EXPECT_EQ(Live(id).flags, kLayerFading | kLayerFadeIn);
      EXPECT_EQ(Live(id).duration, now + 10);
    }
    const int frames = RunUntilIdle();
    EXPECT_NEAR(frames, c.fadeMs / 16.0, 1.5);
    EXPECT_EQ(old.inUse, 0);
    EXPECT_TRUE(old.texture);  // kept until the outgoing group is freed
  }
}

TEST_F(Transitions, SlidesMoveTheOldSceneAwayWhileItFades) {
  struct Case {
    int32_t type;
    float dx, dy;
  };
  const Case cases[] = {{2, 0, 768}, {3, 0, -770}, {4, 1024, 0}, {5, -1024, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Prepare();
    Run(c.type, 500);
    const MOLayer& old = Live(kLayerOldBackground);
    EXPECT_EQ(old.flags, kLayerMove | kLayerFading | kLayerFadeOut);
    EXPECT_EQ(old.targetX, c.dx);
    EXPECT_EQ(old.targetY, c.dy);
    Ticks(16);  // 32 of 62 ticks
    // 500 ms make 62 whole ticks of 8 ms, and 16 frames bring 2 ticks each. For a target of 1024
    // that is about 528.5, less the half pixel by which vertices sit left of and above the layer
    // position.
    const float part = 32.0f / 62;
    EXPECT_NEAR(old.vertices[0].x, c.dx * part - 0.5f, 0.01f);
    EXPECT_NEAR(old.vertices[0].y, c.dy * part - 0.5f, 0.01f);
    EXPECT_NEAR(old.alpha, 1 - part, 1e-4f);
    EXPECT_NEAR(RunUntilIdle(), 16, 2);
    EXPECT_EQ(old.inUse, 0);
    EXPECT_EQ(old.x, c.dx);
    EXPECT_EQ(old.y, c.dy);
  }
}

TEST_F(Transitions, ARotationTurnsTheOldSceneAwayAndFadesTheNewOneInOverTheDuration) {
  Prepare();
  const uint32_t now = plat::TimeMs();
  MOTransition t = Transition(70, 480);
  t.angle = 3;
  Scene().RunTransition(&t);
  const MOLayer& old = Live(kLayerOldBackground);
  EXPECT_EQ(old.flags, kLayerRotateCanvas | kLayerFading | kLayerFadeOut);
  EXPECT_EQ(old.rotationAngle, 3);
  // Unlike a cross-fade, the new scene takes the full duration to fade in.
  EXPECT_EQ(Live(kLayerBackground).duration, now + 480);
  Tick();
  // Half the angle a frame about the canvas centre.
  const float c = std::cos(1.5f * 0.017453292f), s = std::sin(1.5f * 0.017453292f);
  // The top-left corner (-0.5, -0.5) is (-512.5, -384.5) from the centre (512, 384); it is rotated
  // there and moved back.
  EXPECT_NEAR(old.vertices[0].x, 512 + c * -512.5f - s * -384.5f, 1e-3f);
  EXPECT_NEAR(old.vertices[0].y, 384 + s * -512.5f + c * -384.5f, 1e-3f);
  EXPECT_NEAR(RunUntilIdle(), 30, 2);
  EXPECT_EQ(old.alpha, 0);
  EXPECT_EQ(old.vertices[0].color >> 24, 0u);
  EXPECT_EQ(Live(kLayerBackground).alpha, 1);
}

TEST_F(Transitions, ColourFillsFadeHoldOrVanish) {
  MakeDevice();
  Base();
  struct Case {
    int32_t ms;
    uint8_t from, to;
    uint32_t flags;
    bool staysInUse;
    float alphaAfter;
  };
  const Case cases[] = {
      {500, 0, 255, kLayerFading | kLayerFadeIn, true, 1.0f},
      {500, 255, 0, kLayerFading | kLayerFadeOut, false, 0.0f},
      {500, 255, 128, kLayerFading | kLayerFadeOut, false, 128 / 255.0f},  // freed above 0 too
      {500, 90, 90, 0, true, 90 / 255.0f},
      {0, 0, 128, 0, true, 128 / 255.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " to " << int(c.to) << " over " << c.ms);
    // Fills that hold their colour stay in use, so the previous case's layer has to be freed
    // first.
    g_layerControl.FreeGroup(kGroupOutgoing);
    MOTransition t = Transition(40, c.ms);
    t.red = 255, t.green = 0, t.blue = 0, t.alphaStart = c.from, t.alphaEnd = c.to;
    Scene().RunTransition(&t);
    const MOLayer& f = Live(kLayerColorFill);
    EXPECT_EQ(f.group, kGroupOutgoing);
    EXPECT_EQ(f.flags, c.flags);
    EXPECT_EQ(f.width, 1024u);
    EXPECT_EQ(f.height, 768u);
    EXPECT_FALSE(f.texture);
    // 40 frames are 640 ms, past the 500 ms fades.
    Ticks(40);
    EXPECT_EQ(f.inUse, c.staysInUse ? 1 : 0);
    EXPECT_FLOAT_EQ(f.alpha, c.alphaAfter);
    EXPECT_EQ(f.flags, 0u);
    Draw();
    if (c.staysInUse) {
      // Red over the black base leaves the fill's alpha in the red channel, so 128 / 255 reads as
      // about 128.
      EXPECT_NEAR(int(Pixel(512, 384) >> 16 & 255), int(c.alphaAfter * 255), 1);
    } else {
      EXPECT_EQ(Pixel(512, 384), kBlack);
    }
  }
}

TEST_F(Transitions, AFillStillFadingInGivesWayToTheNextTransition) {
  // A fill started without waiting, then a cross-fade in the same pass: the
  // fill fades out with the old scene instead of staying busy for ever.
  Prepare();
  MOTransition fill = Transition(40, 1000);
  fill.alphaStart = 0, fill.alphaEnd = 255;
  Scene().RunTransition(&fill);
  Ticks(5);
  Run(1, 200);
  // 200 ms take 12.5 frames. Had the fill carried on, its remaining 920 ms would need over 50, and
  // a scene that never becomes idle returns -1 and fails the lower bound.
  const int frames = RunUntilIdle(500);
  EXPECT_GE(frames, 12);
  EXPECT_LE(frames, 14);
  EXPECT_EQ(Live(kLayerColorFill).inUse, 0);
  EXPECT_EQ(Live(kLayerColorFill).flags, 0u);
}

TEST_F(Transitions, AShakeMovesTheSceneTogetherOrJittersAndThenClearsTheRecord) {
  Scene().SetBackground("new", false, nullptr);
  Scene().SetCharacter("c", 0, false);
  Scene().SetCharacter("c", 3, false);
  Run(0, 0);
  ASSERT_GE(RunUntilIdle(), 0);
  const int ids[3] = {kLayerBackground, 639, 651};
  // Distance of the drawn corner from its resting place, so 0 means not displaced.
  auto offset = [](int id) { return Live(id).vertices[0].x - (Live(id).x - 0.5f); };
  auto offsetY = [](int id) { return Live(id).vertices[0].y - (Live(id).y - 0.5f); };

  for (int32_t unseeded : {0, 1}) {
    SCOPED_TRACE(unseeded);
    // For a shake the duration counts ticks, not milliseconds: 40 ticks are 20 frames of 16 ms.
    MOTransition t = Transition(71, 40);  // 40 ticks
    t.shakeX = 20, t.shakeY = 10, t.shakeInterval = 2, t.shakeUnseeded = unseeded;
    // Without this copy the record would already be zero, and the check that the shake clears it
    // would prove nothing.
    Record().shake = t;  // as the scenario keeps it
    const uint32_t now = plat::TimeMs();
    Scene().RunTransition(&t);
    for (int id : ids) {
      const MOLayer& l = Live(id);
      EXPECT_EQ(l.flags, 0x80030080u);
      EXPECT_EQ(l.shakeDuration, 40);
      EXPECT_EQ(l.shakeTicksPerStep, 2);
      // All layers get the same clock reading as seed and so move together; a seed of 0 lets them
      // jitter apart.
      EXPECT_EQ(l.shakeSeed, unseeded ? 0 : int32_t(now));
      EXPECT_EQ(l.shakeBaseX, l.x);
    }
    EXPECT_FALSE(Scene().IsBusy());  // the scenario does not wait for it
    int differ = 0;
    // 19 frames are 38 ticks, so the shake is still running throughout the loop.
    for (int frame = 0; frame < 19; ++frame) {
      Tick();
      for (int id : ids) {
        EXPECT_GE(offset(id), -10.5f);
        EXPECT_LE(offset(id), 9.5f);
      }
      differ += offset(639) != offset(kLayerBackground) || offset(651) != offset(kLayerBackground) ||
                offsetY(651) != offsetY(kLayerBackground);
    }
    if (unseeded) {
      EXPECT_GT(differ, 5);
    } else {
      EXPECT_EQ(differ, 0);
    }
    Ticks(2);  // past 40 ticks: back at rest, the record's shake cleared
    for (int id : ids) {
      EXPECT_EQ(Live(id).flags, 0u);
      EXPECT_EQ(offset(id), 0);
      EXPECT_EQ(offsetY(id), 0);
    }
    const MOTransition zero;
    EXPECT_EQ(std::memcmp(&Record().shake, &zero, sizeof zero), 0);
  }
}

TEST_F(Transitions, ShakeEdgesIntervalZeroDurationZeroAndTicklessFrames) {
  Scene().SetBackground("new", false, nullptr);
  Run(0, 0);
  ASSERT_GE(RunUntilIdle(), 0);
  // A reference to the live layer, so later checks see each update without fetching it again.
  const MOLayer& bg = Live(kLayerBackground);

  // Interval 0 counts as 1: a new offset every tick frame.
  Scene().ShakeScene(30, 0, 20, 0);
  Tick();
  // The frame brought 2 ticks, yet at an interval of 1 only one step is counted.
  EXPECT_EQ(bg.shakeStepsDone, 1);
  Tick();
  EXPECT_EQ(bg.shakeStepsDone, 2);
  // A frame without ticks draws once more but does not advance the shake.
  const float elapsed = bg.shakeElapsed;
  Tick(0);
  EXPECT_EQ(bg.shakeElapsed, elapsed);
  // A second shake starts counting from 0.
  Scene().ShakeScene(30, 0, 20, 4);
  EXPECT_EQ(bg.shakeElapsed, 0);
  EXPECT_EQ(bg.shakeStepsDone, 0);

  // Duration 0 and amplitudes 0 (the scenario's shake stop): back at rest
  // with the first tick frame, not before.
  Scene().ShakeSceneSeeded(0, 0, 0, 0);
  Tick(0);
  EXPECT_TRUE(bg.flags & kLayerShaking);
  EXPECT_EQ(bg.vertices[0].x, -0.5f);
  Tick();
  EXPECT_EQ(bg.flags, 0u);
  EXPECT_EQ(bg.vertices[0].x, -0.5f);
  EXPECT_EQ(bg.vertices[2].y, 767.5f);

  // The seed comes from the clock; a reading of 0 would mean no seed.
  plat::SetClock(0);
  Scene().ShakeSceneSeeded(4, 4, 10, 1);
  EXPECT_EQ(bg.shakeSeed, 1);
  // Without a background nothing shakes.
  Scene().Clear();
  Scene().ShakeScene(4, 4, 10, 1);
  EXPECT_EQ(bg.flags, 0u);
}

TEST_F(Transitions, WithoutAPreparedChangeTheSceneFadesInAgain) {
  Scene().SetBackground("new", false, nullptr);
  Scene().SetCharacter("c", 2, false);
  Run(1, 300);
  ASSERT_GE(RunUntilIdle(), 0);
  // No background was set since the last transition, so there is no new scene for this mask
  // pattern to reveal; the current background and character fade in again and must end fully
  // opaque.
  Run(31, 300);
  EXPECT_TRUE(Live(kLayerBackground).flags & kLayerFadeIn);
  ASSERT_GE(RunUntilIdle(), 0);
  EXPECT_EQ(Live(kLayerBackground).alpha, 1);
  EXPECT_EQ(Live(647).alpha, 1);
}

}  // namespace
