/*
 * Spawns weather particles as layers that the layer table then moves and fades by itself. Each
 * spawn picks a random x and a size band, takes the band's next id and submits one record. Rain
 * and snow share the ids and the counters, so each band works as a ring in which new particles
 * reuse the ids of old ones. StopAll ends particles by putting them at their targets.
 */
#include "graphics/MOOtherEffect.h"

#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOTextureControl.h"
#include "platform/Random.h"


namespace {

constexpr const char* kPicture = "pMaru";
// With 60 ids each, the bands cover 515 to 574, 576 to 635 and 1046 to 1105.
constexpr int32_t kBandFirstId[3] = {515, 576, 1046};
constexpr int32_t kBandIds = 60;  // ids of each band
constexpr int32_t kRainLast[3] = {59, 59, 59};
// Inclusive, so small snow cycles through 30 ids.
constexpr int32_t kSnowLast[3] = {29, 29, 59};
constexpr float kTop = -48, kBottom = 768;
constexpr uint32_t kFallFlags = kLayerFading | kLayerFadeOut | kLayerMove;  // 0x10000005

enum Band { kSmall = 0, kMedium = 1, kLarge = 2 };

// x on the canvas: 0.0 to 1023.9.
float RandomX() { return static_cast<float>(plat::Random() % 10240) / 10.0f; }

// Small when the next number is odd; else medium when the one after is odd;
// else large.
Band RandomBand() {
  if (plat::Random() % 2 == 1) return kSmall;
  if (plat::Random() % 2 == 1) return kMedium;
  return kLarge;
}

// Also brings a counter above last back to 0: 45 left by rain, with snow's last of 29, gives 0.
int Next(int32_t counter, int32_t last) { return counter + 1 > last ? 0 : counter + 1; }

// scale and the repeats stay 0, which counts as 1; releaseTexture stays 0 because all particles
// share the picture's one reference.
MOLayer Particle(int id, float x, uint32_t w, uint32_t h, MOTextureHandle picture) {
  MOLayer l;
  l.id = id;
  l.width = w;
  l.height = h;
  l.x = x;
  l.y = kTop;
  l.sourceWidth = l.sourceHeight = 128;
  l.visible = 1;
  l.texture = picture;
  l.group = kGroupWeather;
  l.flags = kFallFlags;
  return l;
}

}  // namespace

MOOtherEffect::MOOtherEffect() = default;

MOOtherEffect::~MOOtherEffect() { StopAll(); }

void MOOtherEffect::Init() {
  for (int32_t& c : counters_) c = 0;
}

void MOOtherEffect::ResetForTests() {
  Init();
  picture_ = MOTextureHandle{};
  warned_ = false;
}

MOTextureHandle MOOtherEffect::Picture() {
  // One reference, held for all particles: they never give it back.
  if (g_textureControl.GetTexture(picture_)) return picture_;
  // The last argument is 1 until a load has failed and 0 after that. The failure does not stop
  // later attempts: each further spawn tries the load again.
  picture_ = g_textureControl.Load(nullptr, kPicture, 0, warned_ ? 0 : 1);
  if (!picture_) warned_ = true;
  return picture_;
}

void MOOtherEffect::SpawnRain() {
  static constexpr uint32_t kWidth[3] = {6, 8, 10}, kHeight[3] = {32, 128, 256};
  static constexpr uint32_t kBaseMs[3] = {450, 350, 150};  // larger streaks fall faster
  const float x = RandomX();
  const Band band = RandomBand();
  const int id = kBandFirstId[band] + counters_[band];
  counters_[band] = Next(counters_[band], kRainLast[band]);
  // 450 to 549 ms for small streaks, 150 to 249 ms for large ones, over the same 816 pixels.
  const uint32_t duration = static_cast<uint32_t>(plat::Random() % 100) + kBaseMs[band];
  const MOTextureHandle picture = Picture();
  MOLayer l = Particle(id, x, kWidth[band], kHeight[band], picture);
  l.duration = duration;
  l.alpha = 0.3f;
  l.color[0] = 200, l.color[1] = 200, l.color[2] = 255, l.color[3] = 255;
  l.targetAlpha = 0.1f;
  l.targetX = static_cast<float>(plat::Random() % 50) + x - 25;
  l.targetY = kBottom;
  // Without the picture the particle would be a plain quad.
  if (picture) g_layerControl.SetLayer(&l);
}

void MOOtherEffect::SpawnSnow() {
  static constexpr uint32_t kSize[3] = {16, 24, 48};
  const float x = RandomX();
  const Band band = RandomBand();
  const int id = kBandFirstId[band] + counters_[band];
  const MOLayer* there = g_layerControl.GetLayer(id);
  // The counter has not moved yet, so the band's next spawn takes this same id.
  if (there && there->inUse && there->flags) return;  // the last flake there still falls
  counters_[band] = Next(counters_[band], kSnowLast[band]);
  const MOTextureHandle picture = Picture();
  MOLayer l = Particle(id, x, kSize[band], kSize[band], picture);
  // Small flakes fade out at y 375 to 424 and medium ones at 515 to 564; large ones reach the
  // bottom with alpha 0.2 left.
  switch (band) {
    case kSmall:
      l.duration = static_cast<uint32_t>(plat::Random() % 500) + 6750;
      l.targetAlpha = 0;
      l.targetY = static_cast<float>(plat::Random() % 50) + 400 - 25;
      break;
    case kMedium:
      l.duration = static_cast<uint32_t>(plat::Random() % 1000) + 4500;
      l.targetAlpha = 0;
      l.targetY = static_cast<float>(plat::Random() % 50) + 540 - 25;
      break;
    case kLarge:
      l.duration = static_cast<uint32_t>(plat::Random() % 2000) + 2000;
      l.targetAlpha = 0.2f;
      l.targetY = kBottom;
      break;
  }
  l.alpha = 1;
  l.color[0] = 220, l.color[1] = 220, l.color[2] = 255, l.color[3] = 255;
  l.targetX = static_cast<float>(plat::Random() % 50) + x - 25;
  if (picture) g_layerControl.SetLayer(&l);
}

void MOOtherEffect::StopAll() {
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i < kBandIds; ++i) {
      MOLayer* l = g_layerControl.GetLayer(kBandFirstId[band] + i);
      // Other users share the low ids: only particles are ended.
      if (!l || !l->inUse || !l->flags || l->group != kGroupWeather) continue;
      // Only the values change: flags and inUse stay, so it is the layer table's own update that
      // ends the move and the fade.
      l->x = l->targetX;
      l->y = l->targetY;
      l->alpha = l->targetAlpha;
    }
}

void MOOtherEffect::Update() {}
