// The movie player on a driven clock: frames reach the movie layer in order,
// the end, looping, stopping with and without the position, the volume, the
// player's states, the fixture files, and the movie layer's wait.
#include <cstring>
#include <string>

#include "tests/graphics/MoviePlayerTestSupport.h"

namespace movietest {
namespace {

using plat::MovieState;

class GDShowTest : public MoviePlayerTest {};

TEST_F(GDShowTest, FramesReachTheMovieLayerInOrderAndAOneShotMovieEnds) {
  Start(Fixture("movie.mpg"));
  EXPECT_EQ(g_dshow.GetLoopFlag(), 0);
  EXPECT_TRUE(g_dshow.IsVideoOpen());

  // The presenter's layer: the whole canvas, showing the video's rectangle
  // of a texture of the video's size.
  const MOLayer& layer = gfxtest::Live(kLayerMovie);
  EXPECT_EQ(layer.inUse, 1);
  EXPECT_EQ(layer.visible, 1);
  EXPECT_EQ(layer.group, kGroupAnimation);
  EXPECT_EQ(layer.x, 0.0f);
  EXPECT_EQ(layer.y, 0.0f);
  EXPECT_EQ(layer.width, 1024u);
  EXPECT_EQ(layer.height, 768u);
  EXPECT_EQ(layer.sourceWidth, 128u);
  EXPECT_EQ(layer.sourceHeight, 96u);
  EXPECT_EQ(layer.alpha, 1.0f);
  for (float c : layer.color) EXPECT_EQ(c, 255.0f);
  const MOTextureHandle texture = layer.texture;
  plat::gfx::Texture* t = g_textureControl.GetTexture(texture);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 128u);
  EXPECT_EQ(t->Height(), 96u);

  ASSERT_TRUE(WaitShown(0));
  for (int k = 1; k < kFixtureFrames; ++k) {
    PullFrames(1);
    ASSERT_TRUE(WaitShown(k)) << "frame " << k;
    if (k == 7 || k == 30) {
      // Copied opaque, so the layer draws the frame over the whole canvas.
      ASSERT_TRUE(WaitUntil([] { return g_layerControl.IsMovieFrameReady(); }));
      EXPECT_EQ(FrameWait(), 0u);
      EXPECT_EQ(Drawn(), k);
    }
    EXPECT_EQ(g_dshow.Update(), 1);
  }
  EXPECT_EQ(g_dshow.Update(), 1);

  // Past the last frame's end: the call that sees the end answers 1 and
  // closes the player, the next one 0.
  PullFrames(3);
  ASSERT_TRUE(UpdateUntilClosed());
  EXPECT_EQ(g_dshow.Update(), 0);
  EXPECT_FALSE(g_dshow.IsVideoOpen());
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);
  EXPECT_FALSE(gfxtest::Live(kLayerMovie).texture);
  EXPECT_EQ(g_textureControl.GetTexture(texture), nullptr);
  EXPECT_EQ(FrameWait(), 0u);
}

TEST_F(GDShowTest, ALoopingMovieRewindsAtItsEndAndKeepsPlaying) {
  Start(Fixture("movie.mpg"), 1);
  EXPECT_EQ(g_dshow.GetLoopFlag(), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(WaitShown(0));
    for (int k = 1; k < kFixtureFrames; ++k) {
      PullFrames(1);
      ASSERT_TRUE(WaitShown(k)) << "frame " << k;
    }
    PullFrames(3);
    // The end event seeks back to the start; the player stays open.
    ASSERT_TRUE(WaitUntil([] {
      EXPECT_EQ(g_dshow.Update(), 1);
      return Shown() == 0;
    }));
    EXPECT_NE(g_dshow.GetGraph(), nullptr);
  }
  PullFrames(1);
  ASSERT_TRUE(WaitShown(1));
  EXPECT_EQ(g_dshow.Update(), 1);
}

TEST_F(GDShowTest, StopKeepingThePositionResumesThereAndStopWithoutItRestarts) {
  const std::string movie = Fixture("movie.mpg");
  Start(movie);
  ASSERT_TRUE(WaitShown(0));
  for (int k = 1; k <= 10; ++k) {
    PullFrames(1);
    ASSERT_TRUE(WaitShown(k));
  }
  g_dshow.Stop(1);
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_EQ(g_dshow.Update(), 0);
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);
  // A stop of the closed player changes nothing (the display-mode switch
  // stops twice).
  g_dshow.Stop(0);

  Start(movie);
  int64_t pos = 0;
  g_dshow.GetGraph()->GetPositions(&pos, nullptr);
  EXPECT_EQ(pos, 10 * kFrame);
  ASSERT_TRUE(WaitShown(10));
  PullFrames(1);
  ASSERT_TRUE(WaitShown(11));
  PullFrames(1);
  ASSERT_TRUE(WaitShown(12));

  // The position was used once: a stop without it plays from the start.
  g_dshow.Stop(0);
  Start(movie);
  g_dshow.GetGraph()->GetPositions(&pos, nullptr);
  EXPECT_EQ(pos, 0);
  ASSERT_TRUE(WaitShown(0));
  PullFrames(1);
  ASSERT_TRUE(WaitShown(1));

  // A kept position is for the movie it was kept with.
  for (int k = 2; k <= 5; ++k) {
    PullFrames(1);
    ASSERT_TRUE(WaitShown(k));
  }
  g_dshow.Stop(1);
  Start(Fixture("video_only.mpg"));
  g_dshow.GetGraph()->GetPositions(&pos, nullptr);
  EXPECT_LT(pos, 5 * kFrame);
  g_dshow.Stop(0);
  Start(movie);
  g_dshow.GetGraph()->GetPositions(&pos, nullptr);
  EXPECT_EQ(pos, 0);
}

