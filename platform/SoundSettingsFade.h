// Internal to the sound layer: the settings of an effect whose state holds
// only sound (delay lines, levels) and whose settings say how it is read:
// new settings while it plays are heard mixed with the old over kFadeFrames,
// the new share rising from 0 to 1, so that no delay, gain or wave jumps;
// settings given meanwhile wait for the fade's end, the last of them taken.
// `Settings` is what the effect computes from its `Params`.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {
namespace sound_detail {

template <class Params, class Settings>
class SoundSettingsFade {
 public:
  static constexpr uint32_t kFadeFrames = 256;

  // Takes `p`, made into settings by `make`, at once before the first sound
  // or after a reset, else through a fade.
  template <class Make>
  void Take(const Params& p, Make make) {
    if (fadeLeft_ > 0) {
      pending_ = p;
      hasPending_ = true;
      return;
    }
    if (started_ && p == params_) return;
    params_ = p;
    if (started_) {
      was_ = now_;
      fadeLeft_ = kFadeFrames;
    }
    now_ = make(p);
  }

  const Settings& now() const { return now_; }
  const Settings& was() const { return was_; }
  bool fading() const { return fadeLeft_ > 0; }
  // Frames of the next span: all that are left when not fading, else up to
  // the fade's end.
  uint32_t Span(uint32_t frames) {
    started_ = true;
    return fadeLeft_ > 0 ? std::min(frames, fadeLeft_) : frames;
  }
  // The new settings' share in the j-th frame of the span.
  float Share(uint32_t j) const {
    return static_cast<float>(kFadeFrames - fadeLeft_ + j + 1) * (1.f / (kFadeFrames + 1));
  }
  // After a span of `n` fading frames; takes what waited at the fade's end.
  template <class Make>
  void Faded(uint32_t n, Make make) {
    fadeLeft_ -= n;
    if (fadeLeft_ == 0 && hasPending_) {
      hasPending_ = false;
      Take(pending_, make);
    }
  }
  // Runs `frames` of `channels` (1 or 2; the last pointer is the right one):
  // `run(part, n)` with the settings held, `fade(part, n)` over a fade, and
  // what waited taken at its end by `make`.
  template <class Run, class Fade, class Make>
  void Process(float* const* ch, unsigned channels, uint32_t frames, Run run, Fade fade, Make make) {
    for (uint32_t done = 0; done < frames;) {
      const uint32_t n = Span(frames - done);
      float* part[2] = {ch[0] + done, ch[channels - 1] + done};
      if (!fading()) {
        run(part, n);
        return;
      }
      fade(part, n);
      Faded(n, make);
      done += n;
    }
  }
  // The sound is forgotten: what waits is taken at once.
  template <class Make>
  void Reset(Make make) {
    started_ = false;
    fadeLeft_ = 0;
    if (hasPending_) {
      hasPending_ = false;
      Take(pending_, make);
    }
  }

 private:
  Settings now_{}, was_{};
  Params params_{}, pending_{};
  bool started_ = false, hasPending_ = false;
  uint32_t fadeLeft_ = 0;
};

}  // namespace sound_detail
}  // namespace plat
