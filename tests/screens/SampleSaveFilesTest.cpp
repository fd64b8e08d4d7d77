// The save and system files on the whole program with a copy of the sample
// game, headless: a start after an auto-save cut off before the system file.
#include <gtest/gtest.h>

#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "tests/app/RecordFileSupport.h"
#include "SamplePlay.h"

namespace {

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

}  // namespace
