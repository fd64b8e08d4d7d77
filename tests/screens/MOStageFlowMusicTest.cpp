/*
 * Drives the flow chart screen and the music screen as a player would, through widget ids, key
 * codes and simulated frames, and checks the state, layers and stage switch that result. The flow
 * tests write a definition file, load it, and then let the screen build its chart from it. Which
 * points appear depends on global flags, and a jump also needs a used save slot of the same
 * number. Flags, definitions, animations and the display mode are shared by the whole process, so
 * tests put them back at the end.
 */
#include <string>

#include "app/MODisplayMode.h"
#include "graphics/MOSysAnime.h"
#include "scenario/MOSceSystem.h"
#include "screens/MOStageFlow.h"
#include "screens/MOStageLoad.h"
#include "screens/MOStageMusic.h"
#include "tests/screens/MenuTestSupport.h"

namespace {

using menutest::MenuTest;

class FlowTest : public MenuTest {
 protected:
  // The tests write straight into the shared system data, so all 1000 flags are zeroed here.
  // Otherwise a point passed in one test would show up as a node in the next one's chart.
  void TearDown() override {
    g_sceSystem.ResetForTests();
    g_sysAnime.ResetForTests();
    for (int n = 0; n < 1000; ++n) System().globalFlags[n] = 0;
    MenuTest::TearDown();
  }
  // Definitions "type id x y" per point, then the chart built.
  MOStageFlow* Open(const std::string& points, int32_t previous = kStagePlay) {
    // The order matters: the chart is built from the loaded definitions during the first frame, so
    // the file has to be written and loaded before the screen is installed. Flags and records must
    // also be set before calling this.
    dir.Write("morvelin_define.txt", points);
    EXPECT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompilePlay));
    auto* flow = Install<MOStageFlow>(kStageFlow, previous);
    Run(flow, 2);  // the build, then a poll that takes the cursor in
    EXPECT_EQ(flow->GetState(), MOStageFlow::kIdle);
    return flow;
  }
  // Presses go through the screen's own input slot and its poll.
  void Press(MOStageFlow* flow, int32_t code) {
    // OnInput only leaves the code in the input slot, and the frame after it acts on it. The slot
    // is then emptied so that a code the screen did not take cannot leak into the next press.
    flow->OnInput(code);
    Run(flow);
    g_inputControl.ClearKey();
  }
  void ClickNode(MOStageFlow* flow, int32_t id) {
    Point(flow, id);
    Run(flow);
    Press(flow, 1);
  }
};

// Node widgets are numbered from 258 in definition order, so points 101 to 106 own 258 to 263. A
// hidden point keeps its place in that numbering and still counts as a node, which is why the
// count is 6 with only three node widgets shown.
TEST_F(FlowTest, ShowsPassedPointsOfKnownTypesOnly) {
  for (int n : {101, 102, 103, 105}) System().globalFlags[n] = 1;
  System().globalFlags[104] = 0;
  System().globalFlags[106] = -3;
  auto* flow = Open(
      "FlowXYSet 0 101 100 100\nFlowXYSet 1 102 200 100\nFlowXYSet 3 103 300 100\nFlowXYSet 2 104 400 100\n"
      "FlowXYSet 7 105 500 100\nFlowXYSet 0 106 600 100\n");
  EXPECT_EQ(flow->GetNodeCount(), 6);
  EXPECT_TRUE(HasWidget(258));
  EXPECT_TRUE(HasWidget(259));
  EXPECT_TRUE(HasWidget(260));
  EXPECT_FALSE(HasWidget(261));  // flag 0
  EXPECT_FALSE(HasWidget(262));  // type 7 has no cell
  EXPECT_FALSE(HasWidget(263));  // negative flag
  for (int id = 0; id <= 4; ++id) EXPECT_TRUE(HasWidget(id)) << id;
  // Entry 259 belongs to the second definition, point 102 at x 200. At the starting zoom with no
  // scroll, the widget sits at the defined coordinate.
  const MOUIPart& node = g_userInterface.GetEntry(g_userInterface.FindEntry(259));
  EXPECT_EQ(node.x, 200.0f);
  EXPECT_EQ(node.cells[0][0], 316.0f);
}

