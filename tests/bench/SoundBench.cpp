// The sound classes' costs: a busy scene of 24 playing copies and one
// streamed Ogg track mixed through the device, as a share of one core at the
// output rate; and Ogg Vorbis decoding in times real time, whole and streamed,
// beside libvorbisfile's own decode of the same file. The file is also written
// to $TMPDIR/morvelin_bench_music.ogg for timing other decoders by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/GDSound.h"
#include "framework/GMediaObject.h"
#include "framework/GMediaObjectStream.h"
#include "platform/SoundDevice.h"
#include "support/VorbisCodec.h"

namespace {

constexpr unsigned kRate = 44100;
constexpr double kMusicSeconds = 20;

std::string TempPath(const char* name) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/" + name;
}

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// Stereo music-like content (chords with a little noise), encoded at a
// typical game quality.
std::string EncodeMusic() {
  uint32_t seed = 1;
  auto fill = [&](float** buf, size_t first, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(first + i) / kRate;
      const double chord = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                           0.1 * std::sin(2 * M_PI * 329.6 * t) * std::sin(2 * M_PI * 0.5 * t);
      for (int c = 0; c < 2; ++c) {
        seed = seed * 1664525u + 1013904223u;
        buf[c][i] = static_cast<float>(chord + (static_cast<int32_t>(seed >> 16) - 32768) / 32768.0 * 0.03);
      }
    }
  };
  return testing_support::EncodeVorbis(2, kRate, static_cast<size_t>(kMusicSeconds * kRate), 0.4f, 99, fill);
}

