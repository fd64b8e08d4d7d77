// Sound and movie instructions against the recording host.
#include "tests/scenario/SceRunSupport.h"

namespace {

using namespace scerun;

using Sound = RunFixture;

TEST_F(Sound, MusicAndItsStatusLine) {
  Load("MP 7\nMS\nMSF 500\nMSF 2500\nMSF 0\nSEP bang\nSEPS\nend\n");
  // With this set, no Request(14) comes before the message, unlike in the picture tests that leave
  // it alone.
  host.system.skipUnread = 1;
  // MSF takes milliseconds, but the fade is given in whole seconds, rounded down and at least 1:
  // 2500 gives 2, and both 500 and 0 give 1.
  EXPECT_EQ(Pass(), (Lines{"PlayBgm(7,1,1)", "SetStatusLine(0,7)", "StopBgm(1)", "SetStatusLine(0,)",
                           "FadeOutBgm(1,1)", "SetStatusLine(0,)", "FadeOutBgm(2,1)", "SetStatusLine(0,)",
                           "FadeOutBgm(1,1)", "SetStatusLine(0,)", "PlaySe(bang)", "StopSe",
                           "ShowMessage(null,null,end,0)", "Request(1)"}));
}

TEST_F(Sound, LoopedSoundsAreRecordedByChannel) {
  Load("SEPLAD 1 rain\nSEPLAD 21 wind\nSEPLAD 0 bad\nSEPLAD 22 bad\nSEPLSAD 1\nSEPLSAD 0\nKeyWait\nSEPLSADALL\nend\n");
  // Channels run from 1 to 21, so 0 and 22 make no call and set no status line. The record is
  // indexed from 0, which puts channel 21 in ambient[20].
  EXPECT_EQ(Pass(), (Lines{"PlayAmbient(rain,1)", "SetStatusLine(1,rain)", "PlayAmbient(wind,21)",
                           "SetStatusLine(21,wind)", "StopAmbient(1)", "SetStatusLine(1,)", "Request(2)"}));
  EXPECT_EQ(host.record.ambient[0][0], '\0');
  EXPECT_STREQ(host.record.ambient[20], "wind");
  const Lines all = Pass();
  // Each channel gives two calls in a row, so channel 21 is at entries 40 and 41. Channel 1 was
  // stopped in the first pass and is stopped again regardless.
  for (int c = 1; c <= 21; ++c) {
    EXPECT_EQ(all[2 * (c - 1)], "StopAmbient(" + std::to_string(c) + ")");
    EXPECT_EQ(all[2 * (c - 1) + 1], "SetStatusLine(" + std::to_string(c) + ",)");
    EXPECT_EQ(host.record.ambient[c - 1][0], '\0');
  }
}

TEST_F(Sound, LongLoopNamesAreCutWholeCharacters) {
  const std::string name = std::string(258, 's') + "\x82\xa0" + "x";
  Load("SEPLAD 2 " + name + "\nend\n");
  const Lines calls = Pass();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::string(host.record.ambient[1]), std::string(258, 's'));
  // The player gets the shortened name too, unlike AnimeStart, which passes the full name on and
  // cuts just the recorded one.
  EXPECT_EQ(calls[0], "PlayAmbient(" + std::string(258, 's') + ",2)");
}

TEST_F(Sound, MoviesPlayOnlyWhenTheFileOpens) {
  Load("MV 1 op.mpg\nMVL 0 loop.mpg\nMV 1 missing.mpg\nMV 0 " + std::string(260, 'm') + "\nMovieStop\nend\n");
  // The 260-letter name is listed as a file that opens, so its refusal below can come from its
  // length alone; missing.mpg is left out on purpose.
  host.files = {"dir/movie/op.mpg", "dir/movie/loop.mpg", "dir/movie/" + std::string(260, 'm')};
  host.system.volume[1] = 64;
  StepOnce();
  EXPECT_EQ(host.Take(), (Lines{"PlayMovie(dir/movie/op.mpg,0,1)", "SetMovieVolume(64)"}));
  EXPECT_STREQ(host.record.movie, "dir/movie/op.mpg");
  EXPECT_EQ(host.record.movieLayerMode, 1);
  EXPECT_EQ(host.record.movieLoops, 0);
  StepOnce();
  EXPECT_EQ(host.Take(), (Lines{"PlayMovie(dir/movie/loop.mpg,1,0)", "SetMovieVolume(64)"}));
  EXPECT_EQ(host.record.movieLoops, 1);
  // A missing file, or a path the record cannot hold, keeps the record.
  StepOnce();
  StepOnce();
  EXPECT_TRUE(host.Take().empty());
  EXPECT_STREQ(host.record.movie, "dir/movie/loop.mpg");
  EXPECT_EQ(host.record.movieLoops, 1);
  // MovieStop goes through the stage manager, which frees the movie layers.
  StepOnce();
  EXPECT_EQ(host.Take(), (Lines{"StopMovie"}));
  EXPECT_EQ(host.record.movie[0], '\0');
}

// A movie name that climbs out of the movie folder is refused as a missing
// file, even where a file of that name can be opened.
TEST_F(Sound, AMovieNameThatLeavesTheMovieFolderIsMissing) {
  Load("MV 1 ..\\..\\op.mpg\nMV 1 sub\\..\\..\\op.mpg\nMV 1 sub\\..\\op.mpg\nend\n");
  host.files = {"dir/movie/..\\..\\op.mpg", "dir/movie/sub\\..\\..\\op.mpg", "dir/movie/sub\\..\\op.mpg"};
  StepOnce();
  StepOnce();
  EXPECT_TRUE(host.Take().empty());
  EXPECT_EQ(host.record.movie[0], '\0');
  StepOnce();
  // The path is passed on as written, with sub\.. still in it.
  EXPECT_EQ(host.Take().at(0), "PlayMovie(dir/movie/sub\\..\\op.mpg,0,1)");
}

}  // namespace