TEST_F(GDShowTest, TheVolumeRangeIsCheckedWithAndWithoutAMovie) {
  struct Case {
    int32_t volume;
    bool accepted;
  } cases[] = {{-10000, true}, {0, true}, {-2500, true}, {1, false}, {-10001, false}};
  for (const Case& c : cases) EXPECT_EQ(g_dshow.SetVolume(c.volume), c.accepted) << c.volume;
  Start(Fixture("movie.mpg"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    int32_t before = 0, now = 0;
    g_dshow.GetGraph()->GetVolume(&before);
    EXPECT_EQ(g_dshow.SetVolume(c.volume), c.accepted);
    g_dshow.GetGraph()->GetVolume(&now);
    EXPECT_EQ(now, c.accepted ? c.volume : before);
  }
}

TEST_F(GDShowTest, OpenTwiceBuildsOnceAndPlayNeedsAnOpenPlayer) {
  // Never opened, or closed: Play does nothing.
  EXPECT_EQ(g_dshow.Play(Fixture("movie.mpg").c_str(), 0), MovieResult::InvalidCall);
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_EQ(g_dshow.Update(), 0);
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);

  ASSERT_EQ(g_dshow.Open(Window()), MovieResult::Ok);
  plat::MovieGraph* graph = g_dshow.GetGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(g_dshow.Open(Window()), MovieResult::Ok);
  EXPECT_EQ(g_dshow.GetGraph(), graph);
  // Open without a movie: no frames to wait for, and Update reports it open.
  EXPECT_FALSE(g_dshow.IsVideoOpen());
  EXPECT_EQ(g_dshow.Update(), 1);
  g_dshow.Close();
  EXPECT_EQ(g_dshow.Update(), 0);
  EXPECT_EQ(g_dshow.Play(Fixture("movie.mpg").c_str(), 0), MovieResult::InvalidCall);

  // Refused paths leave the open player as it was.
  ASSERT_EQ(g_dshow.Open(Window()), MovieResult::Ok);
  const std::string tooLong(GDShow::kPathSize, 'a');
  EXPECT_EQ(g_dshow.Play(tooLong.c_str(), 0), MovieResult::InvalidParam);
  EXPECT_EQ(g_dshow.Play(nullptr, 0), MovieResult::InvalidParam);
  EXPECT_EQ(g_dshow.Update(), 1);
  ASSERT_EQ(g_dshow.Play(Fixture("movie.mpg").c_str(), 0), MovieResult::Ok);
}

TEST_F(GDShowTest, PlayWhileAMovieIsLoadedClosesItFirst) {
  Start(Fixture("movie.mpg"));
  ASSERT_TRUE(WaitShown(0));
  PullFrames(1);
  ASSERT_TRUE(WaitShown(1));
  const MOTextureHandle first = gfxtest::Live(kLayerMovie).texture;

  ASSERT_EQ(g_dshow.Play(Fixture("video_only.mpg").c_str(), 1), MovieResult::Ok);
  Settle();
  EXPECT_EQ(g_dshow.GetLoopFlag(), 1);
  EXPECT_FALSE(g_dshow.GetGraph()->HasSound());
  EXPECT_EQ(g_textureControl.GetTexture(first), nullptr);  // the first presenter's texture is back
  const MOTextureHandle second = gfxtest::Live(kLayerMovie).texture;
  EXPECT_NE(second, first);
  ASSERT_TRUE(WaitShown(0));
  plat::AdvanceClock(40);
  ASSERT_TRUE(WaitShown(1));
}

