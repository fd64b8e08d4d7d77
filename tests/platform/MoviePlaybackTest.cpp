// Playing the fixture movies on a driven clock: frames by their times, the
// end event, looping, stopping and seeking.
#include <gtest/gtest.h>

#include "tests/platform/MovieTestSupport.h"

namespace movie_test {
namespace {

using plat::MovieEvent;
using plat::MovieEventCode;

// Steps movies through time and checks which frames the presenter gets, when the end event comes,
// and where stopping, seeking and pausing leave the position. A movie with sound is timed by the
// sound pulled from it, one without sound by plat::AdvanceClock. Frames arrive from another
// thread, so a step is followed by WaitFrames before its result is read. The presenter's frame
// list keeps growing across stops and seeks, so tests note its size first and then look at the
// entry at that index.
class MoviePlaybackTest : public MovieTest {};

TEST_F(MoviePlaybackTest, FramesFollowTheSoundClockInOrderAndTheEndComesOnce) {
  auto graph = Open("movie.mpg");
  EXPECT_TRUE(graph->HasVideo());
  EXPECT_TRUE(graph->HasSound());
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  // Frame 0 comes from starting, so step k brings frame k and a total of k + 1. Waiting inside the
  // loop keeps the clock from overtaking the decoder, which would make frames late and have them
  // dropped.
  for (int k = 1; k < kFixtureFrames; ++k) {
    PullFrames(*graph, 1);
    ASSERT_TRUE(presenter->WaitFrames(size_t(k) + 1)) << "frame " << k;
    int64_t pos = 0;
    ASSERT_EQ(graph->GetPositions(&pos, nullptr), MovieResult::Ok);
    // The position follows the pulled sound exactly: after 10 steps it is 400 ms.
    EXPECT_EQ(pos, k * kFrame);
  }
  auto frames = presenter->Frames();
  ASSERT_EQ(frames.size(), size_t(kFixtureFrames));
  for (int k = 0; k < kFixtureFrames; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(frames[k].shown, k);
    EXPECT_EQ(frames[k].frame, uint32_t(k));
    EXPECT_EQ(frames[k].start, k * kFrame);
    EXPECT_EQ(frames[k].end, (k + 1) * kFrame);
    EXPECT_TRUE(frames[k].opaque);
    // The two surfaces take turns, even frames in 0 and odd ones in 1.
    EXPECT_EQ(frames[k].surfaceIndex, uint32_t(k % 2));
  }

  // The last frame's time has not passed yet.
  MovieEvent e;
  // 49 steps have been pulled, 1960 ms, and frame 49 lasts until 2000 ms.
  EXPECT_EQ(graph->GetEvent(&e), MovieResult::NoEvent);
  // Both streams end near 2 s; the event comes once the later one has played.
  PullFrames(*graph, 3);
  ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
  EXPECT_EQ(e.code, MovieEventCode::Complete);
  EXPECT_EQ(graph->FreeEvent(&e), MovieResult::Ok);
  int64_t pos = 0, stop = 0;
  ASSERT_EQ(graph->GetPositions(&pos, &stop), MovieResult::Ok);
  // 52 steps, 2080 ms, have been pulled by now, but the position stops where the movie ends, from
  // 2000 ms to just under 2040 ms.
  EXPECT_GE(pos, kFixtureFrames * kFrame);
  EXPECT_LT(pos, kFixtureFrames * kFrame + kFrame);
  EXPECT_GE(stop, pos);

  // One more second past the end must bring neither a second event nor another frame. The end
  // alone does not stop the graph, which stays Running.
  PullFrames(*graph, 25);
  EXPECT_EQ(WaitEvent(*graph, &e, std::chrono::milliseconds(50)), MovieResult::NoEvent);
  EXPECT_EQ(presenter->Frames().size(), size_t(kFixtureFrames));
  MovieState s;
  EXPECT_EQ(graph->GetState(0, &s), MovieResult::Ok);
  EXPECT_EQ(s, MovieState::Running);
}

TEST_F(MoviePlaybackTest, WithoutSoundThePlatformClockTimesTheFramesAndLateOnesAreDropped) {
  auto graph = Open("video_only.mpg");
  EXPECT_TRUE(graph->HasVideo());
  EXPECT_FALSE(graph->HasSound());
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  plat::AdvanceClock(40);
  ASSERT_TRUE(presenter->WaitFrames(2));
  plat::AdvanceClock(39);  // frame 2 is due at 80 ms
  plat::AdvanceClock(1);
  ASSERT_TRUE(presenter->WaitFrames(3));
  // 200 ms at once: frames 3 to 6 are late, 7 is shown.
  plat::AdvanceClock(200);
  // The clock stands at 80 + 200 = 280 ms, the start of frame 7. The total grows by just one
  // because late frames are dropped before they reach the presenter.
  ASSERT_TRUE(presenter->WaitFrames(4));
  auto frames = presenter->Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].shown, 0);
  EXPECT_EQ(frames[1].shown, 1);
  EXPECT_EQ(frames[2].shown, 2);
  EXPECT_EQ(frames[3].shown, 7);
  EXPECT_EQ(frames[3].start, 7 * kFrame);

