// The mixer's cost for a busy scene: 24 playing sounds of mixed formats and
// one looping music ring refilled chunk by chunk, as a share of one core at
// the output rate; and the same scene with effects on ten of the sounds and
// six others placed in space; and one sound through the reverb, its density
// still or changed every 20 ms, or through the equaliser, its centre still or
// changed every block; and one sound through each effect, its settings held
// or going between two ends at every block (the cost of a change is the
// difference over 172 changes a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/SoundDevice.h"

namespace {

using plat::PcmFormat;
using plat::SoundResult;

std::unique_ptr<plat::SoundBuffer> Filled(plat::SoundDevice& device, const PcmFormat& format, uint32_t bytes,
                                          uint32_t flags, uint32_t seed) {
  std::unique_ptr<plat::SoundBuffer> b;
  if (device.CreateBuffer({flags, bytes, format}, &b) != SoundResult::Ok) return nullptr;
  void* p;
  uint32_t n;
  b->Lock(0, 0, &p, &n, nullptr, nullptr, plat::kSoundLockEntireBuffer);
  auto* bytesOut = static_cast<uint8_t*>(p);
  for (uint32_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytesOut[i] = static_cast<uint8_t>(seed >> 24);
  }
  b->Unlock(p, n, nullptr, 0);
  return b;
}

// The capture device, or none with the benchmark skipped.
std::unique_ptr<plat::SoundDevice> CaptureDevice(benchmark::State& state) {
  std::unique_ptr<plat::SoundDevice> device;
  plat::SoundDeviceOptions options;
  options.output = plat::SoundOutputKind::Capture;
  if (plat::SoundDevice::Create(options, &device) != SoundResult::Ok) state.SkipWithError("no device");
  return device;
}

// Pulls `pullFrames` in each iteration, calling `after` after each pull, and
// counts the seconds of processing per second of sound in percent of one core.
template <class After>
void PullEach(benchmark::State& state, plat::SoundDevice& device, size_t pullFrames, After after) {
  std::vector<int16_t> out(pullFrames * 2);
  plat::SoundCapture* capture = device.Capture();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    capture->Pull(out.data(), pullFrames);
    benchmark::DoNotOptimize(out.data());
    after();
  }
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  double audioSeconds = double(state.iterations()) * pullFrames / plat::kMixRate;
  state.counters["core_pct"] = 100.0 * spent.count() / audioSeconds;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pullFrames));
}

// Sounds 0 to 9 take these effects (with their defaults), 10 to 15 a place.
constexpr plat::SoundEffectKind kEffects[] = {
    plat::SoundEffectKind::Echo,       plat::SoundEffectKind::Chorus,  plat::SoundEffectKind::Compressor,
    plat::SoundEffectKind::Distortion, plat::SoundEffectKind::Flanger, plat::SoundEffectKind::Gargle,
    plat::SoundEffectKind::ParamEq,    plat::SoundEffectKind::Reverb,  plat::SoundEffectKind::Reverb,
    plat::SoundEffectKind::Echo,
};
constexpr int kPlacedFirst = 10, kPlacedCount = 6;

