// Loads and replays on the whole program with a copy of the sample game,
// headless: saves whose story leaves the in-game screen at once (each
// chapter's last auto-save, taken just before its ending; an auto-save an
// older build took inside a scene replay) go where the story goes, from the
// title and from the game, and a manual save loaded after them resumes where
// it was saved; replaying the scenes leaves the player's saves as they were;
// the load screen marks the newest save and the newest auto-save, and each
// row's delete button shows its x.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "platform/PictureFile.h"
#include "scenario/MOSysMessage.h"
#include "tests/app/RecordFileSupport.h"
#include "SamplePlay.h"

namespace {

class SampleLoad : public SamplePlay {
 protected:
  void SetUp() override {
    SamplePlay::SetUp();
    // The copy has no save file yet: no slot of an earlier test stays listed.
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
  }
  static MOStage* Play() { return g_sysMain.GetStage(kStagePlay); }
  static bool Reading() { return On(kStagePlay) && Play()->GetSubState() == kSubRunning && Play()->GetMode() == 1; }

  // A new game of `chapter` from the title, to its first line.
  void NewGame(PlayHarness& h, int chapter) {
    ASSERT_TRUE(ClickTo(h, 221, 69 + 96 * chapter, 300, [] { return On(kStagePlay); }));
    ASSERT_TRUE(ClickTo(h, 500, 200, 1500, Reading, 25));
  }
  // Clicks (taking the first case of a choice) until the ending roll, then on
  // to the title; the auto-save slot written last.
  int32_t PlayToTheEnd(PlayHarness& h) {
    EXPECT_TRUE(ClickTo(h, 500, 200, 5000, [] { return On(kStageEnding); }, 25));
    const int32_t slot = g_sysConfig.GetData()->lastAutoSaveSlot;
    ToTitle(h);
    return slot;
  }
  void ToTitle(PlayHarness& h) {
    Settle(h, 60);
    EXPECT_TRUE(ClickTo(h, 500, 400, 300, [] { return On(kStageTitle); }));
    Settle(h, 60);
  }
  // S in the game, the first slot of the save screen's first page, and back
  // to the game.
  void SaveFirstSlot(PlayHarness& h) {
    h.PressKey(h.FrameNumber(), 'S');
    ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageSave); }));
    Settle(h, 30);
    ClickOnce(h, 169 + 23, 47);
    ASSERT_TRUE(ClickTo(h, 122, 136, 200, [] { return g_sysSave.IsSlotUsed(0); }));
    Settle(h, 10);
    h.Click(h.FrameNumber(), 600, 400, 2);
    ASSERT_TRUE(RunTo(h, 120, Reading));
  }
  // Q in the game, yes on the box (the cursor off its buttons).
  void ToTitleFromGame(PlayHarness& h) {
    Hover(h, 10, 10);
    Settle(h, 30);
    h.PressKey(h.FrameNumber(), 'Q');
    Settle(h, 10);
    h.PressKey(h.FrameNumber(), 37);
    Settle(h, 4);
    h.PressKey(h.FrameNumber(), 13);
    EXPECT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
    Settle(h, 60);
  }
  // The load screen from the title's button or the game's L key, then slot n
  // on its page; runs until the load screen is gone.
  void Load(PlayHarness& h, int32_t n) {
    if (On(kStageTitle)) {
      ASSERT_TRUE(ClickTo(h, 221, 356, 300, [] { return On(kStageLoad); }));
    } else {
      h.PressKey(h.FrameNumber(), 'L');
      ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageLoad); }));
    }
    Settle(h, 30);
    if (n >= 100) {
      ClickOnce(h, 759, 47);
    } else {
      ClickOnce(h, 169 + 55 * (n / 10) + 23, 47);
    }
    ClickOnce(h, 122, 136 + 58 * (n % 10));
    ASSERT_TRUE(RunTo(h, 120, [] { return !On(kStageLoad); })) << "slot " << n;
    Settle(h, 30);
  }
  // Slot n loaded: its chapter's ending roll, with its closing picture's flag.
  void LoadReachesTheEnding(PlayHarness& h, int32_t n, uint32_t chapter, int32_t ending) {
    Load(h, n);
    EXPECT_TRUE(On(kStageEnding)) << "slot " << n << " on stage " << g_sysMain.GetStageNo();
    EXPECT_EQ(g_sysSave.GetGameData()->scenarioIndex, chapter);
    EXPECT_EQ(g_sysSave.GetGameData()->localFlags[10], ending);
    EXPECT_NE(Play()->GetSubState(), kSubLeaving) << "the in-game screen is not left leaving";
    ToTitle(h);
  }
  // The manual save of slot 0 loaded: the game waits on the line it was saved at.
  void LoadResumes(PlayHarness& h, const std::string& line) {
    Load(h, 0);
    EXPECT_TRUE(RunTo(h, 120, Reading)) << "stage " << g_sysMain.GetStageNo() << " sub-state "
                                        << Play()->GetSubState() << " mode " << Play()->GetMode();
    EXPECT_EQ(g_sysMessage.GetCurrentMessage(), line);
  }
};

