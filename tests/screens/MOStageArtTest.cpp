// The gallery: CG groups and their pages, filters and atlases, the counters
// and the completion digits, the viewer, movies and the list keys.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scenario/MODebugMode.h"
#include "scenario/MOSceSystem.h"
#include "screens/MOStageArt.h"
#include "tests/screens/ScreenTestSupport.h"

namespace screentest {
namespace {

// Checks how the gallery turns the defined CG and movie names and the seen marks into pages,
// slots, digits and viewer steps. A test writes its names through Define, sets marks in the system
// data, then calls Enter, which runs the first frame and expects the list state. Input reaches the
// stage as a focus followed by a key, and results are read from its getters and from the global
// layer and interface tables. Those globals outlive a test, so SetUp and TearDown reset the
// scenario system around each stage.
class ArtTest : public MenuTest {
 protected:
  // Both mark tables are zeroed, so CGs and movies start locked and a test unlocks just the
  // indexes it names. Reset comes last and puts the stage where one frame leads to the list; the
  // previous stage set before it is where Esc goes back to.
  void SetUp() override {
    MenuTest::SetUp();
    g_sceSystem.ResetForTests();
    MOSystemData& d = *g_sysConfig.GetData();
    std::memset(d.pictureSeen, 0, sizeof d.pictureSeen);
    std::memset(d.movieSeen, 0, sizeof d.movieSeen);
    art = new MOStageArt;
    g_sysMain.SetStage(kStageArt, art);
    art->SetPreviousStage(kStageTitle);
    art->Reset();
  }
  void TearDown() override {
    g_sysMain.SetStage(kStageArt, nullptr);
    g_sceSystem.ResetForTests();
    MenuTest::TearDown();
  }
  // One FCGNS line is written per CG and one FMVNS line per movie, so a name's place in its vector
  // is its index in the seen marks. An empty name still counts as a CG. A second call in the same
  // test replaces the earlier names: 19 CGs followed by Groups(14) must count 14.
  void Define(const std::vector<std::string>& cgs, const std::vector<std::string>& movies = {}) {
    std::string src;
    for (const std::string& c : cgs) src += "FCGNS \"" + c + "\"\n";
    for (const std::string& m : movies) src += "FMVNS \"" + m + "\"\n";
    dir.Write("morvelin_define.txt", src);
    ASSERT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompilePlay));
    ASSERT_EQ(g_sceSystem.GetCGCount(), static_cast<int32_t>(cgs.size()));
  }
  // Groups "evNNa" of one CG each.
  static std::vector<std::string> Groups(int n) {
    std::vector<std::string> out;
    char name[16];
    for (int i = 1; i <= n; ++i) {
      // The number lies within the first four bytes, "ev01" and "ev02", which is what makes each
      // name a group of its own.
      std::snprintf(name, sizeof name, "ev%02da", i);
      out.push_back(name);
    }
    return out;
  }
  void Enter() {
    Frame(art);
    ASSERT_EQ(art->GetState(), MOStageArt::kStateList);
  }
  // The target is chosen by focus, not by pointer position, so no hit rectangle is involved.
  void Click(int32_t id) {
    art->SetFocus(id);
    Press(art, kInputLeft);
  }
  // Marks go by CG index, not by group; with Groups(n) the two are the same.
  static void UnlockAll(int n) {
    for (int i = 0; i < n; ++i) g_sysConfig.GetData()->pictureSeen[i] = 1;
  }
  // The x of the first layer of a group cut at the sheet cell.
  static float XOfCell(int32_t group, uint32_t sx, uint32_t sy) {
    for (const MOLayer* l : texttest::GroupLayers(group))
      if (l->sourceX == sx && l->sourceY == sy) return l->x;
    // No expected position is negative, so a missing layer fails the comparison.
    return -1;
  }
  static bool InUse(int32_t layer) { return g_layerControl.GetLayer(layer)->inUse != 0; }

  MOStageArt* art = nullptr;
};

TEST_F(ArtTest, GroupsFollowTheFirstFourBytesIgnoringCase) {
  // "ev01a" and "EV01b" share a group, "ev02a" starts the second and the empty name the third. The
  // two "ev03" names start none, so the list fills slots 0 to 2 and leaves slot 3 unused.
  Define({"ev01a", "EV01b", "ev02a", "", "ev03a", "ev03b"});
  EXPECT_TRUE(art->IsGroupStart(0));
  EXPECT_FALSE(art->IsGroupStart(1));
  EXPECT_TRUE(art->IsGroupStart(2));
  EXPECT_TRUE(art->IsGroupStart(3));
  // After an empty name no group begins.
  EXPECT_FALSE(art->IsGroupStart(4));
  EXPECT_FALSE(art->IsGroupStart(5));
  UnlockAll(6);
  Enter();
  EXPECT_TRUE(art->IsSlotUsed(0));
  EXPECT_TRUE(art->IsSlotUsed(1));
  EXPECT_TRUE(art->IsSlotUsed(2));
  EXPECT_FALSE(art->IsSlotUsed(3));
}

