// Layer ids: the index in the layer table and the drawing order (higher ids
// are drawn over lower ones). Fixed bands belong to fixed users.
#pragma once

enum MOLayerId : int {
  kLayerCount = 10000,
  kLayerFirstDrawn = 100,        // 0 to 99 are never animated or drawn
  kLayerMaskFirst = 100,         // transition masks: they write the stencil
  kLayerMaskLast = 399,
  kLayerBlackBase = 500,
  kLayerBackground = 501,
  kLayerMovie = 502,             // movie picture in layer mode 0
  kLayerBlurFirst = 503,         // 503 to 505
  kLayerCharacterFirst = 639,    // character of slot m: 639 + 4m; its copies 640 + 4m, 641 + 4m
  kLayerOutgoingFirst = 1000,    // the outgoing scene: drawn only where no mask was drawn
  kLayerOldBackground = 1001,
  kLayerOldCharacterFirst = 1035,
  kLayerOutgoingLast = 1044,
  kLayerColorFill = 1499,
  kLayerCutInFirst = 2150,
  kLayerModeCurtain = 2197,
  kLayerMessageWindow = 2310,
  kLayerGlyphFirst = 3500,       // glyphs, auto-allocated from here
  kLayerRubyFirst = 4400,
  kLayerSidePanelLeft = 5200,
  kLayerSidePanelRight = 5201,
  kLayerMovieHigh = 5298,        // movie picture in layer mode 1
  kLayerCurtain = 5299,          // screen-change curtain
  kLayerAutoAllocateEnd = 5300,  // auto-allocation never returns this id or above
};
