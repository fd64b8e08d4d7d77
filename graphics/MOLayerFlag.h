// Bits of a layer's flags: the animations that are running on it.
#pragma once

#include <cstdint>

enum MOLayerFlag : uint32_t {
  kLayerMove = 0x1,                   // from (x, y) to (target x, target y)
  kLayerFadeIn = 0x2,                 // towards a higher target alpha
  kLayerFadeOut = 0x4,                // towards a lower one; frees the layer when it ends with no flag left
  kLayerColorRampOnce = 0x20,         // colour through the four keys, once
  kLayerColorRampRepeat = 0x40,       // the same, over and over
  kLayerDelayedStart = 0x80,          // nothing animates before the due time, then the layer turns visible
  kLayerRotateCanvas = 0x100,         // turn about the canvas centre (512, 384)
  kLayerRotateSelf = 0x200,           // turn about the layer's own centre
  kLayerZoomGrow = 0x1000,
  kLayerZoomShrink = 0x2000,
  kLayerShakeX = 0x10000,
  kLayerShakeY = 0x20000,
  kLayerFading = 0x10000000,          // with kLayerFadeIn or kLayerFadeOut
  kLayerRotateEndless = 0x20000000,   // a rotation that never ends by itself
  kLayerZooming = 0x40000000,         // with kLayerZoomGrow or kLayerZoomShrink
  kLayerShaking = 0x80000000,         // with kLayerShakeX and/or kLayerShakeY
};
