// The renderer's side of the presenter protocol: building, surfaces, the
// order of calls, and a presenter that is slow or does not return.
#include <gtest/gtest.h>

#include <future>

#include "tests/platform/MovieTestSupport.h"

namespace movie_test {
namespace {

using plat::MovieAllocationInfo;
using plat::MovieSurface;
using Strings = std::vector<std::string>;

// Checks what the video renderer and its presenter owe each other: how many surfaces there are and
// how they are used, the order of init, begin, end and terminate, and which failures reach the
// caller. TestPresenter keeps a log and can be told to fail, to give other surfaces or to hold a
// frame; its surface and init settings must be made before Open, which already uses them. The last
// two tests destroy a graph while the presenter is held, to show when that waits and when it gives
// up.
class MoviePresenterTest : public MovieTest {};

TEST_F(MoviePresenterTest, LargerSurfacesAndASingleOneCarryTheFrames) {
  struct Case {
    bool powerOfTwo;
    // 0 keeps the two surfaces the renderer asks for; another value replaces that number.
    uint32_t count;
  } cases[] = {{true, 0}, {false, 1}, {false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Each case needs a new presenter, or frames and surfaces of the case before would be counted
    // again.
    presenter = std::make_shared<TestPresenter>();
    presenter->powerOfTwo = c.powerOfTwo;
    presenter->giveCount = c.count;
    auto graph = Open("video_only.mpg");
    size_t surfaces = c.count ? c.count : 2;
    EXPECT_EQ(presenter->SurfaceCount(), surfaces);
    RunAndSettle(*graph);
    ASSERT_TRUE(presenter->WaitFrames(1));
    for (int k = 1; k < 4; ++k) {
      plat::AdvanceClock(40);
      ASSERT_TRUE(presenter->WaitFrames(size_t(k) + 1));
    }
    auto frames = presenter->Frames();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(frames[k].shown, k);
      EXPECT_TRUE(frames[k].opaque);
      // The surfaces are used in a circle: with three, frames 0 to 3 go to 0, 1, 2, 0; with one,
      // all go to 0.
      EXPECT_EQ(frames[k].surfaceIndex, uint32_t(k) % surfaces);
    }
  }
}

TEST_F(MoviePresenterTest, CallsArriveInTheirOrder) {
  auto graph = Open("video_only.mpg");
  RunAndSettle(*graph);
  ASSERT_EQ(graph->Stop(), MovieResult::Ok);
  ASSERT_EQ(graph->Stop(), MovieResult::Ok);
  ASSERT_EQ(graph->Pause(), MovieResult::Ok);
  RunAndSettle(*graph);
  // The second Stop adds no second end, and Run after Pause adds no second begin: begin and end
  // mark leaving the stopped state and coming back to it.
  EXPECT_EQ(presenter->Log(), (Strings{"init", "begin", "end", "begin"}));
  std::weak_ptr<TestPresenter> weak = presenter;
  graph.reset();
  // Destroying a running graph ends the presentation first and terminates after it.
  EXPECT_EQ(presenter->Log(), (Strings{"init", "begin", "end", "begin", "end", "terminate"}));
  presenter.reset();
  // The test held the last reference, so graph and renderer kept none.
  EXPECT_TRUE(weak.expired());
}

TEST_F(MoviePresenterTest, PresenterFailuresAreTheCallersResults) {
  // A failing init shows up as the result of Render, a failing begin, further down, as the result
  // of Run.
  presenter->initResult = MovieResult::OutOfMemory;
  auto graph = Open("video_only.mpg", MovieResult::OutOfMemory);
  EXPECT_FALSE(graph->HasVideo());

  presenter = std::make_shared<TestPresenter>();
  presenter->beginResult = MovieResult::Failed;
  graph = Open("video_only.mpg");
  EXPECT_EQ(graph->Run(), MovieResult::Failed);
  MovieState s;
  EXPECT_EQ(graph->GetState(0, &s), MovieResult::Ok);
  // A failed begin leaves the graph stopped but still loaded, so Run can be tried again without a
  // new Render.
  EXPECT_EQ(s, MovieState::Stopped);
  presenter->beginResult = MovieResult::Ok;
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
}

TEST_F(MoviePresenterTest, TheNotifyInterfaceRefusesBadRequests) {
  std::shared_ptr<plat::MovieVideoRenderer> renderer;
  // The renderer works alone here, with no graph and no presenter, so the results come from the
  // checks in AllocateSurfaces.
  ASSERT_EQ(plat::MovieVideoRenderer::Create(&renderer), MovieResult::Ok);
  std::shared_ptr<plat::MovieSurfaceNotify> notify;
  ASSERT_EQ(renderer->GetNotify(&notify), MovieResult::Ok);
  struct Case {
    // Counts of 1 and 16 pass while 0 and 17 are refused, as are a width of 0, a height of 8193
    // and flag bit 8.
    uint32_t width, height, flags, count;
    MovieResult expect;
  } cases[] = {
      {128, 96, plat::kMovieSurfaceOffscreen, 2, MovieResult::Ok},
      {1024, 1024, plat::kMovieSurfaceTexture | plat::kMovieSurface3DTarget, 2, MovieResult::Ok},
      {64, 32, plat::kMovieSurfaceOffscreen, 16, MovieResult::Ok},
      {128, 96, 0, 0, MovieResult::InvalidParam},
      {128, 96, 0, 17, MovieResult::InvalidParam},
      {0, 96, 0, 1, MovieResult::InvalidParam},
      {128, 8193, 0, 1, MovieResult::InvalidParam},
      {128, 96, 1u << 8, 1, MovieResult::InvalidParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags << " count " << c.count);
    MovieAllocationInfo info;
    info.width = c.width;
    info.height = c.height;
    info.flags = c.flags;
    uint32_t count = c.count;
    std::vector<std::shared_ptr<MovieSurface>> out;
    ASSERT_EQ(notify->AllocateSurfaces(&info, &count, &out), c.expect);
    if (c.expect != MovieResult::Ok) continue;
    ASSERT_EQ(out.size(), c.count);
    for (auto& s : out) {
      EXPECT_EQ(s->Width(), c.width);
      EXPECT_EQ(s->Height(), c.height);
      // Four bytes for each pixel and no padding between rows: a width of 128 gives 512.
      EXPECT_EQ(s->Pitch(), c.width * 4);
      EXPECT_EQ(s->Flags(), c.flags);
      // A new surface is opaque black. Reading the last pixel also shows that the memory reaches
      // the far corner.
      EXPECT_EQ(s->PixelAt(c.width - 1, c.height - 1), 0xFF000000u);
    }
  }
  uint32_t count = 1;
  std::vector<std::shared_ptr<MovieSurface>> out;
  EXPECT_EQ(notify->AllocateSurfaces(nullptr, &count, &out), MovieResult::InvalidParam);
}

TEST_F(MoviePresenterTest, BuildingRefusesSecondRenderersAndLateChanges) {
  std::unique_ptr<plat::MovieGraph> a, b;
  ASSERT_EQ(plat::MovieGraph::Create(&a), MovieResult::Ok);
  ASSERT_EQ(plat::MovieGraph::Create(&b), MovieResult::Ok);
  std::shared_ptr<plat::MovieVideoRenderer> renderer, another;
  ASSERT_EQ(plat::MovieVideoRenderer::Create(&renderer), MovieResult::Ok);
  ASSERT_EQ(plat::MovieVideoRenderer::Create(&another), MovieResult::Ok);
  EXPECT_EQ(renderer->SetPresenter(kUserId, nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(a->AddRenderer(nullptr), MovieResult::InvalidParam);
  ASSERT_EQ(a->AddRenderer(renderer), MovieResult::Ok);
  EXPECT_EQ(a->AddRenderer(another), MovieResult::InvalidCall);
  // The renderer already belongs to a, so b refuses it even though b has none.
  EXPECT_EQ(b->AddRenderer(renderer), MovieResult::InvalidCall);

  auto graph = Open("video_only.mpg");
  std::shared_ptr<plat::MovieVideoRenderer> unused;
  ASSERT_EQ(plat::MovieVideoRenderer::Create(&unused), MovieResult::Ok);
  // A graph that has rendered its file takes no further renderer.
  EXPECT_EQ(graph->AddRenderer(unused), MovieResult::InvalidCall);
  EXPECT_EQ(plat::MovieGraph::Create(nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(plat::MovieVideoRenderer::Create(nullptr), MovieResult::InvalidParam);
}

TEST_F(MoviePresenterTest, AVideoOnlyMovieWithoutAPresenterHasNothingToPlay) {
  auto graph = BuildGraph(nullptr, device.get());
  // The file is a good movie, so the result is Failed and not BadFormat: there is just nothing
  // left to play.
  EXPECT_EQ(graph->Render(Fixture("video_only.mpg").c_str()), MovieResult::Failed);
  // With sound, the sound alone plays.
  auto withSound = BuildGraph(nullptr, device.get());
  ASSERT_EQ(withSound->Render(Fixture("movie.mpg").c_str()), MovieResult::Ok);
  EXPECT_FALSE(withSound->HasVideo());
  EXPECT_TRUE(withSound->HasSound());
}

TEST_F(MoviePresenterTest, StopAndDestructionDoNotWaitForAPresenterThatDoesNotReturn) {
  // Shared, since the flag has to outlive the presenter, whose last reference may be dropped on
  // the decoding thread.
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  presenter->destroyed = destroyed;
  auto graph = Open("movie.mpg");
  presenter->Hold(true);
  RunAndSettle(*graph);
  // Makes sure that the decoding thread is inside the held call; otherwise the stop could come
  // first and test nothing.
  ASSERT_TRUE(presenter->WaitInPresent());

  // Runs on another thread so that the test can time it: all four calls have to return within 5
  // seconds while the presenter is still held.
  auto stop = std::async(std::launch::async, [&] {
    graph->Stop();
    graph->SetPosition(20 * kFrame);
    graph->Run();
    graph->Stop();
  });
  ASSERT_EQ(stop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto destroy = std::async(std::launch::async, [&] { graph.reset(); });
  ASSERT_EQ(destroy.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Run and the second Stop add their begin and end even now. There is no terminate, because the
  // presenter is still inside its call when the graph goes.
  EXPECT_EQ(presenter->Log(), (Strings{"init", "begin", "end", "begin", "end"}));

  // When the call returns, the decoding thread lets go of the presenter.
  presenter->Hold(false);
  std::weak_ptr<TestPresenter> weak = presenter;
  // The test has to give up its own reference too, or the presenter could not be destroyed below.
  presenter.reset();
  auto until = std::chrono::steady_clock::now() + kPatience;
  while (!destroyed->load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(destroyed->load());
}

TEST_F(MoviePresenterTest, DestroyingARunningGraphWaitsForAPresenterThatReturns) {
  auto graph = Open("video_only.mpg");
  presenter->Hold(true);
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitInPresent());
  // Released soon after the destruction begins.
  std::thread release([p = presenter] {
    // The short delay lets the destruction below begin while the presenter is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p->Hold(false);
  });
  graph.reset();
  // The thread's lambda holds a reference to the presenter as well, so it must be finished before
  // use_count is read.
  release.join();
  auto log = presenter->Log();
  ASSERT_FALSE(log.empty());
  // Unlike with a presenter that stays blocked, the destruction waited for the call to return and
  // could then terminate in order.
  EXPECT_EQ(log.back(), "terminate");
  EXPECT_EQ(presenter.use_count(), 1);
}

}  // namespace
}  // namespace movie_test