TEST_F(GDShowTest, FilesThatCannotPlayCloseThePlayerAndCountAsEnded) {
  std::string gamePath = Fixture("MOVIE.MPG");
  for (char& c : gamePath)
    if (c == '/') c = '\\';
  struct Case {
    std::string path;
    MovieResult result;
    bool video, sound;
  } cases[] = {
      {Fixture("missing.mpg"), MovieResult::FileNotFound, false, false},
      {Fixture("empty.mpg"), MovieResult::BadFormat, false, false},
      {Fixture("audio_only.mpg"), MovieResult::Ok, false, true},
      {Fixture("video_only.mpg"), MovieResult::Ok, true, false},
      {Fixture("corrupt.mpg"), MovieResult::Ok, true, true},
      {gamePath, MovieResult::Ok, true, true},  // backslashes and another letter case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(g_dshow.Open(Window()), MovieResult::Ok);
    ASSERT_EQ(g_dshow.Play(c.path.c_str(), 0), c.result);
    EXPECT_EQ(g_dshow.IsVideoOpen(), c.video);
    EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, c.video ? 1 : 0);
    const MOTextureHandle texture = gfxtest::Live(kLayerMovie).texture;
    if (c.result != MovieResult::Ok) {
      EXPECT_EQ(g_dshow.GetGraph(), nullptr);
      EXPECT_EQ(g_dshow.Update(), 0);
      EXPECT_EQ(FrameWait(), 0u);
      continue;
    }
    Settle();
    EXPECT_EQ(g_dshow.GetGraph()->HasSound(), c.sound);
    if (c.video) {
      ASSERT_TRUE(WaitShown(0));
    }
    // Play to the end: by sound where there is sound, else by the clock.
    if (c.sound) {
      // One frame of sound at a time, each followed by its frame where
      // there are frames (damaged ones never come).
      for (int k = 1; k < 100 && g_dshow.GetGraph(); ++k) {
        PullFrames(1);
        if (c.video && k < kFixtureFrames) WaitUntil([&] { return Shown() == k; }, std::chrono::milliseconds(100));
        EXPECT_EQ(g_dshow.Update(), 1);
      }
    } else {
      plat::AdvanceClock(2100);
    }
    ASSERT_TRUE(UpdateUntilClosed());
    EXPECT_EQ(g_dshow.Update(), 0);
    EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);
    EXPECT_EQ(g_textureControl.GetTexture(texture), nullptr);
  }
}

TEST_F(GDShowTest, APresenterThatCannotPresentFailsThePlay) {
  // Without a window the presenter keeps no device and refuses to present:
  // the movie does not run, and the player closes.
  ASSERT_EQ(g_dshow.Open(nullptr), MovieResult::Ok);
  EXPECT_EQ(g_dshow.Play(Fixture("video_only.mpg").c_str(), 0), MovieResult::Failed);
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_EQ(g_dshow.Update(), 0);
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);
}

// The movie layer mode 1 move the movie requests make: the presenter's
// layer, when it is in use, goes to 5298 in white.
void MoveToHighLayer() {
  MOLayer* movie = g_layerControl.GetLayer(kLayerMovie);
  if (!movie->inUse) return;
  MOLayer copy = *movie;
  copy.id = kLayerMovieHigh;
  copy.color[0] = copy.color[1] = copy.color[2] = copy.color[3] = 255;
  g_layerControl.FreeLayer(kLayerMovie);
  g_layerControl.SetLayer(&copy);
}

TEST_F(GDShowTest, TheMovieLayerWaitsOnlyWhileAMovieWithPicturesIsOpen) {
  MOLayer black = gfxtest::MakeLayer(kLayerBlackBase, 0, 0, 1024, 768, {}, kGroupBase);
  black.color[0] = black.color[1] = black.color[2] = 0;
  gfxtest::Submit(black);
  EXPECT_EQ(FrameWait(), 0u);  // no movie

  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Host().SetMovieLayerMode(mode);
    const int id = mode == 1 ? kLayerMovieHigh : kLayerMovie;
    Start(Fixture("movie.mpg"));
    if (mode == 1) MoveToHighLayer();
    ASSERT_TRUE(WaitShown(0, id));
    ASSERT_TRUE(WaitUntil([] { return g_layerControl.IsMovieFrameReady(); }));
    EXPECT_EQ(FrameWait(), 0u);  // a new frame: drawn at once
    EXPECT_EQ(Drawn(), 0);
    // The sound clock stands still, so no frame comes: each drawing waits
    // its 100 ms and draws the last frame.
    EXPECT_EQ(FrameWait(), 100u);
    EXPECT_EQ(FrameWait(), 100u);
    EXPECT_EQ(Drawn(), 0);
    PullFrames(1);
    ASSERT_TRUE(WaitShown(1, id));
    ASSERT_TRUE(WaitUntil([] { return g_layerControl.IsMovieFrameReady(); }));
    EXPECT_EQ(FrameWait(), 0u);
    EXPECT_EQ(Drawn(), 1);

    // Closing frees the layer that shows the movie and gives the texture
    // back; nothing waits any more.
    const MOTextureHandle texture = gfxtest::Live(id).texture;
    g_dshow.Stop(0);
    EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);
    EXPECT_EQ(gfxtest::Live(kLayerMovieHigh).inUse, 0);
    EXPECT_EQ(g_textureControl.GetTexture(texture), nullptr);
    EXPECT_EQ(FrameWait(), 0u);
    EXPECT_EQ(Pixel(512, 384), 0xFF000000u);  // the black base
  }

  // A movie of sound only has no picture to wait for, in either mode.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Host().SetMovieLayerMode(mode);
    Start(Fixture("audio_only.mpg"));
    if (mode == 1) MoveToHighLayer();
    EXPECT_EQ(gfxtest::Live(kLayerMovieHigh).inUse, 0);
    EXPECT_EQ(FrameWait(), 0u);
    EXPECT_EQ(g_dshow.Update(), 1);
    g_dshow.Stop(0);
  }
}

}  // namespace
}  // namespace movietest
