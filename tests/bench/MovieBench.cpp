// Playing a 1024x768 MPEG-1 movie (made with ffmpeg in a temporary folder)
// as fast as the graph decodes, converts and presents it: the presenter moves
// the clock on by one frame at each frame, so no frame waits for its time.
// Reported as frames per second and as a multiple of the movie's 25 fps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "BenchMovies.h"
#include "platform/Clock.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"

namespace {

using plat::MovieResult;

using benchmovies::kFrames;
using benchmovies::kSoundPerFrame;

// Counts frames and moves the clock (or pulls the sound) one frame on.
class PacingPresenter : public plat::MoviePresenter {
 public:
  explicit PacingPresenter(plat::SoundCapture* capture) : capture_(capture) {}

  // The notify sizes and creates the surfaces into surfaces_, so SetNotify must have run before
  // the renderer asks for them; otherwise notify_ is null here.
  MovieResult InitSurfaces(uintptr_t, plat::MovieAllocationInfo* info, uint32_t* count) override {
    return notify_->AllocateSurfaces(info, count, &surfaces_);
  }
  MovieResult TerminateSurfaces(uintptr_t) override {
    surfaces_.clear();
    return MovieResult::Ok;
  }
  // Hands out a shared reference, so a surface the caller still holds outlives the clear in
  // TerminateSurfaces. The index is not checked against the size of surfaces_.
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
    // With a capture, taking one frame's worth of sound sets the pace; without one, the driven
    // clock is stepped by 40 ms, which is 1000 / 25.
    if (capture_)
      capture_->Pull(kSoundPerFrame);
    else
      plat::AdvanceClock(40);
    // Taken only after the pull or clock step, so mutex_ is never held across those calls; it
    // guards frames_ alone.
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    done_.notify_all();
    return MovieResult::Ok;
  }

  // True once at least n frames have been presented, false after 60 s. The predicate is tested
  // before sleeping, so frames presented before the call count too.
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
  const std::string path = benchmovies::MoviePath(sound);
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
    // A new presenter for each iteration starts its frame count at 0; the null capture selects the
    // clock step in PresentFrame.
    auto presenter = std::make_shared<PacingPresenter>(sound ? device->Capture() : nullptr);
    plat::MovieGraphOptions graphOptions;
    graphOptions.sound = device.get();
    std::unique_ptr<plat::MovieGraph> graph;
    plat::MovieGraph::Create(graphOptions, &graph);
    std::shared_ptr<plat::MovieVideoRenderer> renderer;
    plat::MovieVideoRenderer::Create(&renderer);
    std::shared_ptr<plat::MovieSurfaceNotify> notify;
    renderer->GetNotify(&notify);
    // Must come before the presenter is handed to the renderer, as InitSurfaces calls through this
    // notify.
    presenter->SetNotify(notify);
    renderer->SetPresenter(1, presenter);
    graph->AddRenderer(renderer);
    if (graph->Render(path.c_str()) != MovieResult::Ok) {
      state.SkipWithError("the movie does not render (is ffmpeg installed?)");
      break;
    }
    plat::MovieState s;
    // Repeats until the graph reports Ok, still with the timer paused, so getting ready is not
    // part of the measured time.
    while (graph->StopWhenReady() != MovieResult::Ok) {
    }
    state.ResumeTiming();
    graph->Run();
    graph->GetState(10000, &s);
    if (!presenter->WaitFrames(kFrames)) {
      state.SkipWithError("the movie stalled");
      break;
    }
    // Takes the actual count, as more than kFrames may have been presented by the time the wait
    // returns.
    frames += presenter->Frames();
    // Tearing down the graph is kept out of the time. The timer has to be running again when the
    // iteration ends, because the next one begins by pausing it.
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  plat::ReleaseClock();
  // kIsRate divides by the measured time: 250 frames in 2 s would give 125 fps and, being 10 s of
  // movie, an x_realtime of 5.
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(double(frames) / 25.0, benchmark::Counter::kIsRate);
}

void BM_Movie1024x768Video(benchmark::State& state) { PlayMovie(state, false); }
void BM_Movie1024x768WithSound(benchmark::State& state) { PlayMovie(state, true); }

// Real time is used because this thread mostly sleeps in WaitFrames, so its own CPU time would not
// show the cost of playing. Each of the five iterations is one whole playing.
BENCHMARK(BM_Movie1024x768Video)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Movie1024x768WithSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
