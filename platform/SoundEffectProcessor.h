// Internal to the sound layer: what an effect does to one buffer's sound. It
// keeps the state of the sound so far; the buffer clears it when its cursor
// moves.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/SoundEffects.h"

namespace plat {
namespace sound_detail {

class SoundEffectProcessor {
 public:
  virtual ~SoundEffectProcessor() = default;

  // An effect of `kind` on `channels` channels at the mix rate, to be
  // configured before it first processes; null when out of memory.
  static std::unique_ptr<SoundEffectProcessor> Make(SoundEffectKind kind, unsigned channels);

  // Takes a block of its kind, clamped to the ranges: before its first
  // block of sound and after a reset at once, else moving to it without a
  // step.
  virtual void Configure(const SoundEffectParams& params) = 0;
  // Changes `frames` samples of each channel in place (full scale is 1).
  virtual void Process(float* const* channels, uint32_t frames) = 0;
  // Forgets the sound so far.
  virtual void Reset() = 0;

  // Whether a block of output peaking at `outPeak` has run away: more than
  // kRunaway times the loudest input of late (at least a step of 16 bits),
  // `inPeak` being its input's peak and `frames` its length. No setting held
  // still comes near it.
  static constexpr float kRunaway = 1e4f;
  bool RanAway(float inPeak, float outPeak, uint32_t frames);

 protected:
  explicit SoundEffectProcessor(unsigned channels) : channels_(channels) {}
  const unsigned channels_;

 private:
  // The loudest input of late, falling by 1 dB a second.
  float recentPeak_ = 0;
};

// Samples of a time in milliseconds at the mix rate.
float SamplesOfMs(float ms);

}  // namespace sound_detail
}  // namespace plat
