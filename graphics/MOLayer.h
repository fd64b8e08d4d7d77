// One layer: a textured or plain coloured rectangle that a caller fills and
// submits to the layer table by id, with the animations its flags ask for.
// A default-constructed record is cleared (every field 0).
#pragma once

#include <cstdint>

#include "graphics/MOTextureHandle.h"
#include "platform/GfxTypes.h"

struct MOLayer {
  static constexpr int kNameSize = 260;

  int32_t id = 0;               // 0 to 9999: index in the table and drawing order
  int32_t group = 0;            // MOLayerGroup
  uint32_t flags = 0;           // MOLayerFlag bits of the running animations; 0 = still
  uint8_t inUse = 0;            // 1 while the record is a live layer
  uint8_t autoAllocate = 0;     // 1: when the id is taken, take a free id above it
  uint8_t visible = 0;          // 1: drawn (when also in use)
  uint8_t releaseTexture = 0;   // 1: once no longer in use, the next update gives the texture back

  float x = 0, y = 0;           // top-left corner on the 1024x768 canvas
  float alpha = 0;              // 0 to 1: where fades start; reaches the picture only through a fade
  float scale = 0;              // size factor when the vertices are built; 0 means 1
  float color[4] = {};          // R, G, B, A, each 0 to 255
  uint32_t width = 0, height = 0;
  uint32_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;  // texels
  uint32_t repeatU = 0, repeatV = 0;  // texture repetitions across the layer; 0 means 1

  uint32_t startTime = 0;       // ms when the animation started
  uint32_t duration = 0;        // ms as submitted; the end time once started
  uint32_t delay = 0;           // ms before a delayed start; the due time once submitted
  float elapsedTicks = 0;       // 8 ms ticks counted by moves and zooms
  float fixedTickCount = 0;     // 0: a move ends on arrival; else after this many ticks
  float moveStepX = 0, moveStepY = 0;  // pixels per tick
  float alphaStep = 0;          // per tick
  float zoomStep = 0;           // per tick
  float rotationAngle = 0;      // degrees; the quad turns by half of it every frame
  float rotationTurned = 0;     // degrees turned about the canvas centre since the quad was built
  float zoomNow = 0, zoomTarget = 0;
  float targetX = 0, targetY = 0;
  float targetAlpha = 0;
  float shakeAmplitudeX = 0, shakeAmplitudeY = 0;  // pixels
  float shakeBaseX = 0, shakeBaseY = 0;            // rest position
  int32_t shakeStepsDone = 0;
  int32_t shakeTicksPerStep = 0;
  int32_t shakeSeed = 0;        // 0: the running random sequence; else re-seeded with it
  float shakeElapsed = 0;       // ticks
  float shakeDuration = 0;      // ticks
  float colorKeys[4][4] = {};   // R, G, B, A of the colour ramp's four keys

  // Top-left, top-right, bottom-right, bottom-left.
  plat::gfx::Vertex vertices[4] = {};
  MOTextureHandle texture;      // none: drawn in the vertex colour
  char name[kNameSize] = {};    // the caller's label, as a rule the picture name
};
