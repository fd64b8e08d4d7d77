// Movie requests of the stage manager on the movie fixtures: requests carried
// out after the frame, pause and resume around menus, the high movie layer,
// the movie volume, and a movie kept across a display-mode change in game.
#include "app/MODisplayMode.h"
#include "app/MOSysMain.h"
#include "game/MOGameHost.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "support/TempDir.h"
#include "tests/app/StageTestSupport.h"
#include "tests/graphics/MoviePlayerTestSupport.h"

namespace movietest {
namespace {

// Runs the stage manager on top of the movie player fixture. Stage 6 stands for the game and stage
// 7 for a menu; some calls treat the movie differently depending on which is current.
class MovieRequestTest : public MoviePlayerTest {
 protected:
  void SetUp() override {
    MoviePlayerTest::SetUp();
    Host().SetBasePath((dir.path() + "/").c_str());
    g_sysMain.SetBasePath(dir.path().c_str());
    MOAppHost::Register(&g_gameHost);
    ASSERT_TRUE(g_sysMain.Init(nullptr, nullptr, "", 1));
    g_sysMain.SetWindow(Window());
    SetDisplayModeState(0, true);
    movie = Fixture("movie.mpg");
  }
  void TearDown() override {
    // Released first, while the host and window it was set up with are still registered.
    g_sysMain.Release();
    MOAppHost::Register(nullptr);
    g_sysMain.SetWindow(nullptr);
    SetDisplayModeState(0, false);
    MoviePlayerTest::TearDown();
  }
  // Makes the new stage current at once. The returned pointer is for setting callbacks; the tests
  // do not delete it.
  stagetest::RecStage* Install(int32_t id) {
    auto* s = new stagetest::RecStage();
    g_sysMain.SetStage(id, s);
    g_sysMain.SetStageNo(id);
    return s;
  }
  MOSaveSlot& Record() { return *Host().GetGameRecord(); }
  MOSystemData& Data() { return *Host().GetSystemData(); }
  // Gives -1 when no movie is open, so a closed movie cannot pass for one at position 0.
  int64_t Position() {
    int64_t pos = -1;
    if (g_dshow.GetGraph()) g_dshow.GetGraph()->GetPositions(&pos, nullptr);
    return pos;
  }
  // Fills in the game record as well as playing, because pausing, resuming and mode changes are
  // checked against the path recorded there.
  void PlayRecorded(int32_t layerMode = 0) {
    std::snprintf(Record().movie, sizeof(Record().movie), "%s", movie.c_str());
    g_sysMain.PlayMovie(movie.c_str(), 0, layerMode);
    Settle();
  }

