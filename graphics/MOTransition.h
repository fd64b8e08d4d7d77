// A transition request: built by the scenario, run by the scene composer, and
// stored inside the game record as the persistent shake. The layout is part of
// the save file: 36 bytes, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// Transition types; any other type is a cross-fade.
enum MOTransitionType : int32_t {
  kTransCut = 0,                // cross-fade in 10 ms
  kTransCrossFade = 1,
  kTransSlideDown = 2,
  kTransSlideUp = 3,
  kTransSlideRight = 4,
  kTransSlideLeft = 5,
  kTransTilesRandomLarge = 10,  // masks
  kTransTilesRandom = 11,
  kTransTilesRaster = 20,
  kTransTilesSpiral = 21,
  kTransStripsLeftRight = 30,
  kTransWipeLeftToRight = 31,
  kTransStripsTopBottom = 32,
  kTransBoxOpen = 33,
  kTransStripsZoom4 = 34,
  kTransStripsZoom8 = 35,
  kTransColorFill = 40,
  kTransRotate = 70,
  kTransShake = 71,             // duration in 8 ms ticks
};

#pragma pack(push, 1)
struct MOTransition {
  int32_t type = 0;          // transition type; unknown types cross-fade
  int32_t duration = 0;      // ms (the shake: 8 ms ticks)
  uint8_t red = 0;           // colour fill
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alphaStart = 0;    // 0..255
  uint8_t alphaEnd = 0;      // 0..255
  uint8_t unused13[3] = {};
  float angle = 0.0f;        // rotation, degrees
  float shakeX = 0.0f;       // shake amplitudes, pixels
  float shakeY = 0.0f;
  int32_t shakeInterval = 0; // ticks between two offsets
  int32_t shakeUnseeded = 0; // 0: one seeded sequence for all shaken layers
};
#pragma pack(pop)

static_assert(sizeof(MOTransition) == 36);
static_assert(offsetof(MOTransition, red) == 8);
static_assert(offsetof(MOTransition, alphaEnd) == 12);
static_assert(offsetof(MOTransition, angle) == 16);
static_assert(offsetof(MOTransition, shakeX) == 20);
static_assert(offsetof(MOTransition, shakeY) == 24);
static_assert(offsetof(MOTransition, shakeInterval) == 28);
static_assert(offsetof(MOTransition, shakeUnseeded) == 32);