TEST_F(FlowTest, JumpsOnlyToSlotsTheFileHolds) {
  // With confirmations off a click on a usable node jumps at once. With them on it would stop in
  // kJumpBox, as the next test shows.
  System().confirmations = 0;
  for (int n : {101, 102, 103}) System().globalFlags[n] = 1;
  ASSERT_TRUE(g_sysSave.SaveSlot(101));
  auto* flow = Open("FlowXYSet 0 101 100 100\nFlowXYSet 0 102 200 100\nFlowXYSet 3 103 300 100\n");
  ClickNode(flow, 260);  // type 3 never jumps
  EXPECT_EQ(flow->GetState(), MOStageFlow::kIdle);
  // A type 3 node must not even raise a message. Any box found here is reported with its text,
  // which also ensures that the count of one below comes from the empty slot 102 alone.
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  ClickNode(flow, 259);  // slot 102 holds nothing
  EXPECT_EQ(flow->GetState(), MOStageFlow::kIdle);
  EXPECT_EQ(g_sysMain.GetPendingLoadSlot(), -1);
  EXPECT_EQ(boxes.size(), 1u);
  ClickNode(flow, 258);
  EXPECT_EQ(g_sysMain.GetPendingLoadSlot(), 101);
  EXPECT_EQ(Target(), kStagePlay);
  EXPECT_EQ(From(), kFromFlowOfPlay);
  EXPECT_EQ(flow->GetState(), MOStageFlow::kLeaving);
}

TEST_F(FlowTest, JumpAsksWhenConfirmationsAreOn) {
  System().globalFlags[101] = 1;
  ASSERT_TRUE(g_sysSave.SaveSlot(101));
  auto* flow = Open("FlowXYSet 0 101 100 100\n");
  ClickNode(flow, 258);
  ASSERT_EQ(flow->GetState(), MOStageFlow::kJumpBox);
  // Escape (27) closes the question without a jump, and the chart must be usable again: the same
  // node is clicked a second time. Then Right (39) moves to the accepting answer and Enter (13)
  // takes it.
  Press(flow, 27);
  EXPECT_EQ(flow->GetState(), MOStageFlow::kIdle);
  EXPECT_TRUE(HasWidget(258));
  ClickNode(flow, 258);
  Press(flow, 39);
  Press(flow, 13);
  EXPECT_EQ(g_sysMain.GetPendingLoadSlot(), 101);
  EXPECT_EQ(flow->GetState(), MOStageFlow::kLeaving);
}

TEST_F(FlowTest, ZoomStaysAtLeastOneAndScrollIsClamped) {
  auto* flow = Open("");
  // Widget 1 zooms out, 0 zooms in and 2 returns to the starting zoom. Zooming out at 1.0 changes
  // nothing, so the next click gives 1.5 and a chart 2048 * 1.5 = 3072 wide.
  ClickNode(flow, 1);
  EXPECT_EQ(flow->GetZoom(), 1.0);
  ClickNode(flow, 0);
  EXPECT_EQ(flow->GetZoom(), 1.5);
  EXPECT_EQ(Layer(2301).width, 3072u);
  // The centre stays put: x = 0 * 1.5 + 512 * (1 - 1.5).
  EXPECT_EQ(Layer(2301).x, -256.0f);
  ClickNode(flow, 2);
  EXPECT_EQ(flow->GetZoom(), 1.0);
  struct Case { float x, y, cx, cy; };
  // At zoom 1 the scroll runs from -1024 to 0 in x and from -256 to 0 in y. The rows cover a value
  // past the upper end, one past the lower end, and one inside that passes unchanged.
  for (const Case& c : {Case{100, 100, 0, 0}, Case{-5000, -5000, -1024, -256}, Case{-300, -100, -300, -100}}) {
    float x = c.x, y = c.y;
    flow->ClampScroll(&x, &y);
    EXPECT_EQ(x, c.cx);
    EXPECT_EQ(y, c.cy);
  }
}