void MixScene(benchmark::State& state, bool effectsAnd3D) {
  const size_t pullFrames = static_cast<size_t>(state.range(0));
  std::unique_ptr<plat::SoundDevice> device = CaptureDevice(state);
  if (!device) return;
  std::unique_ptr<plat::SoundPrimaryBuffer> primary;
  plat::SoundListener* listener = nullptr;
  if (effectsAnd3D) {
    device->CreatePrimaryBuffer(plat::kSoundCtrl3D, &primary);
    primary->GetListener(&listener);
    listener->SetPosition(1, 0, 2, plat::Sound3DApply::Deferred);
  }
  const uint32_t ctrl = plat::kSoundCtrlVolume | plat::kSoundCtrlPan | plat::kSoundGlobalFocus;
  const PcmFormat formats[] = {
      PcmFormat::Make(2, 44100, 16),  // effects and ambient loops
      PcmFormat::Make(1, 22050, 16),  // voices
      PcmFormat::Make(1, 22050, 8),
      PcmFormat::Make(2, 11025, 8),
  };
  std::vector<std::unique_ptr<plat::SoundBuffer>> sounds;
  for (int i = 0; i < 24; ++i) {
    const PcmFormat& f = i < 8 ? formats[0] : i < 16 ? formats[1] : formats[2 + i % 2];
    const bool effects = effectsAnd3D && i < kPlacedFirst;
    const bool placed = effectsAnd3D && i >= kPlacedFirst && i < kPlacedFirst + kPlacedCount;
    const uint32_t flags =
        placed ? (ctrl & ~plat::kSoundCtrlPan) | plat::kSoundCtrl3D : ctrl | (effects ? plat::kSoundCtrlEffects : 0u);
    auto b = Filled(*device, f, f.bytesPerSecond * 2, flags, 100 + i);
    b->SetVolume(-(i * 150));
    if (!placed) b->SetPan((i % 5 - 2) * 1500);
    if (effects) b->SetEffects(&kEffects[i], 1);
    if (placed) {
      // Around the listener, moving.
      const int k = i - kPlacedFirst;
      plat::Sound3DParams p;
      p.position = {float(k % 3) - 1, 0.5f, float(k) - 2};
      p.velocity = {0, 0, float(k) * 3 - 6};
      plat::Sound3DBuffer* b3 = nullptr;
      b->Get3D(&b3);
      b3->SetParams(p, plat::Sound3DApply::Deferred);
    }
    b->SetCurrentPosition((i * 997) % b->Size());
    b->Play(plat::kSoundPlayLooping);
    sounds.push_back(std::move(b));
  }
  if (listener) listener->CommitDeferred();
  // The music ring: 4 s of 16-bit stereo in 16 chunks.
  const PcmFormat music = PcmFormat::Make(2, 44100, 16);
  const uint32_t ringBytes = music.bytesPerSecond * 4, chunkBytes = ringBytes / 16;
  auto ring = Filled(*device, music, ringBytes, ctrl, 7);
  ring->SetVolume(-300);
  ring->Play(plat::kSoundPlayLooping);
  std::vector<uint8_t> chunk(chunkBytes, 0x11);
  uint32_t writeAt = 0, sinceRefill = 0;

  PullEach(state, *device, pullFrames, [&] {
    // Refill one chunk for every chunk's worth of frames played.
    sinceRefill += static_cast<uint32_t>(pullFrames) * 4;
    while (sinceRefill >= chunkBytes) {
      sinceRefill -= chunkBytes;
      void *p1, *p2;
      uint32_t n1, n2;
      ring->Lock(writeAt, chunkBytes, &p1, &n1, &p2, &n2, 0);
      std::memcpy(p1, chunk.data(), n1);
      if (n2) std::memcpy(p2, chunk.data() + n1, n2);
      ring->Unlock(p1, n1, p2, n2);
      writeAt = (writeAt + chunkBytes) % ringBytes;
    }
  });
}
void BM_MixScene(benchmark::State& state) { MixScene(state, false); }
void BM_MixSceneWithEffectsAnd3D(benchmark::State& state) { MixScene(state, true); }
// 1024 frames is the SDL output's pull; 256 the mixer's block.
BENCHMARK(BM_MixScene)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_MixSceneWithEffectsAnd3D)->Arg(256)->Arg(1024)->Arg(4096);

// A looping stereo second through one effect with its defaults, `pullFrames`
// pulled at a time; with the argument 1 `retune` changes its settings after
// every pull.
template <class Params, class Retune>
void ThroughEffect(benchmark::State& state, plat::SoundEffectKind kind, size_t pullFrames, Retune retune) {
  std::unique_ptr<plat::SoundDevice> device = CaptureDevice(state);
  if (!device) return;
  auto b = Filled(*device, PcmFormat::Make(2, 44100, 16), 44100 * 4, plat::kSoundCtrlEffects, 3);
  plat::SoundEffect* effect = nullptr;
  if (!b || b->SetEffects(&kind, 1) != SoundResult::Ok || b->GetEffect(kind, 0, &effect) != SoundResult::Ok) {
    state.SkipWithError("no effect");
    return;
  }
  b->Play(plat::kSoundPlayLooping);
  Params params;
  const bool changing = state.range(0) != 0;
  PullEach(state, *device, pullFrames, [&] {
    if (!changing) return;
    retune(params);
    effect->SetParams(params);
  });
}

