// The save and system files on the whole program with a copy of the sample
// game, headless: a start after an auto-save cut off before the system file,
// and a game folder moved and replaced while playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "graphics/GDShow.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "tests/app/RecordFileSupport.h"
#include "SamplePlay.h"

namespace {

namespace fs = std::filesystem;

class SampleSaveFiles : public SamplePlay {
 protected:
  // The first chapter from the title, clicked on to its auto-save (after its
  // first choice); the slot it wrote.
  int32_t PlayToTheAutoSave(PlayHarness& h) {
    const int32_t before = System().lastAutoSaveSlot;
    EXPECT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
    EXPECT_TRUE(ClickTo(h, 500, 200, 3000, [&] { return System().lastAutoSaveSlot != before; }, 25));
    return System().lastAutoSaveSlot;
  }
  static MOSystemData& System() { return *g_sysConfig.GetData(); }
  // Every file below a folder of the test's, by name, with its bytes.
  std::map<std::string, std::string> Contents(const std::string& folder) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir / folder))
      if (e.is_regular_file()) out[e.path().string()] = dir.Read(e.path().string().substr(dir.path().size() + 1));
    return out;
  }
  // The block of one of the game's files below the test's folder, decoded;
  // zeroed when it does not decode to `size` bytes.
  template <typename Block>
  std::unique_ptr<Block> Decoded(const std::string& name, size_t size = sizeof(Block)) const {
    const std::string plain = record_support::DecodeFile(dir.Read(name), true);
    auto block = std::make_unique<Block>();
    EXPECT_EQ(plain.size(), size) << name;
    if (plain.size() == size) std::memcpy(static_cast<void*>(block.get()), plain.data(), std::min(size, sizeof(Block)));
    return block;
  }
};

// The game was killed after an auto-save's slot was written and before the
// ring reached the system file: the next start goes on after that slot, and
// the next auto-save takes the slot after it.
TEST_F(SampleSaveFiles, AnAutoSaveCutOffBeforeTheSystemFileIsNotTheNextOneOverwritten) {
  {
    PlayHarness h(16, 100000, false);
    Start(h);
    ASSERT_EQ(PlayToTheAutoSave(h), 100);
    Quit(h);
  }
  // The system file as it was before that auto-save.
  System().autoSaveRing = 0;
  System().lastAutoSaveSlot = -1;
  ASSERT_TRUE(g_sysConfig.Save());
  const std::string saved = dir.Read(MOSysSave::kFileName);

  PlayHarness h(16, 500000, false);
  Start(h);
  EXPECT_EQ(System().autoSaveRing, 1u);
  EXPECT_EQ(System().lastAutoSaveSlot, 100);
  EXPECT_EQ(PlayToTheAutoSave(h), 101);
  const std::string after = record_support::DecodeFile(dir.Read(MOSysSave::kFileName), true);
  const std::string before = record_support::DecodeFile(saved, true);
  ASSERT_EQ(after.size(), sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_TRUE(after.compare(100 * sizeof(MOSaveSlot), sizeof(MOSaveSlot), before, 100 * sizeof(MOSaveSlot),
                            sizeof(MOSaveSlot)) == 0)
      << "the auto-save cut off was overwritten";
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  Quit(h);
}

// `mv game moved; cp -a sample game` while playing: the auto-save after it,
// its picture and the system file at the exit go to the folder the game
// holds, wherever it went; the folder put in its place stays as it was.
TEST_F(SampleSaveFiles, AGameFolderMovedAndReplacedWhilePlayingKeepsItsOwnFiles) {
  fs::copy(testing_support::SampleGameDir(), dir / "game", fs::copy_options::recursive);
  PlayHarness h(16, 100000, false);
  Start(h, dir / "game");
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  Settle(h, 120);
  fs::rename(dir / "game", dir / "moved");
  fs::copy(testing_support::SampleGameDir(), dir / "game", fs::copy_options::recursive);
  const auto newcomer = Contents("game");
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [] { return System().lastAutoSaveSlot == 100; }, 25));
  Quit(h);

  EXPECT_TRUE(Contents("game") == newcomer) << "the folder put in the game's place was written to";
  // Slots 0 to 100 of the save file, and the system file.
  const auto slots = Decoded<std::array<MOSaveSlot, 101>>("moved/" + std::string(MOSysSave::kFileName),
                                                          sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_EQ((*slots)[100].used, 1);
  const auto system = Decoded<MOSystemData>("moved/" + std::string(MOSysConfig::kFileName));
  EXPECT_EQ(system->lastAutoSaveSlot, 100);
  EXPECT_EQ(system->autoSaveRing, 1u);
  EXPECT_TRUE(dir.Exists("moved/cg/pSaveThumb100.png"));
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// The game in a folder of any name, started on it as --game-dir starts it
// (the program directory comes from the executable's folder the same way):
// the opening movie plays from the folder, and the auto-save, its picture and
// the system file at the exit land in it.
class SampleFolderName : public SampleSaveFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleFolderName, PlaysItsMovieAndSavesInIt) {
  const std::string name = GetParam();
  fs::copy(testing_support::SampleGameDir(), dir / name, fs::copy_options::recursive);
  PlayHarness h(16, 100000, false);
  Start(h, dir / name);
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  EXPECT_TRUE(RunTo(h, 120, [] { return g_dshow.IsVideoOpen(); })) << "the opening movie did not open";
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [] { return System().lastAutoSaveSlot == 100; }, 25));
  Quit(h);
  const auto slots = Decoded<std::array<MOSaveSlot, 101>>(name + "/" + MOSysSave::kFileName,
                                                          sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_EQ((*slots)[100].used, 1);
  EXPECT_TRUE(dir.Exists(name + "/cg/pSaveThumb100.png"));
  EXPECT_EQ(Decoded<MOSystemData>(name + "/" + MOSysConfig::kFileName)->lastAutoSaveSlot, 100);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// UTF-8 Japanese with a space, a character with no Shift-JIS form, Latin-1
// and Shift-JIS bytes, a Shift-JIS form with a 0x5C trail byte, spaces.
INSTANTIATE_TEST_SUITE_P(Names, SampleFolderName,
                         ::testing::Values("\u30b2\u30fc\u30e0 \u4f53\u9a13\u7248", "caf\u00e9", "caf\xe9",
                                           "\x83Q\x81[\x83\x80", "\u30bd\u30d5\u30c8 \u8868", "two words"));

}  // namespace