  // To the end: the event comes when the last frame's time has passed.
  plat::AdvanceClock(2000 - 280 - 1);  // 1999 ms: frame 49 is shown
  ASSERT_TRUE(presenter->WaitFrames(5));
  MovieEvent e;
  // Frame 49 lasts from 1960 to 2000 ms, so one millisecond before its end there is no event yet.
  EXPECT_EQ(WaitEvent(*graph, &e, std::chrono::milliseconds(30)), MovieResult::NoEvent);
  plat::AdvanceClock(1);
  ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
  EXPECT_EQ(e.code, MovieEventCode::Complete);
  EXPECT_EQ(presenter->Frames().back().shown, kFixtureFrames - 1);
  int64_t pos = 0;
  graph->GetPositions(&pos, nullptr);
  // With video alone the movie ends exactly with its last frame, 50 * 40 = 2000 ms.
  EXPECT_EQ(pos, kFixtureFrames * kFrame);
}

TEST_F(MoviePlaybackTest, SeekingToTheStartAtTheEndLoops) {
  auto graph = Open("movie.mpg");
  RunAndSettle(*graph);
  // The number of frames shown in earlier rounds, and so the index of this round's first frame: 0,
  // 50, then 100.
  size_t before = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(presenter->WaitFrames(before + 1));
    EXPECT_EQ(presenter->Frames()[before].shown, 0);
    MovieEvent e;
    for (int k = 0; k < 60 && graph->GetEvent(&e) == MovieResult::NoEvent; ++k) {
      size_t n = presenter->Frames().size();
      PullFrames(*graph, 1);
      // Every frame of the movie is due in turn; wait for it.
      if (k < kFixtureFrames - 1) {
        // Step k brings frame k + 1, so k = 48 brings the last one, 49. A wait after that would be
        // for a frame that never comes.
        ASSERT_TRUE(presenter->WaitFrames(n + 1));
      }
    }
    if (e.code != MovieEventCode::Complete) {
      ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
    }
    EXPECT_EQ(e.code, MovieEventCode::Complete);
    auto frames = presenter->Frames();
    // An exact count per round shows that no frame is lost or repeated where one lap meets the
    // next.
    EXPECT_EQ(frames.size() - before, size_t(kFixtureFrames));
    EXPECT_EQ(frames.back().shown, kFixtureFrames - 1);
    before = frames.size();
    // The graph is still running after the end, so the seek alone starts the next lap, without
    // another Run.
    ASSERT_EQ(graph->SetPosition(0), MovieResult::Ok);
    Settle(*graph);
  }
}

TEST_F(MoviePlaybackTest, StopKeepsThePositionAndSeekingResumesWhereAsked) {
  auto graph = Open("movie.mpg");
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  for (int k = 1; k <= 10; ++k) {
    PullFrames(*graph, 1);
    ASSERT_TRUE(presenter->WaitFrames(size_t(k) + 1));
  }
  ASSERT_EQ(graph->Stop(), MovieResult::Ok);
  MovieState s;
  EXPECT_EQ(graph->GetState(0, &s), MovieResult::Ok);
  EXPECT_EQ(s, MovieState::Stopped);
  // A stopped graph plays no sound, so pulling moves nothing.
  PullFrames(*graph, 10);
  int64_t pos = 0;
  graph->GetPositions(&pos, nullptr);
  EXPECT_EQ(pos, 10 * kFrame);

  // Run again: on from frame 11.
  RunAndSettle(*graph);
  PullFrames(*graph, 1);
  ASSERT_TRUE(presenter->WaitFrames(12));
  // Frames 0 to 10 fill the indexes up to 10, so index 11 is the first one after the restart;
  // frame 10 is not shown again.
  EXPECT_EQ(presenter->Frames()[11].shown, 11);

  // Stop, seek into the middle of a group of pictures (keyframes every 12),
  // and play: the first frame is the one at the position.
  struct Case {
    // Frame 30 lies between the keyframes 24 and 36, so decoding has to begin at an earlier frame
    // and keep the ones before 30 from being shown. Half a frame further is still within frame
    // 30's time, and 24 is a keyframe itself.
    int64_t to;
    int first;
  } cases[] = {{30 * kFrame, 30}, {30 * kFrame + kFrame / 2, 30}, {3 * kFrame, 3}, {24 * kFrame, 24}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_EQ(graph->Stop(), MovieResult::Ok);
    ASSERT_EQ(graph->SetPosition(c.to), MovieResult::Ok);
    graph->GetPositions(&pos, nullptr);
    // The position reads back as it was set, not rounded to a frame: the second case stays at 30.5
    // frames.
    EXPECT_EQ(pos, c.to);
    auto until = std::chrono::steady_clock::now() + kPatience;
    MovieResult ready;
    // StopWhenReady answers NotReady while the seek is still being worked on, so it is asked again
    // each millisecond until kPatience runs out. A timeout leaves NotReady in ready and fails the
    // assertion below.
    while ((ready = graph->StopWhenReady()) == MovieResult::NotReady && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ready, MovieResult::Ok);
    // Counted just before Run, so that index n is the first frame of this run.
    size_t n = presenter->Frames().size();
    RunAndSettle(*graph);
    ASSERT_TRUE(presenter->WaitFrames(n + 1));
    EXPECT_EQ(presenter->Frames()[n].shown, c.first);
    // One step must lead to the next frame, which shows that the clock also moved to the new
    // position. From 30.5 frames it reaches 31.5, within frame 31.
    PullFrames(*graph, 1);
    ASSERT_TRUE(presenter->WaitFrames(n + 2));
    EXPECT_EQ(presenter->Frames()[n + 1].shown, c.first + 1);
  }

  // Seeking while running goes on from the new position.
  size_t n = presenter->Frames().size();
  ASSERT_EQ(graph->SetPosition(40 * kFrame), MovieResult::Ok);
  Settle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(n + 1));
  EXPECT_EQ(presenter->Frames()[n].shown, 40);
  PullFrames(*graph, 1);
  ASSERT_TRUE(presenter->WaitFrames(n + 2));
  EXPECT_EQ(presenter->Frames()[n + 1].shown, 41);
}

