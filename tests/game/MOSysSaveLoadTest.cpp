// Restoring a save slot, against a host that records every call: the order
// of the rebuild, the resume offset, movies off, and the slots refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/MOSysSave.h"
#include "game/MOGameHost.h"
#include "tests/scenario/SceRunSupport.h"

namespace {

using scerun::RecordingHost;

// Saves records into slots, loads them back and compares the calls the restore makes on a
// recording host with the expected ones. The fixture compiles a three-line scenario and notes the
// offset of its second message, so the first message shown after a load tells which resume offset
// was used. The cases cover the full rebuild, a nearly empty record, refused slots, a lost save
// file and movie paths. The slots and the current record are global, so they are cleared around
// each test.
template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

class SaveLoad : public scerun::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    MOAppHost::Register(&g_gameHost);
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
    Load("first\nsecond\nthird\n");
    g_sceMain.Step(0, 0);
    // One step shows the first message and leaves the cursor where the second begins.
    secondAt = static_cast<int32_t>(g_sceMain.GetCursor());
    // Offset 8 is the start of the code, just past the image header. The cursor goes back there,
    // and Take drops the calls made so far so that each log starts with the load.
    g_sceMain.Seek(8);
    host.Take();
    host.system.movies = 1;
    host.system.volume[1] = 70;
  }
  void TearDown() override {
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
    g_sysSave.ResetCurrent();
    MOAppHost::Register(nullptr);
    RunFixture::TearDown();
  }

  // A record with every part the restore rebuilds.
  MOSaveSlot Populated() const {
    // The two resume offsets differ on purpose: the card offset leads to the second message, the
    // main one to the first.
    MOSaveSlot r{};
    r.cardResumeOffset = secondAt;
    r.resumeOffset = 8;
    r.musicTrack = 3;
    // Ambient index i plays on channel i + 1, so entries 0 and 4 are expected on channels 1 and 5.
    Put(r.ambient[0], "amb_wind");
    Put(r.ambient[4], "amb_rain");
    Put(r.background, "bg01");
    r.backgroundX = -10;
    r.backgroundY = 20;
    Put(r.character[1], "chA");
    r.characterX[1] = 300;
    Put(r.character[3], "chB");
    r.characterX[3] = 700;
    r.characterY[3] = 10;
    Put(r.anime[2], "Sparkle");
    r.animeX[2] = 480;
    r.animeY[2] = 300;
    r.animeWidth[2] = 64;
    r.animeHeight[2] = 48;
    r.animeLowBand = 1;
    Put(r.movie, "mM01.mpg");
    r.movieLoops = 1;
    r.movieLayerMode = 1;
    r.fill[0] = 10;
    r.fill[1] = 20;
    r.fill[2] = 30;
    r.fill[3] = 128;
    r.cameraZoomActive = 1;
    r.cameraFocusX = 512;
    r.cameraFocusY = 384;
    // The scale is held in thousandths: 1500 reaches the host as 1.5.
    r.cameraScale1000 = 1500;
    r.cameraZoomMs = 300;
    r.shake.type = kTransShake;
    r.shake.duration = 50;
    for (int32_t& s : r.choiceSwitch) s = 1;
    return r;
  }

  void SaveAs(int32_t n, const MOSaveSlot& r) {
    *g_sysSave.GetGameData() = r;
    // SaveSlot stores the current record, so the record is put there first. The reset afterwards
    // means that what a test later finds in the current record was brought back by LoadSlot.
    ASSERT_TRUE(g_sysSave.SaveSlot(n));
    g_sysSave.ResetCurrent();
  }

  // The first message the scenario shows after line `from`.
  static std::string FirstMessage(const std::vector<std::string>& log, int from) {
    // A from of -1, when IndexOf found nothing, becomes the largest size_t. The loop then does not
    // run and the empty result fails the caller's check.
    for (size_t i = static_cast<size_t>(from); i < log.size(); ++i)
      if (log[i].rfind("ShowMessage", 0) == 0) return log[i];
    return "";
  }

  static int IndexOf(const std::vector<std::string>& log, const std::string& line) {
    // Matches the whole line, arguments included, so a call with other values counts as absent.
    auto it = std::find(log.begin(), log.end(), line);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  }

  int32_t secondAt = 0;
};

