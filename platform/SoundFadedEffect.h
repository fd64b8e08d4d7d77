// Internal to the sound layer: an effect whose settings weigh its state (its
// filters), given new settings while it plays. Its sound is that of a core
// of fixed settings. New settings make a second core whose state its own
// settings made from the last Core::kWarmFrames frames of input, and the output
// crosses from the old core to the new over kFadeFrames: no state is read
// through weights it was not made with, so a change makes no step and
// changes at any rate stay within the levels of the settings held still.
// Settings given during a fade wait for its end, the last of them taken.
//
// A Core has a `Params` type, kWarmFrames (at least a few of its longest
// time constants), Set (the settings, keeping the state), Clear (the state)
// and Run (frames of each channel in place), and copies whole.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/SoundEffectProcessor.h"

namespace plat {
namespace sound_detail {

template <class Core>
class SoundFadedEffect final : public SoundEffectProcessor {
 public:
  using Params = typename Core::Params;
  static constexpr uint32_t kFadeFrames = 256, kWarmFrames = Core::kWarmFrames;
  static_assert((kWarmFrames & (kWarmFrames - 1)) == 0, "a power of 2");

  explicit SoundFadedEffect(unsigned channels) : SoundEffectProcessor(channels) {}

  void Configure(const SoundEffectParams& params) override {
    const Params& p = std::get<Params>(params);
    if (fadeLeft_ > 0) {
      pending_ = p;
      hasPending_ = true;
      return;
    }
    Take(p);
  }

  void Process(float* const* ch, uint32_t frames) override {
    for (uint32_t done = 0; done < frames;) {
      const uint32_t n = fadeLeft_ > 0 ? std::min(frames - done, fadeLeft_) : frames - done;
      float* part[2] = {ch[0] + done, ch[channels_ - 1] + done};
      Remember(part, n);
      started_ = true;
      if (fadeLeft_ == 0) {
        current_.Run(part, channels_, n);
        return;
      }
      float before[2][kFadeFrames];
      float* old[2] = {before[0], before[1]};
      for (unsigned c = 0; c < channels_; ++c) std::copy_n(part[c], n, before[c]);
      old_.Run(old, channels_, n);
      current_.Run(part, channels_, n);
      for (unsigned c = 0; c < channels_; ++c)
        for (uint32_t j = 0; j < n; ++j) {
          const float w = static_cast<float>(kFadeFrames - fadeLeft_ + j + 1) * (1.f / (kFadeFrames + 1));
          part[c][j] = before[c][j] + w * (part[c][j] - before[c][j]);
        }
      fadeLeft_ -= n;
      done += n;
      if (fadeLeft_ == 0 && hasPending_) {
        hasPending_ = false;
        Take(pending_);
      }
    }
  }

  void Reset() override {
    current_.Clear();
    started_ = false;
    fadeLeft_ = 0;
    if (hasPending_) {
      hasPending_ = false;
      Take(pending_);
    }
    for (auto& h : history_) std::fill(std::begin(h), std::end(h), 0.f);
  }

 private:
  void Take(const Params& p) {
    if (!started_) {
      current_.Set(p);
      params_ = p;
      return;
    }
    if (p == params_) return;
    old_ = current_;
    current_.Set(p);
    current_.Clear();
    // The new state from the input remembered, oldest first.
    float* warm[2] = {scratch_[0], scratch_[1]};
    for (unsigned c = 0; c < channels_; ++c)
      for (uint32_t j = 0; j < kWarmFrames; ++j) scratch_[c][j] = history_[c][(at_ + j) & (kWarmFrames - 1)];
    current_.Run(warm, channels_, kWarmFrames);
    params_ = p;
    fadeLeft_ = kFadeFrames;
  }

  void Remember(float* const* ch, uint32_t n) {
    for (unsigned c = 0; c < channels_; ++c)
      for (uint32_t j = 0; j < n; ++j) history_[c][(at_ + j) & (kWarmFrames - 1)] = ch[c][j];
    at_ += n;
  }

  Core current_, old_;
  Params params_{}, pending_{};
  bool started_ = false, hasPending_ = false;
  uint32_t fadeLeft_ = 0;
  // The last kWarmFrames frames of input, the next one going at at_.
  float history_[2][kWarmFrames] = {};
  uint32_t at_ = 0;
  float scratch_[2][kWarmFrames];
};

}  // namespace sound_detail
}  // namespace plat