TEST_F(ArtTest, PagesOfTwelveAndTheWheelWraps) {
  Define(Groups(25));
  UnlockAll(25);
  Enter();
  EXPECT_EQ(art->GetPageCount(), 3);
  for (int32_t t = 0; t < 3; ++t) EXPECT_GE(g_userInterface.FindEntry(t), 0);
  EXPECT_LT(g_userInterface.FindEntry(3), 0);
  // From page 0 the wheel wraps back to page 2, which holds just group index 24 in slot 0. Its
  // picture is in atlas 24 / 12 + 1 = 3, cell 24 mod 12 = 0.
  Press(art, kInputWheelUp);
  EXPECT_EQ(art->GetPage(), 2);
  EXPECT_TRUE(art->IsSlotUsed(0));
  EXPECT_FALSE(art->IsSlotUsed(1));
  EXPECT_STREQ(art->GetSlotAtlas(0), "p_cgtn03");
  EXPECT_EQ(art->GetSlotCell(0), 0);
  Press(art, kInputWheelDown);
  EXPECT_EQ(art->GetPage(), 0);
  Click(1);
  EXPECT_EQ(art->GetPage(), 1);
  // Slot 11 of page 1 is group index 23: atlas 23 / 12 + 1 = 2, cell 11.
  EXPECT_STREQ(art->GetSlotAtlas(11), "p_cgtn02");
  EXPECT_EQ(art->GetSlotCell(11), 11);
}

TEST_F(ArtTest, NoCgsGiveNoPagesAndZeroPercent) {
  Enter();
  EXPECT_EQ(art->GetPageCount(), 0);
  // With no CGs the percentage has a zero total, which must give 0 rather than a division by zero.
  EXPECT_EQ(MOStageArt::CompletionPercent(), 0);
  for (int32_t key : {int32_t(kInputWheelUp), int32_t(kInputWheelDown)}) {
    Press(art, key);
    EXPECT_EQ(art->GetPage(), 0);
  }
  EXPECT_FALSE(InUse(2697));
  // Digit d is cut at 28 * d + 30, so 30 is the digit 0.
  EXPECT_EQ(g_layerControl.GetLayer(2698)->sourceX, 30u);
}

TEST_F(ArtTest, FiltersKeepEachGroupsOwnAtlasCell) {
  // Categories by the second byte: M 1, N 2, S 3.
  std::vector<std::string> names;
  char name[16];
  for (int i = 1; i <= 15; ++i) {
    std::snprintf(name, sizeof name, "e%c%02da", "MNS"[(i - 1) % 3], i);
    names.push_back(name);
  }
  Define(names);
  UnlockAll(15);
  Enter();
  Click(MOStageArt::kFilterFirst + 2);
  EXPECT_EQ(art->GetFilter(), 2);
  EXPECT_EQ(art->GetPageCount(), 1);
  // Groups 2, 5, 8, 11, 14.
  const int32_t cells[] = {1, 4, 7, 10, 1};
  // The cell follows the group's index among all groups, not its slot in the filtered list. Slot 4
  // holds index 13, so it takes cell 1 of the second atlas.
  for (int32_t s = 0; s < 5; ++s) {
    EXPECT_EQ(art->GetSlotCell(s), cells[s]) << s;
    EXPECT_STREQ(art->GetSlotAtlas(s), s < 4 ? "p_cgtn01" : "p_cgtn02") << s;
  }
  EXPECT_FALSE(art->IsSlotUsed(5));
}

