// Internal to the sound layer: the room reverb, added to the sound. A tapped
// delay gives the early reflections; the late reverb is a feedback delay
// network of eight lines behind four diffusing all-passes, each line losing
// in every pass what makes the bass fall by 60 dB in the decay time, its own
// first-order filter doing the same for the treble in the decay time × the
// HF ratio: a low pass for a shorter treble, a shelf that lifts no band
// beyond it for a longer one. Levels are energies against the dry sound's;
// the room's treble is cut against its bass by a shelf before both. A new
// density fits the sound in the lines into their new lengths, keeping its
// energy; a room whose state is no longer finite adds nothing and starts
// again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/SoundBiquad.h"
#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

class SoundReverb final : public SoundEffectProcessor {
 public:
  static constexpr unsigned kLines = 8, kDiffusers = 4, kTaps = 8;

  explicit SoundReverb(unsigned channels);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  SoundDelayLine input_;
  std::vector<SoundDelayLine> diffusers_, lines_;
  // The room's treble cut on the input, when there is one.
  bool roomHfCut_ = false;
  SoundBiquad roomHf_[SoundBiquad::kShelfSections];
  uint32_t tapDelay_[2][kTaps] = {};
  float tapGain_[2][kTaps] = {};
  uint32_t lateDelay_ = 1;
  float diffusion_ = 0;
  uint32_t length_[kLines] = {};
  // Each line's filter: out = b0 in + b1 in' − a1 out'.
  float loopGain_[kLines] = {}, lineB0_[kLines] = {}, lineB1_[kLines] = {}, lineA1_[kLines] = {};
  float lineState_[kLines] = {};
  float lateGain_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
