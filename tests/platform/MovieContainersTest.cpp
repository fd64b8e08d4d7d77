// The fixture movie in every container the movie layer opens (MPEG-1, MP4
// with H.264, WebM with VP9 and Opus, AVI), made by ffmpeg: the first frame
// at 0, sound from 0, a second lap the same as the first; and sound tracks
// that change or that no mixer could play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/platform/MovieTestSupport.h"

namespace movie_test {
namespace {

using plat::MovieEvent;
using plat::MovieEventCode;

class MovieContainersTest : public MovieTest {
 protected:
  struct Lap {
    std::vector<int> shown;
    std::vector<int16_t> sound;
  };

  // Plays from the position to the end: the frames shown and the sound.
  Lap PlayLap(plat::MovieGraph& graph, size_t before) {
    Lap lap;
    MovieEvent e{};
    bool ended = false;
    for (int k = 0; k < 70 && !ended; ++k) {
      const size_t n = presenter->Frames().size();
      std::vector<int16_t> s = PullSound(graph, kSoundPerFrame);
      lap.sound.insert(lap.sound.end(), s.begin(), s.end());
      if (k < kFixtureFrames - 1) presenter->WaitFrames(n + 1, std::chrono::milliseconds(300));
      ended = graph.GetEvent(&e) == MovieResult::Ok;
    }
    if (!ended) ended = WaitEvent(graph, &e) == MovieResult::Ok;
    EXPECT_TRUE(ended);
    EXPECT_EQ(e.code, MovieEventCode::Complete);
    const auto frames = presenter->Frames();
    for (size_t i = before; i < frames.size(); ++i) lap.shown.push_back(frames[i].shown);
    return lap;
  }

  static double Rms(const std::vector<int16_t>& s, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count)) / 32768.0;
  }
};

TEST_F(MovieContainersTest, EveryContainerStartsAtZeroAndLoopsTheSame) {
  std::vector<int> all(kFixtureFrames);
  for (int k = 0; k < kFixtureFrames; ++k) all[k] = k;
  for (const char* name : {"movie.mpg", "movie_h264.mp4", "movie_vp9.webm", "movie.avi"}) {
    SCOPED_TRACE(name);
    presenter = std::make_shared<TestPresenter>();
    auto graph = Open(name);
    ASSERT_TRUE(graph->HasVideo());
    ASSERT_TRUE(graph->HasSound());
    // 2 s, not a frame more; MPEG-PS lengths are estimates from its stamps.
    int64_t length = 0;
    ASSERT_EQ(graph->GetPositions(nullptr, &length), MovieResult::Ok);
    if (std::string(name) != "movie.mpg") {
      EXPECT_LT(std::llabs(length - kFixtureFrames * kFrame), kFrame) << length;
    }
    RunAndSettle(*graph);
    ASSERT_TRUE(presenter->WaitFrames(1));
    // Opus at 48000 Hz goes through the mixer's resampling, whose phase
    // differs from lap to lap: the WebM file is held to frames from 0 and
    // a whole second lap only.
    const bool resampled = std::string(name) == "movie_vp9.webm";
    const Lap first = PlayLap(*graph, 0);
    ASSERT_FALSE(first.shown.empty());
    EXPECT_EQ(first.shown[0], 0);
    if (!resampled) {
      EXPECT_EQ(first.shown, all);
    } else {
      EXPECT_GE(first.shown.size(), size_t(kFixtureFrames - 1));
    }
    // Sound from the start: both sines at their level in the first frame's time.
    EXPECT_GT(Rms(first.sound, 0, kSoundPerFrame * 2), 0.25);
    ASSERT_EQ(graph->SetPosition(0), MovieResult::Ok);
    Settle(*graph);
    ASSERT_TRUE(presenter->WaitFrames(first.shown.size() + 1));
    const Lap second = PlayLap(*graph, first.shown.size());
    EXPECT_EQ(second.shown, all);
    ASSERT_GE(second.sound.size(), size_t(kFixtureFrames) * kSoundPerFrame * 2);
    ASSERT_GE(first.sound.size(), size_t(kFixtureFrames) * kSoundPerFrame * 2);
    const size_t compared = size_t(kFixtureFrames - 1) * kSoundPerFrame * 2;
    // Lossy decoders may differ in the last bit after a restart; a lost
    // or shifted chunk differs by far more.
    if (resampled) continue;
    int worst = 0;
    for (size_t i = 0; i < compared; ++i) worst = std::max(worst, std::abs(first.sound[i] - second.sound[i]));
    EXPECT_LE(worst, 400);
  }
}