TEST_F(ArtTest, CountersAndCompletionDigits) {
  std::vector<std::string> names;
  for (char c = 'a'; c < 'a' + 12; ++c) names.push_back(std::string("eM01") + c);
  for (char c = 'a'; c < 'a' + 7; ++c) names.push_back(std::string("eN02") + c);
  Define(names);
  // Three marks fall in the first group's indexes 0 to 11 and three in the second's, 12 to 18.
  for (int i : {0, 1, 2, 12, 13, 14}) g_sysConfig.GetData()->pictureSeen[i] = 1;
  Enter();
  // 3 of 12: slash at x + 150; 3 of 7: at x + 166 (slots at x 88 and 304).
  std::vector<float> slashes;
  for (const MOLayer* l : texttest::GroupLayers(MOStageArt::kCounterGroup))
    if (l->sourceX == 2 && l->sourceY == 275) slashes.push_back(l->x);
  ASSERT_EQ(slashes.size(), 2u);
  EXPECT_FLOAT_EQ(slashes[0], 88 + 150);
  EXPECT_FLOAT_EQ(slashes[1], 304 + 166);
  // The tens digit stands 16 to the right of the slash, where the slash itself stands when the
  // total has one digit. A longer total therefore pushes the slash left.
  EXPECT_FLOAT_EQ(XOfCell(MOStageArt::kCounterGroup, 1 * 18 + 20, 275), 88 + 166);  // tens of 12
  // 6 of 19 CGs: 31 %.
  EXPECT_EQ(MOStageArt::CompletionPercent(), 31);
  // 600 / 19 is rounded down to 31; its tens digit 3 is in layer 2697.
  EXPECT_EQ(g_layerControl.GetLayer(2697)->sourceX, 3u * 28 + 30);
  EXPECT_FLOAT_EQ(g_layerControl.GetLayer(2700)->x, 964);

  struct Case {
    int unlocked;
    bool tens, hundreds;
  };
  Define(Groups(14));
  // The full gallery comes first, so digits of 100 left over from it would show up in the 7 %
  // case, where 100 / 14 is rounded down.
  for (const Case& c : {Case{14, false, true}, Case{1, false, false}}) {
    std::memset(g_sysConfig.GetData()->pictureSeen, 0, sizeof g_sysConfig.GetData()->pictureSeen);
    UnlockAll(c.unlocked);
    // The stage starts again and the picture layers are freed, so the layers in use belong to this
    // case alone.
    art->Reset();
    g_layerControl.FreeGroup(kGroupMenuPicture);
    Enter();
    EXPECT_EQ(InUse(2697), c.hundreds) << c.unlocked;
    EXPECT_EQ(InUse(2699), c.hundreds) << c.unlocked;
    EXPECT_TRUE(InUse(2698));
    EXPECT_TRUE(InUse(2700));
    if (c.hundreds) {
      EXPECT_FLOAT_EQ(g_layerControl.GetLayer(2697)->x, 883);
    }
  }
  EXPECT_EQ(MOStageArt::CompletionPercent(), 7);
  EXPECT_EQ(g_layerControl.GetLayer(2698)->sourceX, 7u * 28 + 30);
}

TEST_F(ArtTest, ViewerStepsThroughUnlockedCgsAndClosesOnTheLastPage) {
  Define(Groups(14));
  for (int i : {0, 5, 13}) g_sysConfig.GetData()->pictureSeen[i] = 1;
  Enter();
  // A locked group does nothing.
  Click(MOStageArt::kSlotFirst + 1);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateList);
  Click(MOStageArt::kSlotFirst + 5);
  ASSERT_EQ(art->GetState(), MOStageArt::kStateOpenViewer);
  Frame(art);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateViewer);
  EXPECT_TRUE(InUse(MOStageArt::kViewerLayer));
  // Stepping visits 0, 5 and 13 and wraps at both ends: right from 5 gives 13, Enter then gives 0,
  // and up goes back to 13.
  const int32_t steps[][2] = {{kInputRightArrow, 13}, {kInputEnter, 0}, {kInputUp, 13}, {kInputWheelUp, 5},
                              {kInputPageUp, 0}, {kInputPageUp, 13}};
  for (const auto& s : steps) {
    Press(art, s[0]);
    EXPECT_EQ(art->GetViewerIndex(), s[1]) << s[0];
    Frame(art);
  }
  // Closing goes to the page of the CG shown last.
  Press(art, kInputEsc);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateList);
  EXPECT_EQ(art->GetPage(), 1);
  // A single unlocked CG keeps itself.
  std::memset(g_sysConfig.GetData()->pictureSeen, 0, sizeof g_sysConfig.GetData()->pictureSeen);
  g_sysConfig.GetData()->pictureSeen[13] = 1;
  // The list is on page 1 after closing, so its slot 1 is CG 12 + 1 = 13.
  Click(MOStageArt::kSlotFirst + 1);
  Frame(art);
  Press(art, kInputRightArrow);
  EXPECT_EQ(art->GetViewerIndex(), 13);
}

