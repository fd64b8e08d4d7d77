#include "platform/SoundEcho.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace sound_detail {

namespace {
constexpr float kMaxDelayMs = 2000;
}

SoundEcho::SoundEcho(unsigned channels)
    : SoundEffectProcessor(channels),
      lines_(channels, SoundDelayLine(static_cast<uint32_t>(std::ceil(SamplesOfMs(kMaxDelayMs))))) {}

void SoundEcho::Configure(const SoundEffectParams& params) {
  const auto& p = std::get<EchoParams>(params);
  wet_ = p.wetDryMix / 100;
  dry_ = 1 - wet_;
  feedback_ = p.feedback / 100;
  delay_[0] = std::max(1u, static_cast<uint32_t>(std::lround(SamplesOfMs(p.leftDelayMs))));
  delay_[1] = std::max(1u, static_cast<uint32_t>(std::lround(SamplesOfMs(p.rightDelayMs))));
  cross_ = p.panDelay != 0 && channels_ == 2;
}

void SoundEcho::Process(float* const* ch, uint32_t frames) {
  if (cross_) {
    SoundDelayLine &l = lines_[0], &r = lines_[1];
    for (uint32_t j = 0; j < frames; ++j) {
      const float xl = ch[0][j], xr = ch[1][j];
      const float el = l.At(delay_[0]), er = r.At(delay_[1]);
      l.Push(xl + feedback_ * er);
      r.Push(xr + feedback_ * el);
      ch[0][j] = dry_ * xl + wet_ * el;
      ch[1][j] = dry_ * xr + wet_ * er;
    }
    return;
  }
  for (unsigned c = 0; c < channels_; ++c) {
    SoundDelayLine& line = lines_[c];
    const uint32_t d = delay_[c];
    float* x = ch[c];
    for (uint32_t j = 0; j < frames; ++j) {
      const float e = line.At(d);
      line.Push(x[j] + feedback_ * e);
      x[j] = dry_ * x[j] + wet_ * e;
    }
  }
}

void SoundEcho::Reset() {
  for (auto& line : lines_) line.Clear();
}

}  // namespace sound_detail
}  // namespace plat
