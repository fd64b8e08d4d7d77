/*
 * Mixes sound with delayed copies of itself, one delay line per channel. Configure hands new
 * parameters to fade_, whose Process calls Run for steady stretches and Fade while two settings
 * overlap. Both work on the same lines, so the echoes already under way survive a change of
 * settings.
 */
#include "platform/SoundEcho.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace sound_detail {

namespace {
// Must not be below the upper limit Clamped sets for the echo delays; a longer delay could wrap
// round the line and read a newer sample.
constexpr float kMaxDelayMs = 2000;
}

SoundEcho::SoundEcho(unsigned channels)
    : SoundEffectProcessor(channels),
      lines_(channels, SoundDelayLine(static_cast<uint32_t>(std::ceil(SamplesOfMs(kMaxDelayMs))))) {}

SoundEcho::Settings SoundEcho::Make(const EchoParams& p) const {
  Settings s;
  s.wet = p.wetDryMix / 100;
  s.dry = 1 - s.wet;
  s.feedback = p.feedback / 100;
  // At least 1, because the lines are read before the push, when a delay of 0 would hit the slot
  // about to be overwritten.
  s.delay[0] = std::max(1u, static_cast<uint32_t>(std::lround(SamplesOfMs(p.leftDelayMs))));
  s.delay[1] = std::max(1u, static_cast<uint32_t>(std::lround(SamplesOfMs(p.rightDelayMs))));
  s.cross = p.panDelay != 0 && channels_ == 2;
  return s;
}

void SoundEcho::Configure(const SoundEffectParams& params) {
  fade_.Take(std::get<EchoParams>(params), [this](const EchoParams& p) { return Make(p); });
}

void SoundEcho::Process(float* const* ch, uint32_t frames) {
  fade_.Process(
      ch, channels_, frames, [this](float* const* part, uint32_t n) { Run(part, n); },
      [this](float* const* part, uint32_t n) { Fade(part, n); }, [this](const EchoParams& p) { return Make(p); });
}

void SoundEcho::Run(float* const* ch, uint32_t frames) {
  const Settings& s = fade_.now();
  if (s.cross) {
    SoundDelayLine &l = lines_[0], &r = lines_[1];
    for (uint32_t j = 0; j < frames; ++j) {
      const float xl = ch[0][j], xr = ch[1][j];
      // Both echoes are read before either push, as each line is fed from the other's echo and a
      // push shifts its delays by one.
      const float el = l.At(s.delay[0]), er = r.At(s.delay[1]);
      l.Push(xl + s.feedback * er);
      r.Push(xr + s.feedback * el);
      ch[0][j] = s.dry * xl + s.wet * el;
      ch[1][j] = s.dry * xr + s.wet * er;
    }
    return;
  }
  for (unsigned c = 0; c < channels_; ++c) {
    SoundDelayLine& line = lines_[c];
    const uint32_t d = s.delay[c];
    float* x = ch[c];
    for (uint32_t j = 0; j < frames; ++j) {
      const float e = line.At(d);
      line.Push(x[j] + s.feedback * e);
      x[j] = s.dry * x[j] + s.wet * e;
    }
  }
}

void SoundEcho::Fade(float* const* ch, uint32_t frames) {
  const Settings &a = fade_.was(), &b = fade_.now();
  for (uint32_t j = 0; j < frames; ++j) {
    const float w = fade_.Share(j);
    float ea[2] = {0, 0}, eb[2] = {0, 0};
    // Gathers both sides first: with crossing, side 1 needs side 0's echo from before side 0 is
    // pushed.
    for (unsigned c = 0; c < channels_; ++c) {
      ea[c] = lines_[c].At(a.delay[c]);
      eb[c] = lines_[c].At(b.delay[c]);
    }
    for (unsigned c = 0; c < channels_; ++c) {
      const float x = ch[c][j];
      const float back = a.feedback * ea[a.cross ? 1 - c : c], next = b.feedback * eb[b.cross ? 1 - c : c];
      // What is fed back is blended like the output: w = 0 stores the old settings' repeat, w = 1
      // the new one's.
      lines_[c].Push(x + back + w * (next - back));
      const float old = a.dry * x + a.wet * ea[c], now = b.dry * x + b.wet * eb[c];
      ch[c][j] = old + w * (now - old);
    }
  }
}

void SoundEcho::Reset() {
  for (auto& line : lines_) line.Clear();
  fade_.Reset([this](const EchoParams& p) { return Make(p); });
}

}  // namespace sound_detail
}  // namespace plat
