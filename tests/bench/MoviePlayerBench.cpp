// A 1024x768 MPEG-1 movie (made with ffmpeg in a temporary folder) played
// through the movie player, its presenter and the movie layer: every frame
// is decoded, converted, copied into the layer's texture and signalled. The
// benchmark moves the movie's clock on by one frame as soon as the layer's
// texture holds the previous one, so no frame waits for its time and none is
// late. Reported as frames per second, as a multiple of the movie's 25 fps,
// and as the process's CPU time per frame and the share of one core that
// playing at 25 fps takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "BenchMovies.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxPresent.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"

namespace {

using plat::MovieResult;

using benchmovies::kFrames;
using benchmovies::kSoundPerFrame;

double ProcessCpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The picture the movie layer's texture holds now (its identity changes
// with every frame copied in).
const void* Picture() {
  const MOLayer* layer = g_layerControl.GetLayer(kLayerMovie);
  plat::gfx::Texture* t = layer ? g_textureControl.GetTexture(layer->texture) : nullptr;
  return t ? t->Snapshot().get() : nullptr;
}

// Frame 0 is in the movie texture: the frame-ready flag (lowered before
// the movie opened) is up. Its picture cannot be told from the blank one by
// identity alone, since it may come before the blank one is looked at.
bool WaitFirstFrame() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!g_layerControl.IsMovieFrameReady() || !Picture()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return true;
}

bool WaitPictureChange(const void* last) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Picture() == last) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return true;
}

void PlayThroughThePlayer(benchmark::State& state, bool sound) {
  const std::string path = benchmovies::MoviePath(sound);
  plat::DriveClock(0);
  auto capture = std::make_shared<plat::SoundCapture>();
  plat::SoundDeviceOptions options;
  options.output = plat::SoundOutputKind::Capture;
  options.capture = capture;
  plat::SetDefaultSoundDeviceOptions(options);
  plat::gfx::HeadlessTarget screen;
  g_graSystem.Create(&screen, 0, 1024, 768);

  int64_t frames = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g_layerControl.ResetForTests();
    if (g_dshow.Open(&screen) != MovieResult::Ok || g_dshow.Play(path.c_str(), 0) != MovieResult::Ok) {
      state.SkipWithError("the movie does not play (is ffmpeg installed?)");
      break;
    }
    plat::MovieState s;
    g_dshow.GetGraph()->GetState(10000, &s);
    if (!WaitFirstFrame()) {
      state.SkipWithError("no first frame");
      break;
    }
    const void* last = Picture();
    state.ResumeTiming();
    const double cpuStart = ProcessCpuSeconds();
    bool stalled = false;
    for (int k = 1; k < kFrames && !stalled; ++k) {
      if (sound) {
        plat::MovieGraph* graph = g_dshow.GetGraph();
        while (graph->QueuedSoundFrames() < kSoundPerFrame) std::this_thread::sleep_for(std::chrono::microseconds(20));
        capture->Pull(kSoundPerFrame);
      } else {
        plat::AdvanceClock(40);
      }
      stalled = !WaitPictureChange(last);
      last = Picture();
    }
    cpu += ProcessCpuSeconds() - cpuStart;
    frames += kFrames - 1;
    state.PauseTiming();
    g_dshow.Close();
    state.ResumeTiming();
    if (stalled) {
      state.SkipWithError("the movie stalled");
      break;
    }
  }
  g_dshow.Close();
  g_graSystem.Release();
  plat::SetDefaultSoundDeviceOptions(plat::SoundDeviceOptions{});
  plat::ReleaseClock();
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(double(frames) / 25.0, benchmark::Counter::kIsRate);
  if (frames > 0) {
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / double(frames);
    state.counters["core_at_25fps"] = cpu * 25.0 / double(frames);
  }
}

void BM_MoviePlayer1024x768Video(benchmark::State& state) { PlayThroughThePlayer(state, false); }
void BM_MoviePlayer1024x768WithSound(benchmark::State& state) { PlayThroughThePlayer(state, true); }

BENCHMARK(BM_MoviePlayer1024x768Video)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MoviePlayer1024x768WithSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
