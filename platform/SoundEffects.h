// The effects a sound buffer can carry, with their parameters: the members'
// defaults are an effect's defaults, and a value out of its range is clamped
// to it when an effect takes the block. The mixer runs a buffer's effects in
// order on its resampled sound, before volume, pan and 3D.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <variant>

#include "platform/SoundTypes.h"

namespace plat {

enum class SoundEffectKind { Echo, Chorus, Compressor, Distortion, Flanger, Gargle, ParamEq, Reverb };

// Mixes are the wet share in percent: 0 is the input alone, 100 the effect
// alone.
struct EchoParams {
  float wetDryMix = 50;                         // 0..100
  float feedback = 50;                          // 0..100 %
  float leftDelayMs = 500, rightDelayMs = 500;  // 1..2000
  int32_t panDelay = 0;                         // 1: each repeat swaps sides
  friend bool operator==(const EchoParams&, const EchoParams&) = default;
};

// Chorus and flanger take the same parameters; each is a type of its own.
enum : int32_t { kModulationTriangle = 0, kModulationSine = 1 };
// The right side's modulation against the left: -180, -90, 0, 90, 180 degrees.
enum : int32_t { kPhaseMinus180, kPhaseMinus90, kPhaseZero, kPhasePlus90, kPhasePlus180 };

template <SoundEffectKind K>
struct ModulationParams {
  static constexpr bool kChorus = K == SoundEffectKind::Chorus;
  float wetDryMix = 50;                      // 0..100
  float depth = kChorus ? 10 : 100;          // 0..100 % of the delay, each way
  float feedback = kChorus ? 25 : -50;       // -99..99 %
  float frequency = kChorus ? 1.1f : 0.25f;  // 0..10 Hz
  int32_t waveform = kModulationSine;
  float delayMs = kChorus ? 16 : 2;  // chorus 0..20, flanger 0..4
  int32_t phase = kChorus ? kPhasePlus90 : kPhaseZero;
  friend bool operator==(const ModulationParams&, const ModulationParams&) = default;
};

using ChorusParams = ModulationParams<SoundEffectKind::Chorus>;

struct CompressorParams {
  float gainDb = 0;         // -60..60, after the compression
  float attackMs = 10;      // 0.01..500
  float releaseMs = 200;    // 50..3000
  float thresholdDb = -20;  // -60..0
  float ratio = 3;          // 1..100
  float predelayMs = 4;     // 0..4: how far the level is read ahead of the sound
  friend bool operator==(const CompressorParams&, const CompressorParams&) = default;
};

struct DistortionParams {
  float gainDb = -18;               // -60..0, after the distortion
  float edge = 15;                  // 0..100: how hard the sound is clipped
  float postEqCenterHz = 2400;      // 100..8000
  float postEqBandwidthHz = 2400;   // 100..8000
  float preLowpassCutoffHz = 8000;  // 100..8000
  friend bool operator==(const DistortionParams&, const DistortionParams&) = default;
};

using FlangerParams = ModulationParams<SoundEffectKind::Flanger>;

enum : uint32_t { kGargleTriangle = 0, kGargleSquare = 1 };

struct GargleParams {
  uint32_t rateHz = 20;  // 1..1000
  uint32_t waveShape = kGargleTriangle;
  friend bool operator==(const GargleParams&, const GargleParams&) = default;
};

struct ParamEqParams {
  float centerHz = 8000;          // 80..16000
  float bandwidthSemitones = 12;  // 1..36: where the gain is half the centre's
  float gainDb = 0;               // -15..15
  friend bool operator==(const ParamEqParams&, const ParamEqParams&) = default;
};

// Room reverb added to the sound; levels in 1/100 dB, times in seconds.
struct ReverbParams {
  int32_t room = -1000;             // -10000..0: reflections and reverb together
  int32_t roomHf = -100;            // -10000..0: their treble at hfReference
  float roomRolloffFactor = 0;      // 0..10
  float decayTime = 1.49f;          // 0.1..20: the bass falls by 60 dB
  float decayHfRatio = 0.83f;       // 0.1..2: the treble's decay time to the bass's
  int32_t reflections = -2602;      // -10000..1000
  float reflectionsDelay = 0.007f;  // 0..0.3 after the sound
  int32_t reverb = 200;             // -10000..2000
  float reverbDelay = 0.011f;       // 0..0.1 after the first reflection
  float diffusion = 100;            // 0..100 %
  float density = 100;              // 0..100 %
  float hfReference = 5000;         // 20..20000 Hz
  friend bool operator==(const ReverbParams&, const ReverbParams&) = default;
};

// The rooms a reverb can be set to, in the numbering of the I3DL2 guideline.
enum : uint32_t {
  kReverbDefault,
  kReverbGeneric,
  kReverbPaddedCell,
  kReverbRoom,
  kReverbBathroom,
  kReverbLivingRoom,
  kReverbStoneRoom,
  kReverbAuditorium,
  kReverbConcertHall,
  kReverbCave,
  kReverbArena,
  kReverbHangar,
  kReverbCarpetedHallway,
  kReverbHallway,
  kReverbStoneCorridor,
  kReverbAlley,
  kReverbForest,
  kReverbCity,
  kReverbMountains,
  kReverbQuarry,
  kReverbPlain,
  kReverbParkingLot,
  kReverbSewerPipe,
  kReverbUnderwater,
  kReverbSmallRoom,
  kReverbMediumRoom,
  kReverbLargeRoom,
  kReverbMediumHall,
  kReverbLargeHall,
  kReverbPlate,
  kReverbPresetCount
};

// Alternatives in the order of SoundEffectKind.
using SoundEffectParams = std::variant<EchoParams, ChorusParams, CompressorParams, DistortionParams, FlangerParams,
                                       GargleParams, ParamEqParams, ReverbParams>;

// One effect on a buffer; it lives until the buffer's effects are set again or
// the buffer is destroyed. Its calls are thread-safe.
class SoundEffect {
 public:
  explicit SoundEffect(SoundEffectKind kind);
  SoundEffect(const SoundEffect&) = delete;
  SoundEffect& operator=(const SoundEffect&) = delete;