// The reverb, 20 ms at a time, its density going between 0 and 100.
void BM_ReverbDensity(benchmark::State& state) {
  ThroughEffect<plat::ReverbParams>(state, plat::SoundEffectKind::Reverb, 882,
                                    [](plat::ReverbParams& p) { p.density = 100 - p.density; });
}
BENCHMARK(BM_ReverbDensity)->Arg(0)->Arg(1);

// The equaliser, one mixer block at a time, its centre going between 80 and
// 16000 Hz.
void BM_EqCentre(benchmark::State& state) {
  ThroughEffect<plat::ParamEqParams>(state, plat::SoundEffectKind::ParamEq, 256, [](plat::ParamEqParams& p) {
    p.centerHz = p.centerHz == 80 ? 16000 : 80;
  });
}
BENCHMARK(BM_EqCentre)->Arg(0)->Arg(1);

// A looping stereo second through one effect, one mixer block at a time, at
// `a` (argument 0) or going between `a` and `b` at every block (argument 1).
void BM_EffectChange(benchmark::State& state, plat::SoundEffectParams a, plat::SoundEffectParams b) {
  const auto kind = static_cast<plat::SoundEffectKind>(a.index());
  std::unique_ptr<plat::SoundDevice> device = CaptureDevice(state);
  if (!device) return;
  auto buffer = Filled(*device, PcmFormat::Make(2, 44100, 16), 44100 * 4, plat::kSoundCtrlEffects, 3);
  plat::SoundEffect* effect = nullptr;
  if (!buffer || buffer->SetEffects(&kind, 1) != SoundResult::Ok ||
      buffer->GetEffect(kind, 0, &effect) != SoundResult::Ok) {
    state.SkipWithError("no effect");
    return;
  }
  effect->SetParams(a);
  buffer->Play(plat::kSoundPlayLooping);
  const bool changing = state.range(0) != 0;
  bool atA = true;
  PullEach(state, *device, 256, [&] {
    if (!changing) return;
    atA = !atA;
    effect->SetParams(atA ? a : b);
  });
}
BENCHMARK_CAPTURE(BM_EffectChange, Echo, plat::EchoParams{50, 50, 1, 1, 0},
                  plat::EchoParams{50, 50, 2000, 2000, 1})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, Chorus, plat::ChorusParams{50, 10, 25, 1.1f, 1, 0, 3},
                  plat::ChorusParams{50, 10, 25, 1.1f, 1, 20, 3})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, Compressor, plat::CompressorParams{0, 10, 200, -60, 100, 0},
                  plat::CompressorParams{20, 10, 200, 0, 1, 4})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, Distortion, plat::DistortionParams{-18, 15, 100, 8000, 8000},
                  plat::DistortionParams{-18, 15, 8000, 8000, 8000})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, Flanger, plat::FlangerParams{50, 100, -50, 0.25f, 1, 0, 2},
                  plat::FlangerParams{50, 100, -50, 0.25f, 1, 4, 2})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, Gargle, plat::GargleParams{20, plat::kGargleTriangle},
                  plat::GargleParams{20, plat::kGargleSquare})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, ParamEq, plat::ParamEqParams{80, 1, 15},
                  plat::ParamEqParams{16000, 1, -15})
    ->Arg(0)
    ->Arg(1);
BENCHMARK_CAPTURE(BM_EffectChange, Reverb, plat::ReverbParams{},
                  plat::ReverbParams{-1000, -10000, 0, 20, 0.1f, -2602, 0.007f, 200, 0.011f, 100, 100, 20})
    ->Arg(0)
    ->Arg(1);

}  // namespace
