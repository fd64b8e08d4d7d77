// Rain and snow: the particles and their order of random draws, the id
// bands shared by rain and snow, snow waiting for a falling flake, ending
// every particle at once, the clock wrapping, and a missing picture.
#include <gtest/gtest.h>

#include "SceneTestSupport.h"

namespace {

using namespace scenetest;

MOOtherEffect& Weather() { return g_otherEffect; }

constexpr int kFirstId[3] = {515, 576, 1046};

// What a spawn should make, drawn from the running sequence in the order of
// the weather's own description.
struct Particle {
  bool made = true;
  int id = 0;
  float x = 0, targetX = 0, targetY = 0, alpha = 0, targetAlpha = 0;
  uint32_t w = 0, h = 0, duration = 0;
};

int ModelBand() {
  if (plat::Random() % 2 == 1) return 0;
  if (plat::Random() % 2 == 1) return 1;
  return 2;
}

Particle ModelRain(int counters[3]) {
  static const uint32_t w[3] = {6, 8, 10}, h[3] = {32, 128, 256}, base[3] = {450, 350, 150};
  Particle p;
  p.x = float(plat::Random() % 10240) / 10;
  const int band = ModelBand();
  p.id = kFirstId[band] + counters[band];
  counters[band] = counters[band] == 59 ? 0 : counters[band] + 1;
  p.duration = uint32_t(plat::Random() % 100) + base[band];
  p.w = w[band], p.h = h[band];
  p.alpha = 0.3f, p.targetAlpha = 0.1f, p.targetY = 768;
  p.targetX = float(plat::Random() % 50) + p.x - 25;
  return p;
}

// `falling`: whether the next id of each band still holds a falling flake.
Particle ModelSnow(int counters[3], const bool falling[3]) {
  static const int last[3] = {29, 29, 59};
  static const uint32_t size[3] = {16, 24, 48};
  Particle p;
  p.x = float(plat::Random() % 10240) / 10;
  const int band = ModelBand();
  p.id = kFirstId[band] + counters[band];
  if (falling[band]) {
    p.made = false;
    return p;
  }
  counters[band] = counters[band] >= last[band] ? 0 : counters[band] + 1;
  p.w = p.h = size[band];
  p.alpha = 1;
  if (band == 0) {
    p.duration = uint32_t(plat::Random() % 500) + 6750;
    p.targetY = float(plat::Random() % 50) + 375;
  } else if (band == 1) {
    p.duration = uint32_t(plat::Random() % 1000) + 4500;
    p.targetY = float(plat::Random() % 50) + 515;
  } else {
    p.duration = uint32_t(plat::Random() % 2000) + 2000;
    p.targetAlpha = 0.2f;
    p.targetY = 768;
  }
  p.targetX = float(plat::Random() % 50) + p.x - 25;
  return p;
}

class Weathers : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WritePicture("pMaru", 128, 128, 0xFFFFFFFF);
  }
  // Spawns one particle and checks it against the model.
  void SpawnAndCheck(bool snow, int counters[3]) {
    bool falling[3];
    for (int band = 0; band < 3; ++band) {
      const MOLayer& next = Live(kFirstId[band] + counters[band]);
      falling[band] = next.inUse && next.flags;
    }
    const uint32_t state = plat::RandomState(), now = plat::TimeMs();
    snow ? Weather().SpawnSnow() : Weather().SpawnRain();
    const uint32_t after = plat::RandomState();
    plat::SeedRandom(state);
    const Particle p = snow ? ModelSnow(counters, falling) : ModelRain(counters);
    ASSERT_EQ(plat::RandomState(), after);
    for (int band = 0; band < 3; ++band) ASSERT_EQ(Weather().GetCounter(band), counters[band]);
    if (!p.made) return;
    const MOLayer& l = Live(p.id);
    ASSERT_EQ(l.inUse, 1);
    EXPECT_EQ(l.group, kGroupWeather);
    EXPECT_EQ(l.x, p.x);
    EXPECT_LE(l.x, 1023.9f);
    EXPECT_EQ(l.y, -48);
    EXPECT_EQ(l.width, p.w);
    EXPECT_EQ(l.height, p.h);
    EXPECT_EQ(l.sourceWidth, 128u);
    EXPECT_EQ(l.sourceHeight, 128u);
    EXPECT_EQ(l.flags, 0x10000005u);
    EXPECT_FLOAT_EQ(l.alpha, p.alpha);
    EXPECT_FLOAT_EQ(l.targetAlpha, p.targetAlpha);
    EXPECT_EQ(l.targetX, p.targetX);
    EXPECT_GE(l.targetX - l.x, -25);
    EXPECT_LE(l.targetX - l.x, 24);
    EXPECT_EQ(l.targetY, p.targetY);
    EXPECT_EQ(l.duration, now + p.duration);  // the end time
    EXPECT_EQ(l.vertices[0].color & 0xFFFFFF, snow ? 0xDCDCFFu : 0xC8C8FFu);
    EXPECT_TRUE(g_textureControl.GetTexture(l.texture));
  }
};

