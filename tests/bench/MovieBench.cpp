// Playing a 1024x768 MPEG-1 movie (made with ffmpeg in a temporary folder)
// as fast as the graph decodes, converts and presents it: the presenter moves
// the clock on by one frame at each frame, so no frame waits for its time.
// Reported as frames per second and as a multiple of the movie's 25 fps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"
#include "support/TempDir.h"

namespace {

using plat::MovieResult;

constexpr int kFrames = 100;  // 4 s at 25 fps
constexpr size_t kSoundPerFrame = 1764;

// Makes the movies once: with and without MP2 sound.
const testing_support::TempDir& Movies() {
  static testing_support::TempDir dir;
  static bool made = [] {
    std::string video = "-f lavfi -i testsrc2=size=1024x768:rate=25:duration=4";
    std::string codec = "-c:v mpeg1video -b:v 6M -maxrate 6M -bufsize 2M -g 12 -bf 2 -pix_fmt yuv420p";
    std::string quiet = "ffmpeg -hide_banner -loglevel error -y ";
    bool ok = std::system((quiet + video + " " + codec + " -an " + (dir / "video.mpg")).c_str()) == 0;
    ok = ok && std::system((quiet + video + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 " + codec +
                            " -c:a mp2 -b:a 192k " + (dir / "movie.mpg"))
                               .c_str()) == 0;
    return ok;
  }();
  (void)made;
  return dir;
}

// Counts frames and moves the clock (or pulls the sound) one frame on.
class PacingPresenter : public plat::MoviePresenter {
 public:
  explicit PacingPresenter(plat::SoundCapture* capture) : capture_(capture) {}

  MovieResult InitSurfaces(uintptr_t, plat::MovieAllocationInfo* info, uint32_t* count) override {
    return notify_->AllocateSurfaces(info, count, &surfaces_);
  }
  MovieResult TerminateSurfaces(uintptr_t) override {
    surfaces_.clear();
    return MovieResult::Ok;
  }
  MovieResult GetSurface(uintptr_t, uint32_t index, std::shared_ptr<plat::MovieSurface>* out) override {
    *out = surfaces_[index];
    return MovieResult::Ok;
  }
  MovieResult SetNotify(std::shared_ptr<plat::MovieSurfaceNotify> notify) override {
    notify_ = std::move(notify);
    return MovieResult::Ok;
  }
  MovieResult BeginPresenting(uintptr_t) override { return MovieResult::Ok; }
  MovieResult EndPresenting(uintptr_t) override { return MovieResult::Ok; }
  MovieResult PresentFrame(uintptr_t, const plat::MovieFrameInfo* info) override {
    checksum_ += info->surface->PixelAt(info->width / 2, info->height / 2);
    if (capture_)
      capture_->Pull(kSoundPerFrame);
    else
      plat::AdvanceClock(40);
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    done_.notify_all();
    return MovieResult::Ok;
  }

  bool WaitFrames(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(60), [&] { return frames_ >= n; });
  }
  int Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  plat::SoundCapture* capture_;
  std::shared_ptr<plat::MovieSurfaceNotify> notify_;
  std::vector<std::shared_ptr<plat::MovieSurface>> surfaces_;
  std::mutex mutex_;
  std::condition_variable done_;
  int frames_ = 0;
  uint32_t checksum_ = 0;
};

void PlayMovie(benchmark::State& state, bool sound) {
  const std::string path = Movies() / (sound ? "movie.mpg" : "video.mpg");
  plat::DriveClock(0);
  std::unique_ptr<plat::SoundDevice> device;
  plat::SoundDeviceOptions options;
  options.output = plat::SoundOutputKind::Capture;
  if (plat::SoundDevice::Create(options, &device) != plat::SoundResult::Ok) {
    state.SkipWithError("no sound device");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto presenter = std::make_shared<PacingPresenter>(sound ? device->Capture() : nullptr);
    plat::MovieGraphOptions graphOptions;
    graphOptions.sound = device.get();
    std::unique_ptr<plat::MovieGraph> graph;
    plat::MovieGraph::Create(graphOptions, &graph);
    std::shared_ptr<plat::MovieVideoRenderer> renderer;
    plat::MovieVideoRenderer::Create(&renderer);
    std::shared_ptr<plat::MovieSurfaceNotify> notify;
    renderer->GetNotify(&notify);
    presenter->SetNotify(notify);
    renderer->SetPresenter(1, presenter);
    graph->AddRenderer(renderer);
    if (graph->Render(path.c_str()) != MovieResult::Ok) {
      state.SkipWithError("the movie does not render (is ffmpeg installed?)");
      break;
    }
    plat::MovieState s;
    while (graph->StopWhenReady() != MovieResult::Ok) {
    }
    state.ResumeTiming();
    graph->Run();
    graph->GetState(10000, &s);
    if (!presenter->WaitFrames(kFrames)) {
      state.SkipWithError("the movie stalled");
      break;
    }
    frames += presenter->Frames();
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  plat::ReleaseClock();
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(double(frames) / 25.0, benchmark::Counter::kIsRate);
}

void BM_Movie1024x768Video(benchmark::State& state) { PlayMovie(state, false); }
void BM_Movie1024x768WithSound(benchmark::State& state) { PlayMovie(state, true); }

BENCHMARK(BM_Movie1024x768Video)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Movie1024x768WithSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