TEST_F(FlowTest, CurrentPointCarriesTheMarkerAndIsCentred) {
  System().globalFlags[102] = 1;
  // Local flag 90 holds the number of the current point. Point 102 at x 1500 is scrolled to the
  // middle of the view: 512 - 1500 = -988, so its widget lands at 1500 - 988 = 512. In y the limit
  // of -256 stops the chart first.
  Record().localFlags[90] = 102;
  WriteSheet(*sheets, "spAnime", 256, 256);
  Open("SetAnime FlowAnimeSel 1 spAnime 2 220 9 9 0 0 200 -1 4 11\nFlowXYSet 1 102 1500 1200\n");
  EXPECT_EQ(g_sysAnime.GetDefinitionCount(), 1);
  EXPECT_TRUE(g_sysAnime.IsActive(95));
  EXPECT_EQ(Layer(2301).x, -988.0f);
  EXPECT_EQ(Layer(2301).y, -256.0f);  // clamped
  const MOUIPart& node = g_userInterface.GetEntry(g_userInterface.FindEntry(259));
  EXPECT_EQ(node.x, 512.0f);
}

TEST_F(FlowTest, ResetKeepsThePlayersAutoSaves) {
  System().confirmations = 0;
  System().globalFlags[101] = 1;
  System().globalFlags[599] = 4;
  for (int n : {105, 150}) ASSERT_TRUE(g_sysSave.SaveSlot(n));
  auto* flow = Open("FlowXYSet 0 101 100 100\n");
  // Widget 3 resets the chart. Slot 105 survives while slot 150 is dropped, and flags at both ends
  // of the point range, 101 and 599, go back to 0 whatever value they held.
  ClickNode(flow, 3);
  EXPECT_TRUE(g_sysSave.IsSlotUsed(105));
  EXPECT_FALSE(g_sysSave.IsSlotUsed(150));
  EXPECT_TRUE(MOStageLoad::SlotOnDisk(105));
  EXPECT_EQ(System().globalFlags[101], 0);
  EXPECT_EQ(System().globalFlags[599], 0);
}

// Fills the chart with points 101 to 599, which is 499 nodes, to see that widget layers given out
// for so many nodes stop short of 5298 and 5299. The grid gives each point its own place: 101 goes
// to x 21 * 45 = 945, y 2 * 60 = 120.
TEST_F(FlowTest, AFullChartKeepsItsButtonsOffTheCurtain) {
  std::string points;
  for (int n = 101; n <= 599; ++n) {
    System().globalFlags[n] = 1;
    points += "FlowXYSet 0 " + std::to_string(n) + " " + std::to_string(n % 40 * 45) + " " +
              std::to_string(n / 40 * 60) + "\n";
  }
  auto* flow = Open(points);
  EXPECT_EQ(flow->GetNodeCount(), 499);
  for (int i = 0; i < g_userInterface.GetCount(); ++i) {
    const MOUIPart& p = g_userInterface.GetEntry(i);
    if (!p.inUse) continue;
    EXPECT_NE(p.layer, 5298) << p.hitId;
    EXPECT_NE(p.layer, 5299) << p.hitId;
  }
  EXPECT_EQ(Layer(5299).group, 109);
}

TEST_F(FlowTest, LeavesThroughItsOwnInput) {
  auto* flow = Open("", kStageTitle);
  Press(flow, 27);
  EXPECT_EQ(Target(), kStageTitle);
  EXPECT_EQ(From(), kFromFlowOfTitle);
  EXPECT_EQ(flow->GetState(), MOStageFlow::kLeaving);
  // Once the screen is leaving it must refuse input. Press has already emptied the slot, so a key
  // found down here could only come from this call.
  flow->OnInput(1);
  EXPECT_FALSE(g_inputControl.IsKeyDown());
}

