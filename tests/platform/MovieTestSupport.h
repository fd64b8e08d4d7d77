// A recording presenter, a graph built in the renderer's order, and a driven
// clock with a capture sound output for stepping through the movie fixtures.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"
#include "support/TempDir.h"

namespace movie_test {

using plat::MovieResult;
using plat::MovieState;

constexpr uintptr_t kUserId = 0xACDCACDC;
constexpr int64_t kFrame = 400000;        // 40 ms: the fixtures run at 25 fps
constexpr size_t kSoundPerFrame = 1764;   // 40 ms of sound at 44100 Hz
constexpr int kFixtureFrames = 50;
constexpr std::chrono::milliseconds kPatience{10000};  // for the decoding thread to catch up

inline std::string Fixture(const char* name) { return testing_support::FixturePath(std::string("movies/") + name); }

// The number a fixture frame shows: bit b is column b (16 pixels wide), white
// in the top half; the bottom half holds the inverse. -1 when the halves
// disagree.
inline int FrameNumberOf(const plat::MovieSurface& s, uint32_t height) {
  int top = 0, bottom = 0;
  for (int b = 0; b < 8; ++b) {
    uint32_t x = uint32_t(b) * 16 + 8;
    uint32_t t = s.PixelAt(x, height / 4);
    uint32_t u = s.PixelAt(x, height * 3 / 4);
    if (((t >> 8) & 0xFF) > 128) top |= 1 << b;
    if (((u >> 8) & 0xFF) < 128) bottom |= 1 << b;
  }
  return top == bottom ? top : -1;
}

struct Presented {
  int shown = -1;        // number read from the pixels
  uint32_t frame = 0;    // number the renderer gave
  int64_t start = 0;
  int64_t end = 0;
  bool opaque = true;    // every sampled pixel had alpha 255
  uint32_t surfaceIndex = 0;
};

// Records what the renderer asks of it, makes surfaces through the notify
// interface, and can hold PresentFrame until released.
class TestPresenter : public plat::MoviePresenter {
 public:
  ~TestPresenter() override {
    if (destroyed) destroyed->store(true);
  }

  MovieResult InitSurfaces(uintptr_t userId, plat::MovieAllocationInfo* info, uint32_t* count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log.push_back("init");
    ids.push_back(userId);
    initInfo = *info;
    requestedCount = *count;
    if (initResult != MovieResult::Ok) return initResult;
    if (!notify) return MovieResult::Failed;
    if (powerOfTwo) {
      auto up = [](uint32_t v) {
        uint32_t p = 1;
        while (p < v) p <<= 1;
        return p;
      };
      info->width = up(info->width);
      info->height = up(info->height);
    }
    info->flags |= plat::kMovieSurfaceTexture;
    if (giveCount) *count = giveCount;
    return notify->AllocateSurfaces(info, count, &surfaces_);
  }

  MovieResult TerminateSurfaces(uintptr_t userId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log.push_back("terminate");
    surfaces_.clear();
    return MovieResult::Ok;
  }

  MovieResult GetSurface(uintptr_t userId, uint32_t index, std::shared_ptr<plat::MovieSurface>* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= surfaces_.size()) return MovieResult::Failed;
    *out = surfaces_[index];
    lastIndex_ = index;
    return MovieResult::Ok;
  }

  MovieResult SetNotify(std::shared_ptr<plat::MovieSurfaceNotify> n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notify = std::move(n);
    return MovieResult::Ok;
  }

  MovieResult BeginPresenting(uintptr_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log.push_back("begin");
    return beginResult;
  }

  MovieResult EndPresenting(uintptr_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log.push_back("end");
    return MovieResult::Ok;
  }

  MovieResult PresentFrame(uintptr_t userId, const plat::MovieFrameInfo* info) override {
    std::unique_lock<std::mutex> lock(mutex_);
    Presented p;
    p.shown = FrameNumberOf(*info->surface, info->height);
    p.frame = info->frame;
    p.start = info->start;
    p.end = info->end;
    p.surfaceIndex = lastIndex_;
    for (uint32_t y = 0; y < info->height; y += 7)
      for (uint32_t x = 0; x < info->width; x += 5)
        if ((info->surface->PixelAt(x, y) >> 24) != 0xFF) p.opaque = false;
    frames.push_back(p);
    inPresent = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold; });
    inPresent = false;
    return MovieResult::Ok;
  }

  // Waits (real time, bounded) until `n` frames have been presented.
  bool WaitFrames(size_t n, std::chrono::milliseconds patience = kPatience) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return frames.size() >= n; });
  }

  bool WaitInPresent() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return inPresent; });
  }

  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold = on;
    changed_.notify_all();
  }

  std::vector<Presented> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames;
  }

  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log;
  }

  size_t SurfaceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return surfaces_.size();
  }

  // Settings, before the graph uses the presenter.
  MovieResult initResult = MovieResult::Ok;
  MovieResult beginResult = MovieResult::Ok;
  bool powerOfTwo = false;
  uint32_t giveCount = 0;
  std::shared_ptr<std::atomic<bool>> destroyed;

  // Records, read through the accessors or after the graph is gone.
  plat::MovieAllocationInfo initInfo;
  uint32_t requestedCount = 0;
  std::vector<uintptr_t> ids;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<plat::MovieSurfaceNotify> notify;
  std::vector<std::shared_ptr<plat::MovieSurface>> surfaces_;
  uint32_t lastIndex_ = 0;
  std::vector<Presented> frames;
  std::vector<std::string> log;
  bool hold = false;
  bool inPresent = false;
};

