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
// again. New settings while it plays move its gains, delays and filters
// from the old to the new over a few milliseconds, the old and new treble
// cuts heard across them.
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
  // New settings move the sound from the old over this many frames; those
  // given meanwhile wait for its end, the last of them taken.
  static constexpr uint32_t kFadeFrames = 256;
  // The input a new treble cut is run over before it is heard.
  static constexpr uint32_t kWarmFrames = 2048;

  explicit SoundReverb(unsigned channels);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  // What the parameters set, but for the lines' lengths.
  struct Settings {
    // The room's treble cut on the input, when there is one.
    bool roomHfCut = false;
    uint32_t tapDelay[2][kTaps] = {};
    float tapGain[2][kTaps] = {};
    uint32_t lateDelay = 1;
    float diffusion = 0;
    // Each line's filter: out = b0 in + b1 in' − a1 out'.
    float loopGain[kLines] = {}, lineB0[kLines] = {}, lineB1[kLines] = {}, lineA1[kLines] = {};
    // The same filter as `mix` in + (1 − mix) low, low = lowIn in +
    // lowLast in' + lowKeep low': a low pass whose state is a level that
    // no setting weighs, through which the settings move.
    float lineMix[kLines] = {}, lowIn[kLines] = {}, lowLast[kLines] = {}, lowKeep[kLines] = {};
    // A low pass alone (mix 0) also as q = lowKeep q' + lowCross in, low =
    // lowCross q' + lowIn in, its state q scaled so that no step of it, nor
    // of any mix of two such, adds energy.
    float lowCross[kLines] = {};
    float lateGain = 0;
    // lateGain as the level's share times the lines' loss's: the lines'
    // sound is fitted to new lengths at once, and its loss's share with it.
    float lateLevel = 0, lateLoss = 0;
  };

  void Take(const ReverbParams& p);
  // `frames` frames from `from` at the settings held.
  void Run(float* const* channels, uint32_t from, uint32_t frames);
  // `frames` frames from `from` moving from was_ to now_; false when the
  // room lost its numbers.
  bool Fade(float* const* channels, uint32_t from, uint32_t frames);
  // lineState_ of the filters of was_ into lineLow_; lineLow_ into
  // lineState_ of those of now_.
  void ToLow();
  void FromLow();

  SoundDelayLine input_;
  std::vector<SoundDelayLine> diffusers_, lines_;
  SoundBiquad roomHf_[SoundBiquad::kShelfSections], oldRoomHf_[SoundBiquad::kShelfSections];
  uint32_t length_[kLines] = {};
  float lineState_[kLines] = {};
  // During a fade, the low passes' states in place of lineState_, scaled
  // where both ends are low passes alone (`scaled_`).
  float lineLow_[kLines] = {};
  bool scaled_[kLines] = {};
  Settings now_, was_;
  ReverbParams params_, pending_;
  bool started_ = false, hasPending_ = false;
  uint32_t fadeLeft_ = 0;
  // The last kWarmFrames frames of input, the next one going at at_.
  float history_[kWarmFrames] = {};
  uint32_t at_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