class MusicTest : public MenuTest {
 protected:
  MOStageMusic* Open() {
    auto* music = Install<MOStageMusic>(kStageMusic, kStageTitle);
    Run(music);
    EXPECT_EQ(music->GetState(), MOStageMusic::kIdle);
    return music;
  }
};

TEST_F(MusicTest, BuildsTracksAndControls) {
  Open();
  // Ids 0 to 5 are the tracks, 19 goes back, 20 stops and 21 switches looping.
  for (int id : {0, 1, 2, 3, 4, 5, 19, 20, 21}) EXPECT_TRUE(HasWidget(id)) << id;
  EXPECT_EQ(LayerName(2301), "pMusic");
}

TEST_F(MusicTest, KeysFollowTheirTable) {
  struct Case { int32_t from, code, to; };
  // Each row is the selection before, the key code and the selection after, with -1 for no
  // selection. Up (38) and Down (40) run through the ring 0 to 5, 19, 20 and round to 0. Left (37)
  // and Right (39) link only 20 and 21, so Left on track 3 stays put.
  const Case cases[] = {{0, 38, 20},  {3, 38, 2},  {19, 38, 5}, {20, 38, 19}, {-1, 38, 19}, {4, 40, 5},
                        {5, 40, 19},  {19, 40, 20}, {20, 40, 0}, {-1, 40, 0},  {20, 37, 21}, {21, 39, 20},
                        {3, 37, 3}};
  for (const Case& c : cases) {
    // A new screen for each row keeps the selection of the row before from deciding the result.
    auto* music = Open();
    if (c.from >= 0) Point(music, c.from);
    Key(music, c.code);
    EXPECT_EQ(music->GetSelection(), c.to) << c.from << " " << c.code;
  }
}

TEST_F(MusicTest, TracksLoopStopAndBack) {
  auto* music = Open();
  Click(music, 21);  // no track: only the loop flag
  EXPECT_EQ(music->GetLoop(), 1);
  EXPECT_EQ(music->GetTrack(), -1);
  Click(music, 2);
  EXPECT_EQ(music->GetTrack(), 2);
  Click(music, 21);
  EXPECT_EQ(music->GetLoop(), 0);
  EXPECT_EQ(music->GetTrack(), 2);
  EXPECT_EQ(g_userInterface.GetEntry(g_userInterface.FindEntry(2)).toggle, 1);  // still selected
  Click(music, 20);
  EXPECT_EQ(music->GetTrack(), -1);
  Click(music, 19);
  EXPECT_EQ(Target(), kStageTitle);
  EXPECT_EQ(From(), kStageMusic);
  EXPECT_EQ(music->GetState(), MOStageMusic::kLeaving);
  // Forgets the switch already requested, so a target of -1 afterwards proves that Escape on a
  // leaving screen asks for nothing.
  ClearSwitch();
  Key(music, 27);
  EXPECT_EQ(Target(), -1);
}

TEST_F(MusicTest, WideModeClicksLand) {
  SetDisplayModeState(kDisplayWindow, true);
  auto* music = Open();
  g_sysMain.SetWideFullScreen(false);
  ASSERT_EQ(GetDisplayMode(), kDisplayWide);
  // Wide mode shifts the hit area 128 to the right of the widget's own x of 34. The clicks below
  // land only if the pointer and the rectangles use the same shift.
  EXPECT_EQ(g_inputControl.GetHitRect(19).x, 34 + 128);
  Click(music, 4);
  EXPECT_EQ(music->GetTrack(), 4);
  Click(music, 19);
  EXPECT_EQ(Target(), kStageTitle);
  // The display mode outlives the test, so it is put back for the tests that follow.
  g_sysMain.SetWindowed(false);
  SetDisplayModeState(kDisplayWindow, false);
}

}  // namespace