TEST_F(SampleLoad, EachChaptersLastAutoSaveReachesItsEndingFromTheTitleAndFromTheGame) {
  PlayHarness h(16, 100000, false);
  Start(h);
  NewGame(h, 0);
  const int32_t spring = PlayToTheEnd(h);
  // Autumn, saved by hand at its first line on the way.
  NewGame(h, 2);
  const std::string line = g_sysMessage.GetCurrentMessage();
  SaveFirstSlot(h);
  const int32_t autumn = PlayToTheEnd(h);
  ASSERT_GE(spring, 100);
  ASSERT_GE(autumn, 100);
  ASSERT_NE(spring, autumn);

  // From the title.
  LoadReachesTheEnding(h, spring, 0, 1);
  LoadReachesTheEnding(h, autumn, 2, 3);
  LoadResumes(h, line);
  // From the game; each time a manual load after it still resumes.
  LoadReachesTheEnding(h, spring, 0, 1);
  LoadResumes(h, line);
  LoadReachesTheEnding(h, autumn, 2, 3);
  LoadResumes(h, line);
  PlayToTheEnd(h);  // the resumed game plays on
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  Quit(h);
  // What the game wrote would load without the check too (as an older build's
  // files).
  const std::string system = record_support::DecodeFile(dir.Read(MOSysConfig::kFileName), true);
  const std::string save = record_support::DecodeFile(dir.Read(MOSysSave::kFileName), true);
  ASSERT_EQ(save.size(), sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_TRUE(MOSysConfig::IsWellFormed(reinterpret_cast<const uint8_t*>(system.data()), system.size()));
  EXPECT_TRUE(MOSysSave::IsWellFormed(reinterpret_cast<const uint8_t*>(save.data()), save.size()));
}

// Older builds auto-saved inside a scene replay: such a slot resumes at the
// replay's end, which goes back to the scene list.
TEST_F(SampleLoad, AnAutoSaveTakenInsideAReplayReturnsToTheSceneList) {
  PlayHarness h(16, 100000, false);
  Start(h);
  NewGame(h, 2);
  SaveFirstSlot(h);
  const std::string line = g_sysMessage.GetCurrentMessage();
  ToTitleFromGame(h);
  NewGame(h, 0);
  // The first auto-save of spring: the end of scene 1 (FlowOn 101), which in
  // a replay of scene 1 is followed by the replay's end.
  const int32_t before = g_sysConfig.GetData()->lastAutoSaveSlot;
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [&] { return g_sysConfig.GetData()->lastAutoSaveSlot != before; }, 25));
  const int32_t slot = g_sysConfig.GetData()->lastAutoSaveSlot;
  g_sysSave.GetSlots()[slot].replayScene = 1;
  ASSERT_TRUE(g_sysSave.Save());
  ToTitleFromGame(h);

  for (int from_game = 0; from_game < 2; ++from_game) {
    if (from_game) LoadResumes(h, line);
    Load(h, slot);
    EXPECT_TRUE(On(kStageMemory)) << "stage " << g_sysMain.GetStageNo();
    EXPECT_NE(Play()->GetSubState(), kSubLeaving);
    // Back to the title; a manual load resumes.
    EXPECT_TRUE(ClickTo(h, 163, 725, 300, [] { return On(kStageTitle); }));
    Settle(h, 60);
    LoadResumes(h, line);
    ToTitleFromGame(h);
  }
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  Quit(h);
}