// Builds a graph the way the game does: graph, renderer, notify interface,
// presenter advised under the user id, notify handed to the presenter,
// renderer added.
inline std::unique_ptr<plat::MovieGraph> BuildGraph(const std::shared_ptr<TestPresenter>& presenter,
                                                    plat::SoundDevice* sound) {
  plat::MovieGraphOptions options;
  options.sound = sound;
  std::unique_ptr<plat::MovieGraph> graph;
  EXPECT_EQ(plat::MovieGraph::Create(options, &graph), MovieResult::Ok);
  std::shared_ptr<plat::MovieVideoRenderer> renderer;
  EXPECT_EQ(plat::MovieVideoRenderer::Create(&renderer), MovieResult::Ok);
  std::shared_ptr<plat::MovieSurfaceNotify> notify;
  EXPECT_EQ(renderer->GetNotify(&notify), MovieResult::Ok);
  if (presenter) {
    EXPECT_EQ(renderer->SetPresenter(kUserId, presenter), MovieResult::Ok);
    EXPECT_EQ(presenter->SetNotify(notify), MovieResult::Ok);
  }
  EXPECT_EQ(graph->AddRenderer(renderer), MovieResult::Ok);
  return graph;
}

// A driven clock and a capture output that a test pulls.
class MovieTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::DriveClock(5000);
    plat::SoundDeviceOptions options;
    options.output = plat::SoundOutputKind::Capture;
    ASSERT_EQ(plat::SoundDevice::Create(options, &device), plat::SoundResult::Ok);
    capture = device->Capture();
    presenter = std::make_shared<TestPresenter>();
  }

  void TearDown() override { plat::ReleaseClock(); }

  // Renders a fixture into a new graph on the test's sound device.
  std::unique_ptr<plat::MovieGraph> Open(const char* name, MovieResult expect = MovieResult::Ok) {
    auto graph = BuildGraph(presenter, device.get());
    EXPECT_EQ(graph->Render(Fixture(name).c_str()), expect) << name;
    return graph;
  }

  // Runs and waits until the clock has started.
  static void RunAndSettle(plat::MovieGraph& graph) {
    ASSERT_EQ(graph.Run(), MovieResult::Ok);
    MovieState s;
    ASSERT_EQ(graph.GetState(10000, &s), MovieResult::Ok);
    ASSERT_EQ(s, MovieState::Running);
  }

  static void Settle(plat::MovieGraph& graph) {
    MovieState s;
    ASSERT_EQ(graph.GetState(10000, &s), MovieResult::Ok);
  }

  // Moves the sound clock by `frames` movie frames, one at a time, each
  // once the graph has that much sound in its buffer.
  void PullFrames(plat::MovieGraph& graph, int frames) {
    for (int i = 0; i < frames; ++i) PullSound(graph, kSoundPerFrame);
  }

  // Pulls `n` sound frames (at most the buffer's half second) once the graph
  // has written them.
  std::vector<int16_t> PullSound(plat::MovieGraph& graph, size_t n) {
    auto until = std::chrono::steady_clock::now() + kPatience;
    while (graph.QueuedSoundFrames() < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    return capture->Pull(n);
  }

  // Waits (real time, bounded) for the next event; NoEvent when none came.
  static MovieResult WaitEvent(plat::MovieGraph& graph, plat::MovieEvent* e,
                               std::chrono::milliseconds patience = kPatience) {
    auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
      MovieResult r = graph.GetEvent(e);
      if (r != MovieResult::NoEvent || std::chrono::steady_clock::now() > until) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::unique_ptr<plat::SoundDevice> device;
  plat::SoundCapture* capture = nullptr;
  std::shared_ptr<TestPresenter> presenter;
};

}  // namespace movie_test