TEST_F(SaveLoad, RebuildsInOrderAndResumesAtTheCardOffset) {
  SaveAs(5, Populated());
  ASSERT_TRUE(g_sysSave.LoadSlot(5));
  const std::vector<std::string> log = host.Take();

  std::vector<std::string> expected = {"SetChoiceCounts(-1,-1)"};
  // All 100 animation slots are stopped before anything is rebuilt, whether or not the record uses
  // them.
  for (int s = 0; s < 100; ++s) expected.push_back("StopAnime(" + std::to_string(s) + ")");
  expected.insert(expected.end(), {"StopWeather", "StopMovie", "StopBgm(0)", "PlayBgm(3,1,1)", "PlayAmbient(amb_wind,1)"});
  // Channel 1 is in the list above already. Of channels 2 to 21 only 5 has a name in the record;
  // the others must be stopped, or sounds from before the load would play on.
  for (int c = 2; c <= 21; ++c)
    expected.push_back(c == 5 ? "PlayAmbient(amb_rain,5)" : "StopAmbient(" + std::to_string(c) + ")");
  // The picture is rebuilt from the back: background, characters, animation, movie. Empty
  // character and animation entries produce no call. The cut, fill, zoom and shake follow.
  expected.insert(expected.end(), {"SetBackground(bg01,0,null)", "MoveBackground(0,-10,20,1,0)",
                                   "SetCharacter(chA,1,1)", "MoveCharacter(1,300,0,1,0,0)", "SetCharacter(chB,3,1)",
                                   "MoveCharacter(3,700,10,1,0,0)", "StartAnime(Sparkle,480,300,64,48,2,1,1)",
                                   "PlayMovie(mM01.mpg,1,1)", "SetMovieVolume(70)", "RunTransition(0,10)",
                                   "RunTransition(40,0)", "ZoomSceneAt(512,384,1.5,300)", "RunTransition(71,50)"});
  // Strictly longer, because the scenario itself adds calls after the rebuild. It also keeps the
  // range below inside the log.
  ASSERT_GT(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  // The scenario goes on at the second message: the first is not shown again.
  const std::string next = FirstMessage(log, static_cast<int>(expected.size()));
  EXPECT_NE(next.find("second"), std::string::npos) << next;
  for (const std::string& line : log) EXPECT_EQ(line.find("first"), std::string::npos) << line;

  // The current record is the slot.
  EXPECT_STREQ(g_sysSave.GetGameData()->background, "bg01");
  EXPECT_EQ(g_sysSave.GetGameData()->musicTrack, 3);
}

TEST_F(SaveLoad, ResumesAtTheMainOffsetWhenTheCardOffsetIsZero) {
  MOSaveSlot r = Populated();
  r.cardResumeOffset = 0;
  // Slot 5 points the main offset at the second message and slot 6 at the first, so the two loads
  // must differ. That shows the offset is taken from the record.
  r.resumeOffset = secondAt;
  SaveAs(5, r);
  r.resumeOffset = 8;
  SaveAs(6, r);

  ASSERT_TRUE(g_sysSave.LoadSlot(5));
  std::vector<std::string> log = host.Take();
  // The shake is the last call of the rebuild, so the search for a message starts there.
  EXPECT_NE(FirstMessage(log, IndexOf(log, "RunTransition(71,50)")).find("second"), std::string::npos);

  ASSERT_TRUE(g_sysSave.LoadSlot(6));
  log = host.Take();
  EXPECT_NE(FirstMessage(log, IndexOf(log, "RunTransition(71,50)")).find("first"), std::string::npos);
}

TEST_F(SaveLoad, MoviesOffStopTheMovieAndAnEmptyRecordRestoresLittle) {
  host.system.movies = 0;
  SaveAs(5, Populated());
  ASSERT_TRUE(g_sysSave.LoadSlot(5));
  std::vector<std::string> log = host.Take();
  EXPECT_EQ(IndexOf(log, "PlayMovie(mM01.mpg,1,1)"), -1);
  const int stop = IndexOf(log, "StartAnime(Sparkle,480,300,64,48,2,1,1)") + 1;
  // With movies off, StopMovie comes right after the animation, in the place where PlayMovie would
  // stand. The movie stop at the start of the restore is a separate call.
  EXPECT_EQ(log.at(stop), "StopMovie");

  // A bare record: no music, loops stopped, no characters, animations, movie,
  // camera or shake; the cut and the fill still run.
  MOSaveSlot bare{};
  bare.resumeOffset = 8;
  SaveAs(7, bare);
  ASSERT_TRUE(g_sysSave.LoadSlot(7));
  log = host.Take();
  // These are prefixes, so any arguments match; the last one has no closing bracket and catches a
  // shake of any duration.
  for (const char* absent : {"PlayBgm", "PlayAmbient", "SetCharacter", "StartAnime", "PlayMovie", "ZoomSceneAt",
                             "RunTransition(71"}) {
    for (const std::string& line : log) EXPECT_EQ(line.rfind(absent, 0), std::string::npos) << line;
  }
  EXPECT_NE(IndexOf(log, "RunTransition(0,10)"), -1);
  EXPECT_NE(IndexOf(log, "RunTransition(40,0)"), -1);
  EXPECT_NE(IndexOf(log, "StopAmbient(21)"), -1);
}

TEST_F(SaveLoad, RefusesBeforeClearingAnything) {
  MOSaveSlot r = Populated();
  SaveAs(5, r);
  // A zero card offset hands the choice to the main offset, so slots 6 to 8 are judged by that
  // one.
  r.cardResumeOffset = 0;
  r.resumeOffset = 0;  // an empty slot's offset: the image header
  SaveAs(6, r);
  r.resumeOffset = 4;
  SaveAs(7, r);
  // The code end is one past the last valid offset, so it must be refused too.
  r.resumeOffset = static_cast<int32_t>(g_sceMain.GetCodeEnd());
  SaveAs(8, r);
  r.cardResumeOffset = -20;
  SaveAs(9, r);

  // A mark in the current record: it must still be there after each refusal.
  Put(g_sysSave.GetGameData()->caption, "playing");
  // A save that resumes outside this scenario's code is from another
  // version of it, and the box says so.
  struct Case {
    int32_t slot;
    const char* why;
    bool otherVersion;
  };
  for (const Case& c : {Case{-1, "below the range", false}, Case{200, "above the range", false},
                        Case{10, "not in use", false}, Case{6, "offset 0", true}, Case{7, "inside the header", true},
                        Case{8, "at the code end", true}, Case{9, "a negative card offset", true}}) {
    boxes.clear();
    // Captured only to keep the test output quiet; the text is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g_sysSave.LoadSlot(c.slot)) << c.why;
    testing::internal::GetCapturedStderr();
    // No host call at all: the slot is judged before the running scene is touched.
    EXPECT_TRUE(host.Take().empty()) << c.why;
    EXPECT_STREQ(g_sysSave.GetGameData()->caption, "playing") << c.why;
    ASSERT_EQ(boxes.size(), c.otherVersion ? 1u : 0u) << c.why;
    if (c.otherVersion) {
      EXPECT_NE(boxes[0].text.find("\x81\x75morvelin_sce.dat\x81\x76"), std::string::npos);
    }
  }
  boxes.clear();
  // The good slot still loads after all the refusals, and without a box.
  EXPECT_TRUE(g_sysSave.LoadSlot(5));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveLoad, AFailedRereadKeepsTheListedSlot) {
  SaveAs(5, Populated());
  // The save file vanished after the load screen listed the slots.
  ASSERT_EQ(std::remove((dir_.path() + "/" + MOSysSave::kFileName).c_str()), 0);
  // Overwrites the current record, so bg01 can come only from the slot still held in memory.
  Put(g_sysSave.GetGameData()->background, "unrelated");
  ASSERT_TRUE(g_sysSave.LoadSlot(5));
  EXPECT_STREQ(g_sysSave.GetGameData()->background, "bg01");
  const std::vector<std::string> log = host.Take();
  EXPECT_NE(IndexOf(log, "SetBackground(bg01,0,null)"), -1);
}

// A movie the save names outside the movie folder and the program directory
// (a path elsewhere, a climb out of them) is dropped as a missing file; one
// in the movie folder plays.
TEST_F(SaveLoad, AMovieTheSaveNamesOutsideTheGameIsNotPlayed) {
  // Both kinds of slash are tried. The path dir/movie/../../../op.mpg goes down two folders and up
  // three, so it ends one level above its start.
  const struct {
    const char* movie;
    bool plays;
  } cases[] = {
      {"dir/movie/op.mpg", true},
      {"dir\\movie\\op.mpg", true},
      {"/elsewhere/op.mpg", false},
      {"dir/movie/../../../op.mpg", false},
      {"..\\..\\op.mpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.movie);
    MOSaveSlot r = Populated();
    Put(r.movie, c.movie);
    SaveAs(5, r);
    // A refused movie does not fail the load; the rest of the record is still restored.
    ASSERT_TRUE(g_sysSave.LoadSlot(5));
    const std::vector<std::string> log = host.Take();
    EXPECT_EQ(IndexOf(log, "PlayMovie(" + std::string(c.movie) + ",1,1)") != -1, c.plays);
    // The name is also emptied in the current record, not just left unplayed.
    EXPECT_EQ(g_sysSave.GetGameData()->movie[0] != '\0', c.plays);
  }
}

}  // namespace
