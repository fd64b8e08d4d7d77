// The scene replay list: listed scenes and pages, atlases by scene number,
// the counters, titles, and the start of a replay.
#include <cstring>
#include <string>
#include <vector>

#include "app/MOSysSave.h"
#include "graphics/MOSaveSlot.h"
#include "scenario/MODebugMode.h"
#include "scenario/MOSceSystem.h"
#include "screens/MOStageMemory.h"
#include "tests/screens/ScreenTestSupport.h"

namespace screentest {
namespace {

// Takes the play stage's place and records the sub state handed to it, so a test can see how a
// replay would start without running the game. The value -1 means none was set.
class SubStateStage : public MOStage {
 public:
  void Reset() override {}
  void SetSubState(int32_t value) override { subState = value; }
  int32_t subState = -1;
};

// Puts a fresh replay list at kStageMemory for each test. A test defines scenes, unlocks some, and
// then calls Enter, because the list is built from both during that first frame.
class MemoryTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    g_sceSystem.ResetForTests();
    // Unlock marks live in the shared system data, so marks from an earlier test would change
    // counters and thumbnails here.
    std::memset(System().sceneUnlocked, 0, sizeof System().sceneUnlocked);
    play = new SubStateStage;
    g_sysMain.SetStage(kStagePlay, play);
    memory = new MOStageMemory;
    g_sysMain.SetStage(kStageMemory, memory);
    memory->Reset();
  }
  void TearDown() override {
    g_sysMain.SetStage(kStageMemory, nullptr);
    g_sceSystem.ResetForTests();
    g_sysAnime.ResetForTests();
    MenuTest::TearDown();
  }
  // Scenes by number with their categories and texts.
  struct Scene {
    int n, category;
    std::string text;
  };
  // Writes one MemoryText line per scene after the extra definitions and loads the result. A
  // failed ASSERT in a helper leaves only the helper, so the test itself would still run on.
  void Define(const std::vector<Scene>& scenes, const std::string& extra = "") {
    std::string src = extra;
    for (const Scene& s : scenes)
      src += "MemoryText " + std::to_string(s.n) + " " + std::to_string(s.category) + " \"" + s.text + "\"\n";
    dir.Write("morvelin_define.txt", src);
    ASSERT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompilePlay));
  }
  static std::vector<Scene> Numbered(int first, int last, int categories = 1) {
    std::vector<Scene> out;
    // Categories go round from 1: with three of them, scenes 1, 4, 7 and 10 fall in category 1,
    // and scenes 2, 5, 8 and 11 in category 2.
    for (int n = first; n <= last; ++n) out.push_back({n, (n - 1) % categories + 1, "scene " + std::to_string(n)});
    return out;
  }
  void Unlock(std::initializer_list<int> scenes) {
    for (int n : scenes) System().sceneUnlocked[n] = 1;
  }
  void Enter() {
    Frame(memory);
    ASSERT_EQ(memory->GetState(), MOStageMemory::kStateList);
  }
  // Sets the focus directly and then presses the left button, so no pointer position is involved
  // and ids without a widget can be tried too.
  void Click(int32_t id) {
    memory->SetFocus(id);
    Press(memory, kInputLeft);
  }
  // Gives null when the slot has no widget, which is how tests recognise an empty slot. Otherwise
  // it points at the live entry and not at a copy, so later frames may change what it shows.
  static const MOUIPart* Slot(int32_t s) {
    const int32_t e = g_userInterface.FindEntry(MOStageMemory::kSlotFirst + s);
    return e < 0 ? nullptr : &g_userInterface.GetEntry(e);
  }
  static bool InUse(int32_t layer) { return g_layerControl.GetLayer(layer)->inUse != 0; }

  SubStateStage* play = nullptr;
  MOStageMemory* memory = nullptr;
};

// A page holds eight scenes, so 17 scenes need three pages and the last holds scene 17 alone.
// Wheel up on page 0 wraps to page 2, and wheel down from there returns to page 0.
TEST_F(MemoryTest, SeventeenScenesGiveThreePagesAndTheWheelWraps) {
  Define(Numbered(1, 17));
  Enter();
  EXPECT_EQ(memory->GetPageCount(), 3);
  Press(memory, kInputWheelUp);
  EXPECT_EQ(memory->GetPage(), 2);
  EXPECT_EQ(memory->GetShownScene(0), 17);
  EXPECT_EQ(memory->GetShownScene(1), -1);
  EXPECT_NE(Slot(0), nullptr);
  EXPECT_EQ(Slot(1), nullptr);
  Press(memory, kInputWheelDown);
  EXPECT_EQ(memory->GetPage(), 0);
}

