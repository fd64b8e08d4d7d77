// Rain and snow. Each particle is one layer of group 180 drawn from the small
// disc picture "pMaru", stretched to a streak or a flake, that falls from
// above the canvas while it fades; the layer table moves, fades and frees it.
// The frame driver spawns at most one particle a frame. Three id bands, one
// counter each, shared by rain and snow:
//
//   band    rain            snow            ids
//   small   6 x 32, 60 ids  16 x 16, 30 ids 515 + c0
//   medium  8 x 128, 60     24 x 24, 30     576 + c1
//   large   10 x 256, 60    48 x 48, 60     1046 + c2
//
// Rain overwrites the oldest streak of a band; snow waits until the flake
// that last used the id has stopped.
#pragma once

#include <cstdint>

#include "graphics/MOTextureHandle.h"

class MOOtherEffect {
 public:
  MOOtherEffect();
  // StopAll.
  virtual ~MOOtherEffect();
  MOOtherEffect(const MOOtherEffect&) = delete;
  MOOtherEffect& operator=(const MOOtherEffect&) = delete;

  // Counters to 0.
  void Init();
  // One particle each. Without the picture none is made; its absence is
  // warned about once.
  void SpawnRain();
  void SpawnSnow();
  // Every falling particle arrives at once: the next layer update ends and
  // frees it, so none is drawn again. The counters keep their values.
  void StopAll();
  // The particles need nothing beyond the layer table's own animation.
  void Update();

  // The next-slot counters of the small, medium and large bands (tests).
  int32_t GetCounter(int band) const { return band >= 0 && band < 3 ? counters_[band] : 0; }

  // Tests: counters to 0, the picture forgotten (not given back), no warning given yet.
  void ResetForTests();

 private:
  // The picture, loaded once and held while the cache keeps it.
  MOTextureHandle Picture();

  int32_t counters_[3] = {};
  MOTextureHandle picture_;
  bool warned_ = false;
};

extern MOOtherEffect g_otherEffect;