TEST_F(MovieContainersTest, SoundWhoseChannelsChangePlaysOnAndMonoFeedsBothSidesFully) {
  // One second of the stereo sines, then one of a mono 440 Hz sine at 1/8 of
  // full scale (RMS 0.088).
  auto graph = Open("channels_change.mpg");
  ASSERT_TRUE(graph->HasSound());
  RunAndSettle(*graph);
  std::vector<int16_t> sound;
  for (int k = 0; k < 50; ++k) {
    std::vector<int16_t> s = PullSound(*graph, kSoundPerFrame);
    sound.insert(sound.end(), s.begin(), s.end());
  }
  ASSERT_EQ(sound.size(), size_t(50) * kSoundPerFrame * 2);
  auto sideRms = [&](size_t fromFrame, size_t frames, int side) {
    double sum = 0;
    for (size_t i = fromFrame; i < fromFrame + frames; ++i) sum += double(sound[i * 2 + side]) * sound[i * 2 + side];
    return std::sqrt(sum / double(frames)) / 32768.0;
  };
  const size_t second = 30 * kSoundPerFrame;  // well inside the mono part
  for (int side : {0, 1}) {
    SCOPED_TRACE(side);
    EXPECT_NEAR(sideRms(5 * kSoundPerFrame, 10 * kSoundPerFrame, side), 0.3536, 0.02);
    EXPECT_NEAR(sideRms(second, 10 * kSoundPerFrame, side), 0.0884, 0.006);
  }
  MovieEvent e;
  PullFrames(*graph, 3);
  EXPECT_EQ(WaitEvent(*graph, &e), MovieResult::Ok);
}

TEST_F(MovieContainersTest, SoundTracksNoMixerPlaysAreRefused) {
  // A picture with 1 Hz sound plays without its sound; 8 channels at 7 Hz
  // and nothing else is no movie.
  auto video = Open("rate1hz.avi");
  EXPECT_TRUE(video->HasVideo());
  EXPECT_FALSE(video->HasSound());
  presenter = std::make_shared<TestPresenter>();
  auto none = Open("rate7hz_8ch.mka", MovieResult::BadFormat);
  EXPECT_FALSE(none->HasSound());
}

TEST_F(MovieContainersTest, StartTimesFarFromZeroNeitherOverflowNorPlayForever) {
  // Found by fuzzing: the sanitizer build reports any overflow in the
  // length, seek and lead arithmetic.
  auto graph = BuildGraph(presenter, device.get());
  const MovieResult r = graph->Render(Fixture("far_start.webm").c_str());
  if (r != MovieResult::Ok) {
    EXPECT_EQ(r, MovieResult::BadFormat);
    return;
  }
  ASSERT_EQ(graph->Run(), MovieResult::Ok);
  MovieState s;
  graph->GetState(1000, &s);
  for (int k = 0; k < 5; ++k) {
    plat::AdvanceClock(40);
    capture->Pull(kSoundPerFrame);
  }
  EXPECT_EQ(graph->SetPosition(kFrame), MovieResult::Ok);
  EXPECT_EQ(graph->Stop(), MovieResult::Ok);
}

}  // namespace
}  // namespace movie_test