TEST_F(ArtTest, MoviesFromIndexTwoHundredAreLockedAndEscReturnsToThePage) {
  std::vector<std::string> movies;
  for (int i = 0; i < 202; ++i) movies.push_back("m" + std::to_string(i) + ".mpg");
  Define({}, movies);
  for (int i : {0, 13, 199}) g_sysConfig.GetData()->movieSeen[i] = 1;
  EXPECT_FALSE(MOStageArt::IsMovieUnlocked(200));
  Enter();
  Click(MOStageArt::kModeMovie);
  EXPECT_EQ(art->GetArtMode(), 1);
  // 202 movies at twelve a page need 17 pages, the last one holding ten.
  EXPECT_EQ(art->GetPageCount(), 17);
  EXPECT_EQ(art->GetSlotMovie(0), 0);
  EXPECT_EQ(art->GetSlotMovie(1), -1);
  Click(1);
  // Id 1 is the second page's tab here, and slot 1 of that page is movie 12 + 1.
  EXPECT_EQ(art->GetSlotMovie(1), 13);
  EXPECT_STREQ(art->GetSlotAtlas(1), "p_mvtn02");
  // The last page: 199 unlocked, 200 and 201 locked.
  Click(MOStageArt::kFilterFirst);
  // Reaching page 16 by one wheel step shows that the filter click went back to page 0; from page
  // 1 the wheel would stop at 0.
  Press(art, kInputWheelUp);
  EXPECT_EQ(art->GetPage(), 16);
  // Page 16 starts at movie 192, so slots 7, 8 and 9 are 199, 200 and 201. A locked slot counts as
  // used but gives movie -1.
  EXPECT_EQ(art->GetSlotMovie(7), 199);
  EXPECT_EQ(art->GetSlotMovie(8), -1);
  EXPECT_TRUE(art->IsSlotUsed(9));
  Click(MOStageArt::kSlotFirst + 8);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateList);

  Click(MOStageArt::kSlotFirst + 7);
  ASSERT_EQ(art->GetState(), MOStageArt::kStateStartMovie);
  Frame(art);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateMovie);
  EXPECT_TRUE(g_sysMain.IsMovieRequested());
  // The step from 199 wraps to 0 past the two locked movies. The new movie goes through
  // kStateStartMovie again, so it needs a frame before the next key.
  Press(art, kInputDown);
  EXPECT_EQ(art->GetViewerIndex(), 0);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateStartMovie);
  Frame(art);
  Press(art, kInputLeftArrow);
  EXPECT_EQ(art->GetViewerIndex(), 199);
  Frame(art);
  Press(art, kInputEsc);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateList);
  EXPECT_EQ(art->GetPage(), 16);
  EXPECT_TRUE(g_sysMain.IsStopMovieRequested());
}

TEST_F(ArtTest, ListKeysAndBack) {
  Define(Groups(25));
  UnlockAll(25);
  Enter();
  struct Step {
    int32_t from, key, to;
  };
  // Ids 12 to 23 are three rows of four, and left and right wrap within a row. Down from the last
  // row splits by column, 21 to 39 but 22 to 40, and up from the first row goes to the current
  // page's tab. Focus -1 means nothing is selected yet.
  for (const Step& s : {Step{-1, kInputUp, 41}, Step{-1, kInputDown, 0}, Step{0, kInputLeftArrow, 2},
                        Step{2, kInputRightArrow, 0}, Step{12, kInputLeftArrow, 15}, Step{19, kInputRightArrow, 16},
                        Step{21, kInputDown, 39}, Step{22, kInputDown, 40}, Step{14, kInputUp, 0},
                        Step{32, kInputLeftArrow, 41}, Step{35, kInputRightArrow, 41}, Step{40, kInputDown, 32},
                        Step{41, kInputRightArrow, 32}, Step{16, kInputUp, 12}}) {
    art->SetFocus(s.from);
    Press(art, s.key);
    EXPECT_EQ(art->GetSelection(), s.to) << s.from << " key " << s.key;
  }
  Press(art, kInputEsc);
  EXPECT_EQ(art->GetState(), MOStageArt::kStateLeaving);
  EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStageTitle);
  EXPECT_EQ(g_sysMain.GetSwitchFrom(), kStageArt);
  // The screen is leaving, so this tab click must not change the page.
  Click(1);
  EXPECT_EQ(art->GetPage(), 0);
}

TEST_F(ArtTest, ArrowsFromTabsAndBetweenTheThreeRows) {
  Define(Groups(25));
  UnlockAll(25);
  Enter();
  Click(1);
  ASSERT_EQ(art->GetPage(), 1);
  struct Step {
    int32_t from, key, to;
  };
  // Page 1 is open, so up from slot 13 goes to tab 1; on page 0 the same key went to tab 0.
  for (const Step& s : {Step{0, kInputUp, 41}, Step{2, kInputDown, 12}, Step{12, kInputDown, 16},
                        Step{17, kInputDown, 21}, Step{23, kInputDown, 40}, Step{20, kInputUp, 16},
                        Step{13, kInputUp, 1}, Step{23, kInputRightArrow, 20}}) {
    art->SetFocus(s.from);
    Press(art, s.key);
    EXPECT_EQ(art->GetSelection(), s.to) << s.from << " key " << s.key;
  }
}

}  // namespace
}  // namespace screentest
