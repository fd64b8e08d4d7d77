// Which files a graph renders, how it fails on the others, the sound it
// plays, and the calls it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/platform/MovieTestSupport.h"

namespace movie_test {
namespace {

using plat::MovieEvent;
using plat::MovieEventCode;

// Renders sound, damaged and unusable files through a movie graph and checks the result codes, the
// streams found, the sound level and the answers to calls that come too early. Tests take a
// rendered graph from Open, or use BuildGraph and call Render themselves where the state before or
// after a failure matters. Movies with sound move on by the sound pulled from them, so a test
// pulls a frame's time and then waits for the frame or event. Measure turns pulled samples into
// levels for the volume tests.
class MovieFilesTest : public MovieTest {};

// One graph takes all the bad files in turn, so a failed Render must leave nothing behind that
// blocks the next. Run answers InvalidCall after each, since no movie is loaded.
TEST_F(MovieFilesTest, FilesThatAreNoMovieFailToRenderAndTheGraphStaysUsable) {
  testing_support::TempDir dir;
  dir.Write("notes.mpg", "this is not a movie, only some text that fills a few bytes\n");
  // A folder named like a movie exists on disk but is no file, so it counts as not found, not as a
  // bad format.
  std::filesystem::create_directories(dir / "folder.mpg");
  struct Case {
    std::string path;
    MovieResult expect;
  } cases[] = {
      {Fixture("missing.mpg"), MovieResult::FileNotFound},
      {dir / "folder.mpg", MovieResult::FileNotFound},
      {Fixture("empty.mpg"), MovieResult::BadFormat},
      {dir / "notes.mpg", MovieResult::BadFormat},
  };
  auto graph = BuildGraph(presenter, device.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(graph->Render(c.path.c_str()), c.expect);
    EXPECT_EQ(graph->Run(), MovieResult::InvalidCall);
  }
  // A movie with video calls the presenter's init while rendering; an empty log shows that no bad
  // file got that far.
  EXPECT_TRUE(presenter->Log().empty());
  // After the failures the same graph renders a movie.
  ASSERT_EQ(graph->Render(Fixture("movie.mpg").c_str()), MovieResult::Ok);
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  EXPECT_EQ(presenter->Frames()[0].shown, 0);
  // The graph already has a movie here, yet the null path gives InvalidParam and not the
  // InvalidCall of a second file: the argument is checked before the state.
  EXPECT_EQ(graph->Render(nullptr), MovieResult::InvalidParam);
}

TEST_F(MovieFilesTest, GamePathsWithBackslashesAndAnyCaseAreFound) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "Movie");
  std::filesystem::copy_file(Fixture("video_only.mpg"), dir / "Movie/OP.mpg");
  auto graph = BuildGraph(presenter, device.get());
  // The separators and the case of folder, name and extension all differ from Movie/OP.mpg on
  // disk, so on a case-sensitive file system the lookup must match the names itself.
  std::string gamePath = dir.path() + "\\movie\\op.MPG";
  ASSERT_EQ(graph->Render(gamePath.c_str()), MovieResult::Ok);
  EXPECT_TRUE(graph->HasVideo());
}

TEST_F(MovieFilesTest, SoundOnlyMovieConnectsNoVideoAndEndsWithItsSound) {
  auto graph = Open("audio_only.mpg");
  EXPECT_FALSE(graph->HasVideo());
  EXPECT_TRUE(graph->HasSound());
  RunAndSettle(*graph);
  MovieEvent e;
  // 49 steps of 40 ms make 1960 ms, just short of the end; the three steps further down pass it,
  // so the end is held between 49 and 52 frames' time.
  for (int k = 0; k < 49; ++k) PullFrames(*graph, 1);
  EXPECT_EQ(WaitEvent(*graph, &e, std::chrono::milliseconds(30)), MovieResult::NoEvent);
  int64_t pos = 0;
  graph->GetPositions(&pos, nullptr);
  // The position may lag behind the sound pulled but must not run ahead of it.
  EXPECT_LE(pos, 49 * kFrame);
  PullFrames(*graph, 3);
  ASSERT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
  EXPECT_EQ(e.code, MovieEventCode::Complete);
  EXPECT_TRUE(presenter->Log().empty());  // the presenter was never connected
}