// The music as a plain Ogg file and with the compressed-audio header.
struct MusicFiles {
  std::string ogg, eog;
  MusicFiles() {
    const std::string bytes = EncodeMusic();
    ogg = TempPath("morvelin_bench_music.ogg");
    eog = TempPath("morvelin_bench_music.eog");
    std::ofstream(ogg, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string header = std::string("KVB\0", 4) + U32(static_cast<uint32_t>(kMusicSeconds * kRate * 4));
    std::ofstream out(eog, std::ios::binary);
    out.write(header.data(), 8);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

const MusicFiles& Music() {
  static const MusicFiles files;
  return files;
}

std::string Wav(unsigned channels, unsigned rate, unsigned bits, double seconds, uint32_t seed) {
  const uint32_t align = channels * bits / 8;
  const uint32_t bytes = static_cast<uint32_t>(seconds * rate) * align;
  std::string pcm(bytes, '\0');
  for (auto& b : pcm) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  auto u16 = [](uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  std::string fmt = u16(1) + u16(channels) + U32(rate) + U32(align * rate) + u16(align) + u16(bits);
  return "RIFF" + U32(36 + bytes) + "WAVE" + "fmt " + U32(16) + fmt + "data" + U32(bytes) + pcm;
}

// 24 copies of effects, ambient loops and voices, and the music, as the
// game plays them: the stream ticked every 60 ms of output.
void BM_SceneThroughTheDevice(benchmark::State& state) {
  auto capture = std::make_shared<plat::SoundCapture>();
  plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
  GDSound sound;
  if (sound.Init(nullptr, nullptr, 0, 100, 2, 2, 44100, 16) != plat::SoundResult::Ok) {
    state.SkipWithError("no device");
    return;
  }
  struct Kind {
    unsigned channels, rate, bits;
  } kinds[] = {{2, 44100, 16}, {1, 22050, 16}, {1, 22050, 8}, {2, 11025, 8}};
  for (int k = 0; k < 4; ++k) {
    const std::string path = TempPath(("morvelin_bench_" + std::to_string(k) + ".wav").c_str());
    const std::string bytes = Wav(kinds[k].channels, kinds[k].rate, kinds[k].bits, 2.0, 100 + k);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const int32_t slot = sound.LoadSound(path.c_str(), 6);
    for (int c = 0; c < 6; ++c) {
      const GSoundHandle h = sound.CreateBuffer(slot);
      sound.SetVolume(h, -(k * 6 + c) * 150);
      sound.SetPan(h, (c % 5 - 2) * 1500);
      sound.PlayLoop(h, 0);
    }
  }
  const GSoundHandle music = sound.CreateBuffer(sound.LoadStream(Music().eog.c_str()));
  sound.SetVolume(music, -1000);
  sound.PlayLoop(music, 0);

  constexpr size_t kTickFrames = 44100 * 60 / 1000;
  std::vector<int16_t> out(kTickFrames * 2);
  size_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    capture->Pull(out.data(), kTickFrames);
    sound.Tick(music);
    benchmark::DoNotOptimize(out.data());
    frames += kTickFrames;
  }
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["core_percent"] = 100.0 * spent / (static_cast<double>(frames) / kRate);
  if (sound.IsPlaying(music) != 1) state.SkipWithError("the music stopped");
  sound.Shutdown();
  plat::SetDefaultSoundDeviceOptions({});
}
BENCHMARK(BM_SceneThroughTheDevice)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void ReportRealTime(benchmark::State& state, double audioSeconds) {
  state.counters["x_realtime"] =
      benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A sound loaded whole: the compressed-audio file decoded into memory.
void BM_OggDecodeWhole(benchmark::State& state) {
  const std::string& path = Music().eog;
  for (auto _ : state) {
    GMediaObject o;
    if (!o.LoadOgg(path.c_str())) state.SkipWithError("no decode");
    benchmark::DoNotOptimize(o.GetPcm().data());
  }
  ReportRealTime(state, kMusicSeconds);
}
BENCHMARK(BM_OggDecodeWhole)->Unit(benchmark::kMillisecond);

// The stream's decoder: whole rings of 4 s decoded from the file, looping.
void BM_OggDecodeStreamed(benchmark::State& state) {
  auto capture = std::make_shared<plat::SoundCapture>();
  plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, capture});
  std::unique_ptr<plat::SoundDevice> device;
  plat::SoundDevice::Create(&device);
  GMediaObjectStream stream;
  stream.SetContext(nullptr, nullptr, 0, nullptr);
  stream.OpenStream(Music().eog.c_str());
  stream.CreateBuffer(device.get());
  stream.PlayLoop(0, 0);
  stream.Pause();
  stream.GMMTimer::Stop();
  for (auto _ : state) {
    if (!stream.FillAll()) state.SkipWithError("no fill");
  }
  ReportRealTime(state, 4.0);
  stream.Release();
  plat::SetDefaultSoundDeviceOptions({});
}
BENCHMARK(BM_OggDecodeStreamed)->Unit(benchmark::kMillisecond);

// libvorbisfile's decode of the same file: floats converted as the game
// converts them, and its own 16-bit output.
void BM_VorbisfileDecode(benchmark::State& state) {
  const bool own16 = state.range(0) != 0;
  std::ifstream in(Music().ogg, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> pcm(static_cast<size_t>(kMusicSeconds * kRate * 2) + 8192);
  for (auto _ : state) {
    testing_support::MemoryVorbisFile file(bytes);
    if (!file.IsOpen()) {
      state.SkipWithError("no open");
      break;
    }
    OggVorbis_File& vf = *file.get();
    size_t at = 0;
    if (own16) {
      int section;
      long n;
      while ((n = ov_read(&vf, reinterpret_cast<char*>(pcm.data() + at), 8192, 0, 2, 1, &section)) > 0)
        at += static_cast<size_t>(n) / 2;
    } else {
      float** f;
      int section;
      long n;
      while ((n = ov_read_float(&vf, &f, 1024, &section)) > 0) {
        for (long i = 0; i < n; ++i)
          for (int c = 0; c < 2; ++c) pcm[at++] = GMediaObjectBase::ConvertSample(f[c][i]);
      }
    }
    benchmark::DoNotOptimize(pcm.data());
  }
  ReportRealTime(state, kMusicSeconds);
}
BENCHMARK(BM_VorbisfileDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