TEST_F(Weathers, RainAndSnowDrawInTheirOrderAndShareTheBands) {
  int counters[3] = {0, 0, 0};
  plat::SeedRandom(12345);
  for (int i = 0; i < 300; ++i) {
    SpawnAndCheck(false, counters);
    if (i % 8 == 0) Tick();
  }
  // Snow goes on numbering where the rain left off, wrapping at its own
  // limits, and waits for flakes still falling.
  Weather().StopAll();
  Tick();
  for (int i = 0; i < 300; ++i) {
    SpawnAndCheck(true, counters);
    Tick();
  }
  // One reference for every particle; the picture is never given back.
  EXPECT_EQ(g_textureControl.GetRefCount(Live(515).texture), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Weathers, RainCountersWrapAtTheSnowLimits) {
  // Rain leaves the small band's counter at 45; the next small flake takes
  // id 560 and the counter wraps, the snow band being 30 ids.
  plat::SeedRandom(1);
  while (Weather().GetCounter(0) != 45) Weather().SpawnRain();
  Weather().StopAll();
  Tick();
  int counters[3] = {45, Weather().GetCounter(1), Weather().GetCounter(2)};
  while (Weather().GetCounter(0) == 45) SpawnAndCheck(true, counters);
  EXPECT_EQ(Weather().GetCounter(0), 0);
  EXPECT_EQ(Live(560).height, 16u);
}

TEST_F(Weathers, SnowWaitsForTheFlakeStillFallingOnItsId) {
  // A seed whose second number chooses the small band.
  uint32_t seed = 1;
  for (;; ++seed) {
    plat::SeedRandom(seed);
    plat::Random();
    if (plat::Random() % 2 == 1) break;
  }
  MOLayer falling = MakeLayer(515, 7, 7, 16, 16, {}, kGroupWeather);
  falling.flags = kLayerMove;
  falling.targetY = 700;
  falling.duration = 5000;
  Submit(falling);
  plat::SeedRandom(seed);
  Weather().SpawnSnow();
  const uint32_t after = plat::RandomState();
  EXPECT_EQ(Weather().GetCounter(0), 0);
  EXPECT_EQ(Live(515).x, 7);
  plat::SeedRandom(seed);
  plat::Random(), plat::Random();
  EXPECT_EQ(plat::RandomState(), after);  // only x and the band were drawn
  // Once it has stopped, the flake is made.
  g_layerControl.FreeLayer(515);
  plat::SeedRandom(seed);
  Weather().SpawnSnow();
  EXPECT_EQ(Weather().GetCounter(0), 1);
  EXPECT_EQ(Live(515).width, 16u);
}

TEST_F(Weathers, StopAllEndsEveryParticleBeforeTheNextDraw) {
  MakeDevice();
  plat::SeedRandom(99);
  for (int i = 0; i < 60; ++i) {
    Weather().SpawnRain();
    Weather().SpawnSnow();
    Tick();
  }
  // An animation of the low band shares the small band's ids.
  MOLayer anim = MakeLayer(520, 300, 300, 64, 64, {}, kGroupAnimation);
  anim.flags = kLayerFading | kLayerFadeIn;
  anim.targetAlpha = 1;
  anim.duration = 10000;
  Submit(anim);
  int live = 0;
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i < 60; ++i) live += Live(kFirstId[band] + i).inUse && Live(kFirstId[band] + i).group == kGroupWeather;
  ASSERT_GT(live, 20);
  const int c0 = Weather().GetCounter(0), c1 = Weather().GetCounter(1), c2 = Weather().GetCounter(2);
  MOLayer base = MakeLayer(500, 0, 0, 1024, 768, {}, kGroupBase);
  base.color[0] = base.color[1] = base.color[2] = 0;
  Submit(base);
  Frame();
  ASSERT_LT(CountPixels(kBlack), 1024 * 768 - 64 * 64);  // streaks and flakes
  Weather().StopAll();
  Frame();
  // Nothing of the weather on the canvas: what is left in use has arrived,
  // invisible or below the bottom edge.
  EXPECT_EQ(CountPixels(kBlack), 1024 * 768 - 64 * 64);
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i < 60; ++i) {
      const int id = kFirstId[band] + i;
      if (id != 520) {
        EXPECT_EQ(Live(id).flags, 0u) << id;
      }
    }
  EXPECT_EQ(Live(520).x, 300);
  EXPECT_TRUE(InDrawList(520));
  EXPECT_EQ(Weather().GetCounter(0), c0);
  EXPECT_EQ(Weather().GetCounter(1), c1);
  EXPECT_EQ(Weather().GetCounter(2), c2);
}

TEST_F(Weathers, ParticlesFallThroughTheClockWrapping) {
  plat::SetClock(0xFFFFFFFFu - 200);
  plat::SeedRandom(3);
  Weather().SpawnRain();
  int id = -1;
  for (int i : {515, 576, 1046})
    if (Live(i).inUse) id = i;
  ASSERT_GE(id, 0);
  const float target = Live(id).targetY;
  int frames = 0;
  while (Live(id).inUse && Live(id).flags && frames < 200) Tick(), ++frames;
  EXPECT_LT(plat::TimeMs(), 1000u);  // past the wrap
  EXPECT_EQ(Live(id).flags, 0u);
  EXPECT_EQ(Live(id).vertices[0].y, target - 0.5f);
  EXPECT_GT(frames, 10);
}

TEST_F(Weathers, AMissingPictureIsWarnedAboutOnceAndMakesNoParticle) {
  dir.Write("cg/pMaru.png", "");  // unreadable
  plat::SeedRandom(5);
  for (int i = 0; i < 50; ++i) Weather().SpawnRain(), Weather().SpawnSnow();
  EXPECT_EQ(boxes.size(), 1u);
  for (int id = 515; id < 1106; ++id) ASSERT_EQ(Live(id).inUse, 0) << id;
  // The counters still advance: the sequence of draws is the same.
  EXPECT_GT(Weather().GetCounter(0) + Weather().GetCounter(1) + Weather().GetCounter(2), 0);
}

}  // namespace