TEST_F(MemoryTest, ListedScenesSkipGapsAndScenesOutsideOneTo199) {
  // Scene 0 is no scene; a gap does not hide the scenes after it.
  Define({{0, 1, "zero"}, {1, 1, "a"}, {2, 1, "b"}, {150, 1, "far"}, {199, 1, "last"}});
  Unlock({1, 150});
  Enter();
  // The list is packed: scenes 150 and 199 follow 2 directly, and -1 marks the first slot past the
  // end. Scene 0 is left out of the total as well, giving 4, of which 1 and 150 are unlocked.
  const int32_t expected[] = {1, 2, 150, 199, -1};
  for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(memory->GetShownScene(s), expected[s]) << s;
  EXPECT_EQ(MOStageMemory::SceneTotal(), 4);
  EXPECT_EQ(MOStageMemory::SceneUnlockedCount(), 2);
  // An empty slot is safe to hover and to decide.
  memory->SetFocus(MOStageMemory::kSlotFirst + 6);
  Frame(memory);
  EXPECT_EQ(texttest::GroupLayers(MOStageMemory::kTitleSlot).size(), 0u);
  Press(memory, kInputEnter);
  EXPECT_EQ(memory->GetState(), MOStageMemory::kStateList);
}

TEST_F(MemoryTest, ThumbnailsUseTheirOwnSceneNumbersAtlasUnderAFilter) {
  Define(Numbered(1, 12, 3));
  Unlock({2, 5, 8, 11, 10});
  Enter();
  // The first category tab narrows the list to 1, 4, 7 and 10, so slot number and scene number
  // part ways. Slot 3 must take its picture from scene 10, both for the texture name and for the
  // cell; using the slot number would show another scene's thumbnail.
  Click(MOStageMemory::kFilterFirst + 1);
  EXPECT_EQ(memory->GetFilter(), 1);
  // Category 1: scenes 1, 4, 7, 10; scene 10 is unlocked.
  ASSERT_EQ(memory->GetShownScene(3), 10);
  const MOUIPart* p = Slot(3);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->textureName, "p_metn02");
  EXPECT_FLOAT_EQ(p->cells[0][0], 204);
  EXPECT_FLOAT_EQ(p->cells[0][1], 2);
  // A locked scene: the placeholder, 5 left and up of the slot.
  p = Slot(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->textureName, "pMemory");
  EXPECT_FLOAT_EQ(p->x, 83);
}

// Layers 2699 and 2698 are the units and tens of the total, 2702 and 2701 those of the unlocked
// count. A digit d is cut from x = d * 28 + 30, so a total of 12 shows its 2 from 86. A tens layer
// exists only for counts of 10 or more, and the unlocked units move from 856 to 883 when the total
// has two digits.
TEST_F(MemoryTest, CountersWithAndWithoutTens) {
  struct Case {
    int total;
    std::vector<int> unlocked;
    float unitsX;
    bool totalTens, unlockedTens;
  };
  for (const Case& c : {Case{9, {1, 2, 3}, 856, false, false}, Case{12, {1, 2}, 883, true, false},
                        Case{14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 883, true, true}}) {
    std::memset(System().sceneUnlocked, 0, sizeof System().sceneUnlocked);
    // Frees the counter layers of the row before, so a tens digit found in use belongs to this
    // row. The reset then lets Enter build the list again from the new definitions.
    g_layerControl.FreeGroup(kGroupMenuPicture);
    Define(Numbered(1, c.total));
    for (int n : c.unlocked) System().sceneUnlocked[n] = 1;
    memory->Reset();
    Enter();
    EXPECT_FLOAT_EQ(g_layerControl.GetLayer(2702)->x, c.unitsX) << c.total;
    EXPECT_EQ(g_layerControl.GetLayer(2702)->sourceX, uint32_t(c.unlocked.size() % 10) * 28 + 30);
    EXPECT_FLOAT_EQ(g_layerControl.GetLayer(2699)->x, 964);
    EXPECT_EQ(g_layerControl.GetLayer(2699)->sourceX, uint32_t(c.total % 10) * 28 + 30);
    EXPECT_EQ(InUse(2698), c.totalTens) << c.total;
    EXPECT_EQ(InUse(2701), c.unlockedTens) << c.total;
    EXPECT_TRUE(InUse(2703));
  }
}

TEST_F(MemoryTest, TitlesShowOnlyForUnlockedScenesWithText) {
  Define({{1, 1, "Opening"}, {2, 1, "Locked"}, {3, 1, ""}});
  Unlock({1, 3});
  Enter();
  struct Case {
    int32_t slot;
    bool title;
  };
  // Slot 1 is locked and slot 2 has an empty text, so neither shows a title, though the hover
  // frame appears on both. Slot 0 comes round again to show that a title returns after it was
  // cleared.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{0, true}}) {
    memory->SetFocus(MOStageMemory::kSlotFirst + c.slot);
    Frame(memory);
    EXPECT_EQ(!texttest::GroupLayers(MOStageMemory::kTitleSlot).empty(), c.title) << c.slot;
    EXPECT_TRUE(InUse(MOStageMemory::kHoverLayer));
  }
  memory->SetFocus(-1);
  Frame(memory);
  EXPECT_TRUE(texttest::GroupLayers(MOStageMemory::kTitleSlot).empty());
}

