/*
 * Holds the parameters of one effect and passes changes from the threads that set them to the one
 * that processes sound. SetParams and SetReverbPreset both end in Store, which clamps the block
 * and raises changed_; TakeChangedParams picks up the latest block and lowers the flag. The
 * block's variant alternative is settled by the kind at construction, and mutex_ guards
 * parameters, preset and quality. Values that are out of range are pulled in, while infinite or
 * NaN ones are refused.
 */
#include "platform/SoundEffects.h"

#include <array>
#include <cmath>

namespace plat {

namespace {

// Into [lo, hi].
template <class T>
T Clamp(T v, T lo, T hi) {
  // Written so that a NaN fails the first comparison and comes out as lo, never passing through.
  // Otherwise 250 in [0, 100] gives 100.
  return v >= lo ? (v <= hi ? v : hi) : lo;
}

EchoParams Clamped(EchoParams p) {
  p.wetDryMix = Clamp(p.wetDryMix, 0.f, 100.f);
  p.feedback = Clamp(p.feedback, 0.f, 100.f);
  // The echo sizes its delay lines for these 2000 ms, so the limit cannot rise here alone.
  p.leftDelayMs = Clamp(p.leftDelayMs, 1.f, 2000.f);
  p.rightDelayMs = Clamp(p.rightDelayMs, 1.f, 2000.f);
  p.panDelay = Clamp(p.panDelay, 0, 1);
  return p;
}

template <SoundEffectKind K>
ModulationParams<K> Clamped(ModulationParams<K> p) {
  p.wetDryMix = Clamp(p.wetDryMix, 0.f, 100.f);
  p.depth = Clamp(p.depth, 0.f, 100.f);
  p.feedback = Clamp(p.feedback, -99.f, 99.f);
  p.frequency = Clamp(p.frequency, 0.f, 10.f);
  // The braces turn the constants into int32_t, since Clamp deduces a single T from all three
  // arguments.
  p.waveform = Clamp(p.waveform, int32_t{kModulationTriangle}, int32_t{kModulationSine});
  // Chorus and flanger share this template and differ here in their longest delay.
  p.delayMs = Clamp(p.delayMs, 0.f, ModulationParams<K>::kChorus ? 20.f : 4.f);
  p.phase = Clamp(p.phase, int32_t{kPhaseMinus180}, int32_t{kPhasePlus180});
  return p;
}

CompressorParams Clamped(CompressorParams p) {
  p.gainDb = Clamp(p.gainDb, -60.f, 60.f);
  // Stays above zero because the compressor divides by this time in samples to find its smoothing
  // factor.
  p.attackMs = Clamp(p.attackMs, 0.01f, 500.f);
  p.releaseMs = Clamp(p.releaseMs, 50.f, 3000.f);
  p.thresholdDb = Clamp(p.thresholdDb, -60.f, 0.f);
  // A ratio of 1 gives the compressor a slope of 1 - 1/1 = 0, no compression; 100 gives 0.99.
  // Below 1 the slope would turn negative and raise loud sound.
  p.ratio = Clamp(p.ratio, 1.f, 100.f);
  // Equals the predelay the compressor's delay lines are sized for.
  p.predelayMs = Clamp(p.predelayMs, 0.f, 4.f);
  return p;
}

DistortionParams Clamped(DistortionParams p) {
  p.gainDb = Clamp(p.gainDb, -60.f, 0.f);
  // The distortion maps this range onto a drive of 0 to 10.
  p.edge = Clamp(p.edge, 0.f, 100.f);
  p.postEqCenterHz = Clamp(p.postEqCenterHz, 100.f, 8000.f);
  p.postEqBandwidthHz = Clamp(p.postEqBandwidthHz, 100.f, 8000.f);
  p.preLowpassCutoffHz = Clamp(p.preLowpassCutoffHz, 100.f, 8000.f);
  return p;
}

GargleParams Clamped(GargleParams p) {
  // Unsigned, so the lower limit matters only for 0, which becomes 1.
  p.rateHz = Clamp(p.rateHz, 1u, 1000u);
  p.waveShape = Clamp(p.waveShape, uint32_t{kGargleTriangle}, uint32_t{kGargleSquare});
  return p;
}

ParamEqParams Clamped(ParamEqParams p) {
  p.centerHz = Clamp(p.centerHz, 80.f, 16000.f);
  p.bandwidthSemitones = Clamp(p.bandwidthSemitones, 1.f, 36.f);
  p.gainDb = Clamp(p.gainDb, -15.f, 15.f);
  return p;
}

ReverbParams Clamped(ReverbParams p) {
  // Integer limits with integer fields: these need no finiteness test and are missing from the
  // reverb's IsFinite.
  p.room = Clamp(p.room, -10000, 0);
  p.roomHf = Clamp(p.roomHf, -10000, 0);
  p.roomRolloffFactor = Clamp(p.roomRolloffFactor, 0.f, 10.f);
  p.decayTime = Clamp(p.decayTime, 0.1f, 20.f);
  p.decayHfRatio = Clamp(p.decayHfRatio, 0.1f, 2.f);
  p.reflections = Clamp(p.reflections, -10000, 1000);
  p.reflectionsDelay = Clamp(p.reflectionsDelay, 0.f, 0.3f);
  p.reverb = Clamp(p.reverb, -10000, 2000);
  p.reverbDelay = Clamp(p.reverbDelay, 0.f, 0.1f);
  p.diffusion = Clamp(p.diffusion, 0.f, 100.f);
  p.density = Clamp(p.density, 0.f, 100.f);
  p.hfReference = Clamp(p.hfReference, 20.f, 20000.f);
  return p;
}

// Whether every field of a block is a number (none infinite).
template <class... T>
bool AllFinite(T... v) {
  // Folds over the arguments and stops at the first that fails. Callers pass only the
  // floating-point fields, as an integer can be neither infinite nor NaN.
  return (std::isfinite(v) && ...);
}
bool IsFinite(const EchoParams& p) { return AllFinite(p.wetDryMix, p.feedback, p.leftDelayMs, p.rightDelayMs); }
template <SoundEffectKind K>
bool IsFinite(const ModulationParams<K>& p) {
  return AllFinite(p.wetDryMix, p.depth, p.feedback, p.frequency, p.delayMs);
}
bool IsFinite(const CompressorParams& p) {
  return AllFinite(p.gainDb, p.attackMs, p.releaseMs, p.thresholdDb, p.ratio, p.predelayMs);
}
bool IsFinite(const DistortionParams& p) {
  return AllFinite(p.gainDb, p.edge, p.postEqCenterHz, p.postEqBandwidthHz, p.preLowpassCutoffHz);
}
// Both fields are integers, so nothing can fail.
bool IsFinite(const GargleParams&) { return true; }
bool IsFinite(const ParamEqParams& p) { return AllFinite(p.centerHz, p.bandwidthSemitones, p.gainDb); }
bool IsFinite(const ReverbParams& p) {
  return AllFinite(p.roomRolloffFactor, p.decayTime, p.decayHfRatio, p.reflectionsDelay, p.reverbDelay, p.diffusion,
                   p.density, p.hfReference);
}

// The rooms of the I3DL2 guideline, in the order of the preset numbers.
constexpr std::array<ReverbParams, kReverbPresetCount> kRooms = {{
    {-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},     // default
    {-1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},     // generic
    {-1000, -6000, 0, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100, 100, 5000},    // padded cell
    {-1000, -454, 0, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100, 100, 5000},      // room
    {-1000, -1200, 0, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100, 60, 5000},     // bathroom
    {-1000, -6000, 0, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100, 100, 5000},  // living room
    {-1000, -300, 0, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100, 100, 5000},       // stone room
    {-1000, -476, 0, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100, 100, 5000},     // auditorium
    {-1000, -500, 0, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100, 100, 5000},      // concert hall
    {-1000, 0, 0, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100, 100, 5000},        // cave
    {-1000, -698, 0, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100, 100, 5000},      // arena
    {-1000, -1000, 0, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100, 100, 5000},    // hangar
    {-1000, -4000, 0, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100, 100, 5000},  // carpeted hallway
    {-1000, -300, 0, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100, 100, 5000},     // hallway
    {-1000, -237, 0, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100, 100, 5000},     // stone corridor
    {-1000, -270, 0, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100, 100, 5000},      // alley
    {-1000, -3300, 0, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79, 100, 5000},    // forest
    {-1000, -800, 0, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50, 100, 5000},    // city
    {-1000, -2500, 0, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27, 100, 5000},   // mountains
    {-1000, -1000, 0, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100, 100, 5000},   // quarry
    {-1000, -2000, 0, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21, 100, 5000},   // plain
    {-1000, 0, 0, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100, 100, 5000},      // parking lot
    {-1000, -1000, 0, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80, 60, 5000},        // sewer pipe
    {-1000, -4000, 0, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100, 100, 5000},    // underwater
    {-1000, -600, 0, 1.10f, 0.83f, -400, 0.005f, 500, 0.010f, 100, 100, 5000},      // small room
    {-1000, -600, 0, 1.30f, 0.83f, -1000, 0.010f, -200, 0.020f, 100, 100, 5000},    // medium room
    {-1000, -600, 0, 1.50f, 0.83f, -1600, 0.020f, -1000, 0.040f, 100, 100, 5000},   // large room
    {-1000, -600, 0, 1.80f, 0.70f, -1300, 0.015f, -800, 0.030f, 100, 100, 5000},    // medium hall
    {-1000, -600, 0, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100, 100, 5000},   // large hall
    {-1000, -200, 0, 1.30f, 0.90f, 0, 0.002f, 0, 0.010f, 100, 75, 5000},            // plate
}};

}  // namespace

// Picks the variant alternative that this effect keeps for life: SetParams refuses any other
// index, and presets are accepted for the Reverb kind alone.
SoundEffect::SoundEffect(SoundEffectKind kind) : kind_(kind) {
  switch (kind) {
    case SoundEffectKind::Echo: params_ = EchoParams{}; break;
    case SoundEffectKind::Chorus: params_ = ChorusParams{}; break;
    case SoundEffectKind::Compressor: params_ = CompressorParams{}; break;
    case SoundEffectKind::Distortion: params_ = DistortionParams{}; break;
    case SoundEffectKind::Flanger: params_ = FlangerParams{}; break;
    case SoundEffectKind::Gargle: params_ = GargleParams{}; break;
    case SoundEffectKind::ParamEq: params_ = ParamEqParams{}; break;
    case SoundEffectKind::Reverb: params_ = ReverbParams{}; break;
  }
}

// Call with mutex_ held, as both callers do; it does not lock by itself.
void SoundEffect::Store(const SoundEffectParams& params) {
  // The visit picks the Clamped overload for the block's type. The lambda names its return type
  // because the overloads return different ones, and visit needs a single type.
  params_ = std::visit([](const auto& p) -> SoundEffectParams { return Clamped(p); }, params);
  // Raised after the block is written, to pair with the acquire load in TakeChangedParams.
  changed_.store(true, std::memory_order_release);
}

SoundResult SoundEffect::SetParams(const SoundEffectParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A block for another kind of effect is refused before anything is stored, so a failed call
  // leaves the old parameters and the flag alone. preset_ is not touched even on success:
  // GetReverbPreset keeps naming the last preset chosen after single values were set.
  if (params.index() != params_.index()) return SoundResult::InvalidParam;
  if (!std::visit([](const auto& p) { return IsFinite(p); }, params)) return SoundResult::InvalidParam;
  Store(params);
  return SoundResult::Ok;
}

bool SoundEffect::TakeChangedParams(SoundEffectParams* out) {
  // The usual case, nothing new, costs one atomic load and no lock, so it is cheap to ask often.
  if (!changed_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Lowered under the mutex together with the copy: a Store either comes before and is copied, or
  // comes after and raises the flag again. Several changes between two calls yield just the latest
  // block, and a second taker gets false.
  changed_.store(false, std::memory_order_relaxed);
  *out = params_;
  return true;
}

SoundResult SoundEffect::SetReverbPreset(uint32_t preset) {
  if (kind_ != SoundEffectKind::Reverb) return SoundResult::InvalidCall;
  // Checked before the table is indexed; the presets run from 0 to kReverbPresetCount - 1.
  if (preset >= kReverbPresetCount) return SoundResult::InvalidParam;
  // The number and its block change under one lock, so no reader sees a new preset number with the
  // old parameters.
  std::lock_guard<std::mutex> lock(mutex_);
  preset_ = preset;
  Store(kRooms[preset]);
  return SoundResult::Ok;
}

SoundResult SoundEffect::GetReverbPreset(uint32_t* preset) const {
  // The kind is checked before the pointer, so another effect answers InvalidCall even when preset
  // is null.
  if (kind_ != SoundEffectKind::Reverb) return SoundResult::InvalidCall;
  if (!preset) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *preset = preset_;
  return SoundResult::Ok;
}

SoundResult SoundEffect::SetReverbQuality(int32_t quality) {
  if (kind_ != SoundEffectKind::Reverb) return SoundResult::InvalidCall;
  if (quality < 0 || quality > 3) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  // Goes round Store and leaves changed_ alone, so TakeChangedParams does not report a new
  // quality.
  quality_ = quality;
  return SoundResult::Ok;
}

SoundResult SoundEffect::GetReverbQuality(int32_t* quality) const {
  if (kind_ != SoundEffectKind::Reverb) return SoundResult::InvalidCall;
  if (!quality) return SoundResult::InvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *quality = quality_;
  return SoundResult::Ok;
}

}  // namespace plat
