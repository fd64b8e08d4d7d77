// The effects a sound buffer can carry. The layer stores and returns each
// effect's parameters; it does not process the sound through them.
#pragma once

#include <cstdint>
#include <variant>

#include "platform/SoundTypes.h"

namespace plat {

enum class SoundEffectKind { Echo, Chorus, Compressor, Distortion, Flanger, Gargle, ParamEq, Reverb };

struct EchoParams {
  float wetDryMix = 0, feedback = 0, leftDelayMs = 0, rightDelayMs = 0;
  int32_t panDelay = 0;
  friend bool operator==(const EchoParams&, const EchoParams&) = default;
};

// Chorus and flanger take the same parameters; each is a type of its own.
template <SoundEffectKind>
struct ModulationParams {
  float wetDryMix = 0, depth = 0, feedback = 0, frequency = 0;
  int32_t waveform = 0;
  float delayMs = 0;
  int32_t phase = 0;
  friend bool operator==(const ModulationParams&, const ModulationParams&) = default;
};

using ChorusParams = ModulationParams<SoundEffectKind::Chorus>;

struct CompressorParams {
  float gainDb = 0, attackMs = 0, releaseMs = 0, thresholdDb = 0, ratio = 0, predelayMs = 0;
  friend bool operator==(const CompressorParams&, const CompressorParams&) = default;
};

struct DistortionParams {
  float gainDb = 0, edge = 0, postEqCenterHz = 0, postEqBandwidthHz = 0, preLowpassCutoffHz = 0;
  friend bool operator==(const DistortionParams&, const DistortionParams&) = default;
};

using FlangerParams = ModulationParams<SoundEffectKind::Flanger>;

struct GargleParams {
  uint32_t rateHz = 0, waveShape = 0;
  friend bool operator==(const GargleParams&, const GargleParams&) = default;
};

struct ParamEqParams {
  float centerHz = 0, bandwidthSemitones = 0, gainDb = 0;
  friend bool operator==(const ParamEqParams&, const ParamEqParams&) = default;
};

// Room reverb; levels in 1/100 dB, times in seconds.
struct ReverbParams {
  int32_t room = 0, roomHf = 0;
  float roomRolloffFactor = 0, decayTime = 0, decayHfRatio = 0;
  int32_t reflections = 0;
  float reflectionsDelay = 0;
  int32_t reverb = 0;
  float reverbDelay = 0, diffusion = 0, density = 0, hfReference = 0;
  friend bool operator==(const ReverbParams&, const ReverbParams&) = default;
};

// Alternatives in the order of SoundEffectKind.
using SoundEffectParams = std::variant<EchoParams, ChorusParams, CompressorParams, DistortionParams,
                                       FlangerParams, GargleParams, ParamEqParams, ReverbParams>;

// One effect on a buffer; it lives until the buffer's effects are set again or
// the buffer is destroyed. Use it from one thread.
class SoundEffect {
 public:
  explicit SoundEffect(SoundEffectKind kind);

  SoundEffectKind kind() const { return kind_; }

  // Stores all parameters; a block of another effect's kind is refused.
  SoundResult SetParams(const SoundEffectParams& params);
  // Reads all parameters into a block of this effect's kind. A new effect
  // holds zeroed parameters.
  template <class P>
  SoundResult GetParams(P* out) const {
    const P* p = std::get_if<P>(&params_);
    if (!out || !p) return SoundResult::InvalidParam;
    *out = *p;
    return SoundResult::Ok;
  }

  // Reverb only (InvalidCall on other kinds): a numbered room preset and a
  // quality from 0 to 3. Both are stored as given.
  SoundResult SetReverbPreset(uint32_t preset);
  SoundResult GetReverbPreset(uint32_t* preset) const;
  SoundResult SetReverbQuality(int32_t quality);
  SoundResult GetReverbQuality(int32_t* quality) const;

 private:
  SoundEffectKind kind_;
  SoundEffectParams params_;
  uint32_t preset_ = 0;
  int32_t quality_ = 0;
};

}  // namespace plat