TEST_F(MemoryTest, AReplayStartsFromAFreshRecordWithItsSceneNumber) {
  Define(Numbered(1, 6), "SetAnime Spin 0 spSelect 2 2 64 64 0 0 90 -1 2 0 1\n");
  // Leaves traces of an earlier game: a running animation, a backlog line, a music track and a
  // caption. The replay must start with none of them.
  g_sysAnime.Start("Spin", 0, 0, 64, 64, 7, 0, 1.0);
  ASSERT_TRUE(g_sysAnime.IsActive(7));
  Unlock({5});
  g_sysMessage.ShowMessage("", "", "before the replay", 0);
  ASSERT_GT(g_sysMessage.GetBacklogCount(), 0);
  g_sysSave.GetGameData()->musicTrack = 3;
  std::strcpy(g_sysSave.GetGameData()->caption, "old game");
  Enter();
  // A locked scene does nothing.
  Click(MOStageMemory::kSlotFirst + 3);
  EXPECT_EQ(memory->GetState(), MOStageMemory::kStateList);
  // Slot 4 holds scene 5, the only one unlocked. The number stored in the record is the scene's,
  // counted from 1, and not the slot's.
  Click(MOStageMemory::kSlotFirst + 4);
  EXPECT_EQ(memory->GetState(), MOStageMemory::kStateLeaving);
  EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStagePlay);
  EXPECT_EQ(g_sysMain.GetSwitchFrom(), kStageMemory);
  EXPECT_EQ(play->subState, kSubStart);
  const MOSaveSlot& r = *g_sysSave.GetGameData();
  EXPECT_EQ(r.replayScene, 5);
  EXPECT_EQ(r.musicTrack, 0);
  EXPECT_STRNE(r.caption, "old game");
  EXPECT_EQ(g_sysMessage.GetBacklogCount(), 0);
  // Animations are stopped, not only their layers freed.
  EXPECT_FALSE(g_sysAnime.IsActive(7));
  // Leaving: input is ignored.
  Click(MOStageMemory::kBack);
  EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStagePlay);
}

TEST_F(MemoryTest, ListKeysAndBack) {
  Define(Numbered(1, 17));
  Enter();
  struct Step {
    int32_t from, key, to;
  };
  // Ids 0 to 2 are the page tabs, 13 to 16 and 17 to 20 the two rows of slots, and the ids from 21
  // up the bottom row with 28 at its left end. Left and Right wrap within a row, as 13 to 16 and
  // 20 to 17 show. Each step sets its own starting focus, so the steps do not depend on one
  // another.
  for (const Step& s : {Step{-1, kInputUp, 28}, Step{-1, kInputLeftArrow, 13}, Step{0, kInputLeftArrow, 2},
                        Step{2, kInputRightArrow, 0}, Step{13, kInputLeftArrow, 16}, Step{20, kInputRightArrow, 17},
                        Step{17, kInputDown, 28}, Step{18, kInputDown, 21}, Step{20, kInputDown, 24},
                        Step{13, kInputUp, 0}, Step{21, kInputUp, 18}, Step{24, kInputRightArrow, 28},
                        Step{28, kInputUp, 17}, Step{28, kInputRightArrow, 21}}) {
    memory->SetFocus(s.from);
    Press(memory, s.key);
    EXPECT_EQ(memory->GetSelection(), s.to) << s.from << " key " << s.key;
  }
  // This is the right mouse button, not the arrow key of the table above, and it leaves for the
  // title from wherever the focus is.
  Press(memory, kInputRight);
  EXPECT_EQ(memory->GetState(), MOStageMemory::kStateLeaving);
  EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStageTitle);
  EXPECT_EQ(g_sysMain.GetSwitchFrom(), kStageMemory);
}

TEST_F(MemoryTest, ArrowsFromTabsAndBetweenTheTwoRows) {
  Define(Numbered(1, 17));
  Enter();
  // Opens the second page first, so that Up from slot 15 leads to tab 1. In the test above, on the
  // first page, Up from slot 13 leads to tab 0.
  Click(1);
  ASSERT_EQ(memory->GetPage(), 1);
  struct Step {
    int32_t from, key, to;
  };
  // Between the slot rows the column is kept, a step of 4: Down from 14 gives 18 and Up from 19
  // gives 15. Up from a tab wraps round to 28 at the bottom.
  for (const Step& s : {Step{0, kInputUp, 28}, Step{2, kInputDown, 13}, Step{14, kInputDown, 18},
                        Step{19, kInputDown, 22}, Step{19, kInputUp, 15}, Step{15, kInputUp, 1},
                        Step{2, kInputRightArrow, 0}}) {
    memory->SetFocus(s.from);
    Press(memory, s.key);
    EXPECT_EQ(memory->GetSelection(), s.to) << s.from << " key " << s.key;
  }
}

}  // namespace
}  // namespace screentest