  testing_support::TempDir dir;
  std::string movie;
};

TEST_F(MovieRequestTest, RequestsAreCarriedOutAfterTheFrame) {
  stagetest::RecStage* s = Install(6);
  // Starts with the value that fails, so the test also notices when the frame never calls the
  // stage; stillOpen below does the same.
  bool openDuringFrame = true;
  s->onUpdate = [&] {
    g_sysMain.RequestMovie(movie.c_str(), 0, 0);
    openDuringFrame = g_dshow.GetGraph() != nullptr;
    return false;
  };
  EXPECT_TRUE(g_sysMain.RunFrame());
  EXPECT_FALSE(openDuringFrame);
  EXPECT_NE(g_dshow.GetGraph(), nullptr);
  EXPECT_FALSE(g_sysMain.IsMovieRequested());
  Settle();

  // The path is recorded by hand so that the stop can be seen to clear it.
  std::snprintf(Record().movie, sizeof(Record().movie), "%s", movie.c_str());
  bool stillOpen = false;
  s->onUpdate = [&] {
    g_sysMain.RequestStopMovie();
    stillOpen = g_dshow.GetGraph() != nullptr;
    return false;
  };
  EXPECT_TRUE(g_sysMain.RunFrame());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_EQ(Record().movie[0], '\0');
  EXPECT_FALSE(g_sysMain.IsStopMovieRequested());
}

TEST_F(MovieRequestTest, APathTooLongForTheRequestIsRefused) {
  // Exactly kPathSize characters, one too many once the terminating zero is counted.
  const std::string tooLong(MOSysMain::kPathSize, 'a');
  g_sysMain.RequestMovie(tooLong.c_str(), 0, 0);
  EXPECT_FALSE(g_sysMain.IsMovieRequested());
  g_sysMain.RequestMovie(nullptr, 0, 0);
  EXPECT_FALSE(g_sysMain.IsMovieRequested());
}

TEST_F(MovieRequestTest, MenusPauseAndThenResumeOrClearTheMovie) {
  Install(7);
  PlayRecorded();
  g_sysMain.PauseMovie();
  // A pause closes the movie but keeps its path in the record, which is what a resume starts from.
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_NE(Record().movie[0], '\0');
  Data().movies = 1;
  g_sysMain.ResumeMovie();
  EXPECT_NE(g_dshow.GetGraph(), nullptr);
  Settle();
  g_sysMain.PauseMovie();
  // With movies switched off in the settings, a resume drops the recorded path instead of playing
  // it, so switching them on again later brings nothing back.
  Data().movies = 0;
  g_sysMain.ResumeMovie();
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_EQ(Record().movie[0], '\0');
  Data().movies = 1;
  g_sysMain.ResumeMovie();  // nothing recorded: nothing plays
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
}

TEST_F(MovieRequestTest, LayerModeOneMovesTheMovieAboveTheMenus) {
  Install(6);
  PlayRecorded(1);
  EXPECT_EQ(g_sysMain.GetMovieLayerId(), kLayerMovieHigh);
  EXPECT_TRUE(g_layerControl.GetLayer(kLayerMovieHigh)->inUse);
  EXPECT_FALSE(g_layerControl.GetLayer(kLayerMovie)->inUse);
  EXPECT_EQ(g_layerControl.GetLayer(kLayerMovieHigh)->color[0], 255.0f);
  g_sysMain.StopMovie();
  EXPECT_FALSE(g_layerControl.GetLayer(kLayerMovieHigh)->inUse);
  // Mode 1 outlasts the stop above, so -1 picks it up again.
  PlayRecorded(-1);  // the mode used last
  EXPECT_EQ(g_sysMain.GetMovieLayerMode(), 1);
  PlayRecorded(0);
  EXPECT_EQ(g_sysMain.GetMovieLayerId(), kLayerMovie);
}

TEST_F(MovieRequestTest, MovieVolumeFollowsMusicVolumeAndMutes) {
  Install(6);
  PlayRecorded();
  struct Case {
    uint8_t master, masterMute, musicMute;
    int32_t volume, level;
  };
  // The volume is master * volume / 100 in whole numbers, and each point below 100 costs 50: 80
  // gives -20 * 50 = -1000, and master 50 gives -2500. Zero or either mute gives -9999. The last
  // two rows show the rounding: 100 * 1 / 100 is 1, so -99 * 50 = -4950, but 99 * 1 / 100 is 0 and
  // silent.
  const Case cases[] = {{100, 0, 0, 100, 0},    {100, 0, 0, 80, -1000}, {50, 0, 0, 100, -2500},
                        {100, 0, 0, 0, -9999},  {100, 1, 0, 100, -9999}, {100, 0, 1, 100, -9999},
                        {100, 0, 0, 1, -4950},  {99, 0, 0, 1, -9999}};
  for (const Case& c : cases) {
    Data().volume[0] = c.master;
    Data().mute[0] = c.masterMute;
    Data().mute[1] = c.musicMute;
    g_sysMain.SetMovieVolume(c.volume);
    // No case expects 1, so a level that was never filled in fails the comparison.
    int32_t level = 1;
    ASSERT_EQ(g_dshow.GetGraph()->GetVolume(&level), plat::MovieResult::Ok);
    EXPECT_EQ(level, c.level) << int(c.master) << " " << c.volume;
  }
}

TEST_F(MovieRequestTest, DisplayModeChangeInGameResumesAtThePosition) {
  Install(6);
  PlayRecorded();
  ASSERT_TRUE(WaitShown(0));
  // Each frame is waited for before the next is pulled, so the movie stands at exactly frame 10
  // when the mode changes and the resumed position can be compared without tolerance.
  for (int k = 1; k <= 10; ++k) {
    PullFrames(1);
    ASSERT_TRUE(WaitShown(k));
  }
  g_sysMain.SetFullScreen(false);
  ASSERT_NE(g_dshow.GetGraph(), nullptr);
  EXPECT_EQ(Position(), 10 * kFrame);
  EXPECT_EQ(GetDisplayMode(), kDisplayFull);

  // From a menu the movie stays stopped (its screen resumes it on leaving).
  Settle();
  // Stage 6 is still current, so the stage alone does not decide whether the movie comes back
  // after a mode change.
  g_sysMain.SetWindowed(true);
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  EXPECT_NE(Record().movie[0], '\0');
}

TEST_F(MovieRequestTest, ADeviceResetRestartsOnlyTheInGameMovie) {
  Install(7);
  PlayRecorded();
  g_sysMain.StopMovieForReset();
  g_sysMain.RestartMovieAfterReset();
  EXPECT_EQ(g_dshow.GetGraph(), nullptr);
  Install(6);
  // The single stop above serves both restarts: the one refused on the menu stage does not use up
  // what the game stage needs to start the movie again.
  g_sysMain.RestartMovieAfterReset();
  EXPECT_NE(g_dshow.GetGraph(), nullptr);
}

}  // namespace
}  // namespace movietest