TEST_F(SampleLoad, ReplayingEachSceneLeavesThePlayersSavesAsTheyWere) {
  PlayHarness h(16, 100000, false);
  Start(h);
  NewGame(h, 0);
  SaveFirstSlot(h);
  PlayToTheEnd(h);
  MOSystemData& system = *g_sysConfig.GetData();
  for (int32_t n = 1; n <= 3; ++n) system.sceneUnlocked[n] = 1;
  // The save file and every slot picture, byte for byte.
  auto saves = [this] {
    std::map<std::string, std::string> files;
    files[MOSysSave::kFileName] = dir.Read(MOSysSave::kFileName);
    for (const auto& e : std::filesystem::directory_iterator(dir / "cg")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("pSaveThumb", 0) == 0) files[name] = dir.Read("cg/" + name);
    }
    return files;
  };
  const auto before = saves();
  ASSERT_FALSE(before.at(MOSysSave::kFileName).empty());
  ASSERT_GE(before.size(), 3u);
  const int32_t lastAuto = system.lastAutoSaveSlot;
  const uint32_t ring = system.autoSaveRing;
  const int32_t lastSave = system.lastSaveSlot;

  ASSERT_TRUE(ClickTo(h, 221, 632, 300, [] { return On(kStageMemory); }));
  for (int32_t scene = 1; scene <= 3; ++scene) {
    Settle(h, 30);
    ASSERT_TRUE(ClickTo(h, 188 + 216 * (scene - 1), 197, 200, [] { return On(kStagePlay); })) << scene;
    EXPECT_EQ(g_sysSave.GetGameData()->replayScene, scene);
    // Through the scene (its flow mark and its end) back to the list.
    ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [] { return On(kStageMemory); }, 25)) << scene;
  }
  EXPECT_TRUE(saves() == before) << "a replay wrote into the player's saves";
  EXPECT_EQ(system.lastAutoSaveSlot, lastAuto);
  EXPECT_EQ(system.autoSaveRing, ring);
  EXPECT_EQ(system.lastSaveSlot, lastSave);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  Quit(h);
}

// Pixels of the w x h place at (x, y) on screen that differ from the sheet's
// cell at (cellX, cellY).
int PixelsOff(const testing_support::PlayHarness& h, const plat::gfx::Picture& sheet, uint32_t x, uint32_t y,
              uint32_t cellX, uint32_t cellY, uint32_t w, uint32_t ht) {
  int off = 0;
  for (uint32_t j = 0; j < ht; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t shown = h.Pixel(x + i, y + j);
      const uint32_t cell = sheet.pixels[(cellY + j) * sheet.width + cellX + i];
      off += (shown & 0xFFFFFF) != (cell & 0xFFFFFF);
    }
  return off;
}

// The new mark's place on row r (86, 141 + 58r) against the mark's cell at
// (2, cellY).
int MarkPixelsOff(const testing_support::PlayHarness& h, const plat::gfx::Picture& sheet, int row, uint32_t cellY) {
  return PixelsOff(h, sheet, 86, 141 + 58 * row, 2, cellY, 29, 12);
}

// Row r's delete button (29, 146 + 58r) against its cell at (33, cellY).
int DeletePixelsOff(const testing_support::PlayHarness& h, const plat::gfx::Picture& sheet, int row, uint32_t cellY) {
  return PixelsOff(h, sheet, 29, 146 + 58 * row, 33, cellY, 56, 9);
}