  SoundEffectKind kind() const { return kind_; }

  // Stores all parameters, clamped to their ranges; a block of another
  // effect's kind, or with a field that is not a finite number, is refused
  // and the parameters stay as they were. They take effect at the mixer's
  // next block, the sound moving from the old settings to the new over 256
  // frames (about 6 ms); settings given during that move follow at its end,
  // the last of them.
  SoundResult SetParams(const SoundEffectParams& params);
  // Reads all parameters into a block of this effect's kind. A new effect
  // holds the defaults.
  template <class P>
  SoundResult GetParams(P* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const P* p = std::get_if<P>(&params_);
    if (!out || !p) return SoundResult::InvalidParam;
    *out = *p;
    return SoundResult::Ok;
  }

  // Reverb only (InvalidCall on other kinds). A preset sets all parameters to
  // that room (InvalidParam for a number beyond the list). The quality, 0 to
  // 3, is kept for the caller; every quality sounds the same here.
  SoundResult SetReverbPreset(uint32_t preset);
  SoundResult GetReverbPreset(uint32_t* preset) const;
  SoundResult SetReverbQuality(int32_t quality);
  SoundResult GetReverbQuality(int32_t* quality) const;

  // The mixer's side: the parameters, when they changed since the last call.
  bool TakeChangedParams(SoundEffectParams* out);

 private:
  void Store(const SoundEffectParams& params);

  const SoundEffectKind kind_;
  mutable std::mutex mutex_;
  SoundEffectParams params_;
  std::atomic<bool> changed_{true};
  uint32_t preset_ = 0;
  int32_t quality_ = 2;
};

}  // namespace plat