TEST_F(MovieFilesTest, VideoOnlyMovieConnectsTheRendererAtItsSize) {
  auto graph = Open("video_only.mpg");
  EXPECT_TRUE(graph->HasVideo());
  EXPECT_FALSE(graph->HasSound());
  EXPECT_EQ(presenter->Log(), std::vector<std::string>{"init"});
  EXPECT_EQ(presenter->initInfo.width, 128u);
  EXPECT_EQ(presenter->initInfo.height, 96u);
  EXPECT_EQ(presenter->initInfo.format, plat::MoviePixelFormat::X8R8G8B8);
  // Two is the renderer's own request; a presenter may give another number.
  EXPECT_EQ(presenter->requestedCount, 2u);
  EXPECT_EQ(presenter->ids, std::vector<uintptr_t>{kUserId});
  int64_t stop = 0;
  graph->GetPositions(nullptr, &stop);
  // The length of such a file is an estimate from its time stamps, so it is held to a range, above
  // 25 and up to 50 frames' time.
  EXPECT_GT(stop, kFixtureFrames * kFrame / 2);
  EXPECT_LE(stop, kFixtureFrames * kFrame);
}

TEST_F(MovieFilesTest, DamagedMovieKeepsItsOrderAndEnds) {
  auto graph = Open("corrupt.mpg");
  RunAndSettle(*graph);
  ASSERT_TRUE(presenter->WaitFrames(1));
  MovieEvent e;
  MovieResult r = MovieResult::NoEvent;
  // The condition keeps the last result in r. The limit of 100 steps, twice the 50 frames of the
  // intact movie, makes a movie without an end fail instead of looping on.
  for (int k = 0; k < 100 && (r = graph->GetEvent(&e)) == MovieResult::NoEvent; ++k) {
    size_t n = presenter->Frames().size();
    PullFrames(*graph, 1);
    // Let the decoding thread follow each step (damaged frames never come).
    presenter->WaitFrames(n + 1, std::chrono::milliseconds(100));
  }
  if (r == MovieResult::NoEvent) r = WaitEvent(*graph, &e);
  ASSERT_EQ(r, MovieResult::Ok);
  EXPECT_EQ(e.code, MovieEventCode::Complete);
  auto frames = presenter->Frames();
  ASSERT_GT(frames.size(), 10u);
  EXPECT_EQ(frames[0].shown, 0);
  // Lost frames may leave gaps, but a repeated frame or a step back in time fails.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].start, frames[i - 1].start);
}

TEST_F(MovieFilesTest, RenderingASecondFileIsRefusedAndTwoGraphsPlayTheSameFile) {
  auto graph = Open("video_only.mpg");
  EXPECT_EQ(graph->Render(Fixture("movie.mpg").c_str()), MovieResult::InvalidCall);
  auto other = std::make_shared<TestPresenter>();
  auto second = BuildGraph(other, device.get());
  ASSERT_EQ(second->Render(Fixture("video_only.mpg").c_str()), MovieResult::Ok);
  RunAndSettle(*graph);
  RunAndSettle(*second);
  ASSERT_TRUE(presenter->WaitFrames(1));
  ASSERT_TRUE(other->WaitFrames(1));
  // Neither graph has sound, so this one step of the platform clock brings both to their second
  // frame.
  plat::AdvanceClock(40);
  ASSERT_TRUE(presenter->WaitFrames(2));
  ASSERT_TRUE(other->WaitFrames(2));
  EXPECT_EQ(presenter->Frames()[1].shown, 1);
  EXPECT_EQ(other->Frames()[1].shown, 1);
}

// The sound the capture output receives: RMS and zero crossings per channel.
struct Level {
  // In units of 16-bit samples, so full scale is 32768 and not 1.0; index 0 is left, 1 is right.
  double rms[2] = {0, 0};
  // Sign changes in both directions, two for each period of a sine.
  int crossings[2] = {0, 0};
};

// The samples are interleaved, so sample i of channel c is at 2 * i + c and n counts pairs. The
// mix must hold at least one pair: with n = 0 the division gives NaN.
Level Measure(const std::vector<int16_t>& mix) {
  Level l;
  size_t n = mix.size() / 2;
  for (int c = 0; c < 2; ++c) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      double v = mix[2 * i + c];
      sum += v * v;
      // Zero counts as not negative, so touching zero from above is no crossing.
      if (i > 0 && (mix[2 * (i - 1) + c] < 0) != (mix[2 * i + c] < 0)) ++l.crossings[c];
    }
    l.rms[c] = std::sqrt(sum / double(n));
  }
  return l;
}

