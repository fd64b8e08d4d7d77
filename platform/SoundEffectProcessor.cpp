/*
 * Builds the processor for an effect kind and holds what the effects share: the conversion from
 * milliseconds to samples and the test for output out of proportion to its input. That test
 * remembers a peak between calls, so it needs the blocks in order with their true lengths.
 */
#include "platform/SoundEffectProcessor.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/SoundCompressor.h"
#include "platform/SoundDistortion.h"
#include "platform/SoundEcho.h"
#include "platform/SoundFadedEffect.h"
#include "platform/SoundGargle.h"
#include "platform/SoundModulatedDelay.h"
#include "platform/SoundParamEq.h"
#include "platform/SoundReverb.h"

namespace plat {
namespace sound_detail {

float SamplesOfMs(float ms) { return ms * (kMixRate / 1000.f); }

bool SoundEffectProcessor::RanAway(float inPeak, float outPeak, uint32_t frames) {
  // A halving is 20·log10(2) = 6.02 dB, so one second of frames gives 2^(-1/6.02) = 0.891, which
  // is 1 dB down.
  recentPeak_ = std::max(inPeak, recentPeak_ * std::exp2(frames * (-1 / (20 * std::log10(2.f) * kMixRate))));
  // After long silence the floor still allows an output of 10000 / 32768, about 0.31.
  return outPeak > kRunaway * std::max(recentPeak_, 1.f / 32768);
}

std::unique_ptr<SoundEffectProcessor> SoundEffectProcessor::Make(SoundEffectKind kind, unsigned channels) {
  std::unique_ptr<SoundEffectProcessor> p;
  try {
    switch (kind) {
      case SoundEffectKind::Echo: p = std::make_unique<SoundEcho>(channels); break;
      // The 20 here and the 4 for the flanger equal the limits Clamped puts on delayMs; change
      // them together.
      case SoundEffectKind::Chorus: p = std::make_unique<SoundModulatedDelay>(channels, 20.f); break;
      case SoundEffectKind::Compressor: p = std::make_unique<SoundCompressor>(channels); break;
      case SoundEffectKind::Distortion: p = std::make_unique<SoundFadedEffect<SoundDistortion>>(channels); break;
      case SoundEffectKind::Flanger: p = std::make_unique<SoundModulatedDelay>(channels, 4.f); break;
      case SoundEffectKind::Gargle: p = std::make_unique<SoundGargle>(channels); break;
      case SoundEffectKind::ParamEq: p = std::make_unique<SoundFadedEffect<SoundParamEq>>(channels); break;
      case SoundEffectKind::Reverb: p = std::make_unique<SoundReverb>(channels); break;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return p;
}

}  // namespace sound_detail
}  // namespace plat