TEST_F(MoviePlaybackTest, SeekingAfterTheEndPlaysAgainAndPastTheEndEndsAtOnce) {
  auto graph = Open("video_only.mpg");
  RunAndSettle(*graph);
  // Well past the 2000 ms of the movie, so a single step ends it.
  plat::AdvanceClock(3000);
  MovieEvent e;
  ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);

  size_t n = presenter->Frames().size();
  ASSERT_EQ(graph->SetPosition(45 * kFrame), MovieResult::Ok);
  Settle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(n + 1));
  EXPECT_EQ(presenter->Frames()[n].shown, 45);
  // Frame 45 starts at 1800 ms, so 200 ms more reach the end exactly.
  plat::AdvanceClock(200);
  ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
  EXPECT_EQ(e.code, MovieEventCode::Complete);

  // 60 frames are 2400 ms, past the end. Such a position is accepted, and the event comes without
  // any step of the clock; only the negative position below is refused.
  ASSERT_EQ(graph->SetPosition(60 * kFrame), MovieResult::Ok);
  ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
  EXPECT_EQ(e.code, MovieEventCode::Complete);
  EXPECT_EQ(graph->SetPosition(-1), MovieResult::InvalidParam);
}

TEST_F(MoviePlaybackTest, PauseShowsTheFrameAtThePositionOnce) {
  auto graph = Open("video_only.mpg");
  ASSERT_EQ(graph->Pause(), MovieResult::Ok);
  Settle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  ASSERT_EQ(graph->SetPosition(20 * kFrame), MovieResult::Ok);
  Settle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(2));
  // More than 12 frames' time goes by, but a paused movie's time stands still, so the total stays
  // at two.
  plat::AdvanceClock(500);
  auto frames = presenter->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].shown, 0);
  EXPECT_EQ(frames[1].shown, 20);
  // Running goes on after the frame already shown.
  RunAndSettle(*graph);
  plat::AdvanceClock(40);
  ASSERT_TRUE(presenter->WaitFrames(3));
  EXPECT_EQ(presenter->Frames()[2].shown, 21);
}

TEST_F(MoviePlaybackTest, AGraphWithoutASoundDeviceMakesOneWithTheDefaultOptions) {
  auto own = std::make_shared<plat::SoundCapture>();
  plat::SoundDeviceOptions options;
  options.output = plat::SoundOutputKind::Capture;
  options.capture = own;
  // These defaults are shared by the whole process: they must be set before the graph makes its
  // device, and are put back after Render so that later tests do not get this capture.
  plat::SetDefaultSoundDeviceOptions(options);
  auto graph = BuildGraph(presenter, nullptr);
  ASSERT_EQ(graph->Render(Fixture("movie.mpg").c_str()), MovieResult::Ok);
  plat::SetDefaultSoundDeviceOptions(plat::SoundDeviceOptions{});
  EXPECT_TRUE(own->IsAttached());
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  // Pulling from own, not from the fixture's capture, brings the next frame, so the movie is timed
  // by the device the graph made.
  own->Pull(kSoundPerFrame);
  ASSERT_TRUE(presenter->WaitFrames(2));
  EXPECT_EQ(presenter->Frames()[1].shown, 1);
  graph.reset();
  // The graph owns the device it made, so destroying the graph detaches the capture.
  EXPECT_FALSE(own->IsAttached());
}

}  // namespace
}  // namespace movie_test