TEST_F(MovieFilesTest, VolumeRangeIsCheckedAndTheSoundPlaysAtTheMoviesLevel) {
  auto graph = Open("movie.mpg");
  struct Case {
    int32_t volume;
    MovieResult expect;
  } cases[] = {{-10000, MovieResult::Ok},          {0, MovieResult::Ok},
               {-2500, MovieResult::Ok},           {1, MovieResult::InvalidParam},
               {-10001, MovieResult::InvalidParam}, {INT32_MIN, MovieResult::InvalidParam}};
  // Both ends of the range, -10000 and 0, are accepted, and the values next to them outside are
  // refused. A refused value leaves the old one in force: after -2500 the last three cases still
  // read -2500.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    int32_t before = 0;
    graph->GetVolume(&before);
    EXPECT_EQ(graph->SetVolume(c.volume), c.expect);
    // Starts at 1, which is no valid volume, so a GetVolume that writes nothing is noticed.
    int32_t now = 1;
    EXPECT_EQ(graph->GetVolume(&now), MovieResult::Ok);
    EXPECT_EQ(now, c.expect == MovieResult::Ok ? c.volume : before);
  }
  ASSERT_EQ(graph->SetVolume(0), MovieResult::Ok);
  RunAndSettle(*graph);
  // 0.4 s: the fixture's sines at half of full scale, 440 Hz left, 880 Hz right.
  Level full = Measure(PullSound(*graph, 17640));
  // A sine at half of full scale has an RMS of 0.5 / 1.414 = 0.354, or about 11585 in sample
  // units; the 5% margin is about 579.
  const double expected = 0.5 / std::sqrt(2.0) * 32768;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(full.rms[c], expected, expected * 0.05);
  }
  // 440 Hz for 0.4 s is 176 periods, so 352 crossings, and 880 Hz gives 704. The difference also
  // shows up swapped channels.
  EXPECT_NEAR(full.crossings[0], 2 * 440 * 0.4, 4);
  EXPECT_NEAR(full.crossings[1], 2 * 880 * 0.4, 4);

  ASSERT_EQ(graph->SetVolume(-10000), MovieResult::Ok);
  Level silent = Measure(PullSound(*graph, 4410));
  // The lowest volume is true silence, so the comparison is exact.
  EXPECT_EQ(silent.rms[0], 0.0);
  EXPECT_EQ(silent.rms[1], 0.0);
}

TEST_F(MovieFilesTest, AVolumeSetBeforeRenderingApplies) {
  auto graph = BuildGraph(presenter, device.get());
  // No sound track exists yet, so the graph has to keep the value until Render. Raising the volume
  // later shows that the silence came from it and not from a missing track.
  ASSERT_EQ(graph->SetVolume(-10000), MovieResult::Ok);
  ASSERT_EQ(graph->Render(Fixture("audio_only.mpg").c_str()), MovieResult::Ok);
  RunAndSettle(*graph);
  Level l = Measure(PullSound(*graph, 8820));
  EXPECT_EQ(l.rms[0], 0.0);
  ASSERT_EQ(graph->SetVolume(0), MovieResult::Ok);
  l = Measure(PullSound(*graph, 8820));
  EXPECT_GT(l.rms[0], 10000.0);
}

TEST_F(MovieFilesTest, CallsBeforeAFileIsRenderedAnswerPlainly) {
  auto graph = BuildGraph(presenter, device.get());
  EXPECT_EQ(graph->Run(), MovieResult::InvalidCall);
  EXPECT_EQ(graph->Pause(), MovieResult::InvalidCall);
  EXPECT_EQ(graph->StopWhenReady(), MovieResult::InvalidCall);
  EXPECT_EQ(graph->SetPosition(0), MovieResult::InvalidCall);
  EXPECT_EQ(graph->Stop(), MovieResult::Ok);
  // The outputs start with values the calls should replace, here Running and below -1, so a call
  // that answers Ok without writing is caught.
  MovieState s = MovieState::Running;
  EXPECT_EQ(graph->GetState(0, &s), MovieResult::Ok);
  EXPECT_EQ(s, MovieState::Stopped);
  EXPECT_EQ(graph->GetState(0, nullptr), MovieResult::InvalidParam);
  int64_t pos = -1, stop = -1;
  EXPECT_EQ(graph->GetPositions(&pos, &stop), MovieResult::Ok);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(stop, 0);
  MovieEvent e;
  EXPECT_EQ(graph->GetEvent(&e), MovieResult::NoEvent);
  EXPECT_EQ(graph->GetEvent(nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(graph->FreeEvent(nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(graph->GetVolume(nullptr), MovieResult::InvalidParam);
}

}  // namespace
}  // namespace movie_test