// Whether row r's delete button on screen carries an x: a 7x7 square of the
// bar whose two diagonals stand apart from the rest of it, each pixel on them
// at least 64 levels brighter (or each darker) than every other pixel of the
// square. A plain bar's rows are even across, so no square of it passes.
bool DeleteShowsCross(const testing_support::PlayHarness& h, int row) {
  constexpr uint32_t kSide = 7, kW = 56, kH = 9;
  auto luma = [](uint32_t rgb) {
    return static_cast<int>((299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000);
  };
  for (uint32_t y = 0; y + kSide <= kH; ++y)
    for (uint32_t x = 0; x + kSide <= kW; ++x) {
      int onMin = 255, onMax = 0, offMin = 255, offMax = 0;
      for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i) {
          const int l = luma(h.Pixel(29 + x + i, 146 + 58 * row + y + j));
          if (i == j || i + j == kSide - 1) {
            onMin = std::min(onMin, l), onMax = std::max(onMax, l);
          } else {
            offMin = std::min(offMin, l), offMax = std::max(offMax, l);
          }
        }
      if (onMin - offMax >= 64 || offMin - onMax >= 64) return true;
    }
  return false;
}

class SampleNewMark : public SampleLoad {
 protected:
  // The page on screen shows the mark of `sheet` on `row` alone, with the
  // pointer off the rows and on that row; the first frame is saved as
  // screen-NAME.png when MORVELIN_PLAY_FRAMES names a folder.
  void ExpectMark(PlayHarness& h, const std::string& sheetName, int row, const std::string& name) {
    SCOPED_TRACE(name);
    plat::gfx::Picture sheet;
    const std::string png = dir.Read("cg/" + sheetName + ".png");
    ASSERT_EQ(plat::gfx::DecodePicture(png.data(), png.size(), &sheet), plat::gfx::Result::Ok);
    Hover(h, 600, 400);
    Settle(h, 30);
    if (const char* d = std::getenv("MORVELIN_PLAY_FRAMES")) h.SaveFrame(std::string(d) + "/screen-" + name + ".png");
    for (int r = 0; r < 10; ++r) {
      if (r == row) {
        EXPECT_EQ(MarkPixelsOff(h, sheet, r, 469), 0);
      } else {
        EXPECT_GT(MarkPixelsOff(h, sheet, r, 469), 29 * 12 / 2) << "row " << r << " is marked too";
      }
      // The row's delete button, under the row too, is seen through it,
      // with its x.
      EXPECT_EQ(DeletePixelsOff(h, sheet, r, 469), 0) << "delete button of row " << r;
      EXPECT_TRUE(DeleteShowsCross(h, r)) << "no x on the delete button of row " << r;
    }
    Hover(h, 122, 136 + 58 * row);
    Settle(h, 10);
    EXPECT_EQ(MarkPixelsOff(h, sheet, row, 483), 0) << "with the pointer on the row";
    Hover(h, 57, 150 + 58 * row);
    Settle(h, 10);
    EXPECT_EQ(DeletePixelsOff(h, sheet, row, 480), 0) << "with the pointer on the delete button";
    EXPECT_TRUE(DeleteShowsCross(h, row)) << "no x on the hovered delete button";
  }
};

// The mark lies under the row buttons and is seen through their pictures: on
// the row just saved, on the load screen's page of it and on the auto-save
// page's newest row; so are the rows' delete buttons, each with its x.
TEST_F(SampleNewMark, ShowsOnTheNewestSaveAndTheNewestAutoSave) {
  PlayHarness h(16, 100000, false);
  Start(h);
  NewGame(h, 0);
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [] { return g_sysConfig.GetData()->lastAutoSaveSlot >= 100; }, 25));
  // Slot 3 of the first page, by hand.
  ASSERT_TRUE(ClickTo(h, 500, 200, 1500, Reading, 25));
  h.PressKey(h.FrameNumber(), 'S');
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageSave); }));
  Settle(h, 30);
  ASSERT_TRUE(ClickTo(h, 122, 136 + 58 * 2, 200, [] { return g_sysSave.IsSlotUsed(2); }));
  ExpectMark(h, "spSaveButton", 2, "save-new");
  h.Click(h.FrameNumber(), 600, 400, 2);
  ASSERT_TRUE(RunTo(h, 120, Reading));

  h.PressKey(h.FrameNumber(), 'L');
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageLoad); }));
  ExpectMark(h, "spLoadButton", 2, "load-new");
  ClickOnce(h, 759, 47);
  ExpectMark(h, "spLoadButton", g_sysConfig.GetData()->lastAutoSaveSlot - 100, "load-auto-new");
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  Quit(h);
}

}  // namespace
