/*
 * Checks the system message box against real screen buttons, layers and hit rectangles. Most tests
 * build a small two-button screen, open the box by question id and then look at three things: the
 * layers drawn, which buttons still react, and which button the cursor hits. The box and the
 * interface are globals that outlive each test, so the fixture closes the box on both sides of a
 * test. The order in a mode change matters throughout: the screen is rebuilt first and the box
 * adds its buttons afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/MOStage.h"
#include "app/MOSysMain.h"
#include "app/MOSystemMessageBox.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOSystemData.h"
#include "tests/app/AppTestSupport.h"

namespace {

class MessageBoxTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteSheet("spMsgBoxBase", 1024, 768);
    WriteSheet("spMsgbox", 1024, 800);
    WriteSheet("screen", 128, 256);
    box.Close();
  }
  void TearDown() override {
    box.Close();
    AppTest::TearDown();
  }
  void SetConfirmations(uint8_t on) { g_sysMain.GetSystemData()->confirmations = on; }
  // A screen's build: its own buttons.
  void BuildScreen() {
    // The entries and the hit rectangles are held by separate globals, so both are cleared before
    // the screen's buttons 1 (plain) and 2 (a toggle that is off) are added.
    ui.RemoveAll();
    g_inputControl.DisableAllHitRects();
    ui.AddButton(1, 10, 10, 50, 40, 0, 0, "screen", -1, -1, -1, nullptr, 0, 1.0, 0);
    ui.AddButton(2, 10, 60, 50, 40, 0, 0, "screen", 0, -1, -1, nullptr, 0, 1.0, 0);
  }
  // A display-mode change: the screen rebuilds itself, then the box gets
  // its buttons back.
  void ModeChange() {
    // The rebuild wipes the box's buttons along with the screen's and leaves the new screen
    // buttons unlocked, so CreateButtons must come second: it puts 256 and 257 back and locks the
    // rest again.
    BuildScreen();
    box.CreateButtons();
  }
  // Walks the whole entry table instead of using FindEntry, which gives a single index and would
  // hide a button that was added twice.
  int32_t ButtonCount(int32_t id) {
    int n = 0;
    for (int32_t i = 0; i < ui.GetCount(); ++i)
      if (ui.GetEntry(i).inUse && !ui.GetEntry(i).subPart && ui.GetEntry(i).hitId == id) ++n;
    return n;
  }

  MOSystemMessageBox& box = g_systemMessageBox;
  MOUserInterface& ui = g_userInterface;
};

TEST_F(MessageBoxTest, OpenShowsTheQuestionCellOverALockedScreen) {
  SetConfirmations(1);
  struct Case {
    int32_t id;
    uint32_t sx, sy;
  } cases[] = {{0, 2, 334}, {3, 500, 392}, {10, 2, 624}};
  // Question cells lie in two columns 498 apart and rows 58 apart, starting at (2, 334). Id 3 is
  // row 1, column 1, so 2 + 498 = 500 and 334 + 58 = 392; id 10 is row 5, column 0, so 334 + 5 *
  // 58 = 624.
  for (const Case& c : cases) {
    BuildScreen();
    ASSERT_TRUE(box.Open(c.id));
    EXPECT_EQ(box.GetOpenId(), c.id);
    const MOLayer& q = Layer(MOSystemMessageBox::kLayerQuestion);
    EXPECT_EQ(q.sourceX, c.sx) << c.id;
    EXPECT_EQ(q.sourceY, c.sy) << c.id;
    EXPECT_EQ(q.sourceWidth, 496u);
    box.Close();
  }
  // The box is already closed here, yet its layers are still filled: Close does not free them,
  // their group has to be freed separately.
  for (int id : {5205, 5206, 5207}) {
    EXPECT_EQ(Layer(id).group, 113);
    EXPECT_TRUE(Layer(id).visible);
    EXPECT_NE(Layer(id).flags & kLayerFadeIn, 0u);
    EXPECT_TRUE(g_textureControl.GetTexture(Layer(id).texture));
  }
  EXPECT_EQ(Layer(5206).x, 192.0f);
  EXPECT_EQ(Layer(5206).sourceX, 2u);

  BuildScreen();
  ASSERT_TRUE(box.Open(2));
  EXPECT_FALSE(ui.IsEnabled(1));
  EXPECT_FALSE(ui.IsEnabled(2));
  EXPECT_TRUE(ui.IsEnabled(256));
  EXPECT_TRUE(ui.IsEnabled(257));
  EXPECT_FALSE(ui.OnClick(2));
  ui.Update(1);
  EXPECT_EQ(ui.GetState(1), 0);

  // Yes and no lie above the box and win the hit test.
  window.MoveTo(300, 380);
  EXPECT_EQ(g_inputControl.HitTest(nullptr), 256);
  window.MoveTo(600, 380);
  EXPECT_EQ(g_inputControl.HitTest(nullptr), 257);
  const MOUIPart& yes = ui.GetEntry(ui.FindEntry(256));
  EXPECT_GE(yes.layer, 5215);
  EXPECT_EQ(Layer(yes.layer).sourceY, 624u);
}

TEST_F(MessageBoxTest, DisplayModeChangeKeepsTheBoxAndTheLock) {
  SetConfirmations(1);
  BuildScreen();
  ASSERT_TRUE(box.Open(7));
  // The second pass starts from buttons the box itself put back, so a lock or button that survives
  // only one change is caught.
  for (int i = 0; i < 2; ++i) {
    ModeChange();
    EXPECT_EQ(box.GetOpenId(), 7);
    EXPECT_FALSE(ui.IsEnabled(1));
    EXPECT_FALSE(ui.IsEnabled(2));
    EXPECT_TRUE(ui.IsEnabled(256));
    EXPECT_EQ(ButtonCount(256), 1);
    EXPECT_EQ(ButtonCount(257), 1);
  }
  // Without a rebuild the buttons are replaced, not doubled.
  box.CreateButtons();
  EXPECT_EQ(ButtonCount(256), 1);
  EXPECT_TRUE(ui.IsEnabled(257));

  // Closing and the screen's refresh free everything.
  box.Close();
  g_layerControl.FreeGroup(MOSystemMessageBox::kGroup);
  BuildScreen();
  EXPECT_TRUE(ui.IsEnabled(1));
  EXPECT_EQ(ButtonCount(256), 0);
}

// A screen that rebuilds its buttons when the display mode changes.
class RebuildingStage : public MOStage {
 public:
  explicit RebuildingStage(std::function<void()> build) : build_(std::move(build)) {}
  void Reset() override {}
  void OnDisplayModeChanged() override { build_(); }

 private:
  std::function<void()> build_;
};

TEST_F(MessageBoxTest, StageManagerModeSwitchesKeepTheBoxOrAddNothing) {
  MOSysMain& m = g_sysMain;
  m.SetStage(13, new RebuildingStage([this] { BuildScreen(); }));
  m.SetStageNo(13);
  for (uint8_t confirmations : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "confirmations " << int{confirmations});
    SetConfirmations(confirmations);
    // Starting each pass from 0 makes the 1 expected below the result of SetFullScreen.
    m.GetSystemData()->displayMode = 0;
    BuildScreen();
    EXPECT_EQ(box.Open(3), confirmations == 1);
    m.SetFullScreen(true);
    EXPECT_EQ(m.GetSystemData()->displayMode, 1);
    m.SetWindowed(true);
    EXPECT_EQ(ButtonCount(256), confirmations);
    EXPECT_EQ(ButtonCount(257), confirmations);
    EXPECT_EQ(ui.IsEnabled(1), confirmations == 0);
    EXPECT_EQ(box.GetOpenId(), confirmations ? 3 : -1);
    box.Close();
  }
  // The stage's callback holds this fixture, so the manager is moved off stage 13 and the slot
  // emptied before the fixture goes away.
  m.SetStageNo(0);
  m.SetStage(13, nullptr);
  SetDisplayModeState(0, false);
}

TEST_F(MessageBoxTest, NothingShownWithConfirmationsOffOrANegativeId) {
  struct Case {
    uint8_t confirmations;
    int32_t id;
  } cases[] = {{0, 3}, {1, -1}, {0, -1}};
  for (const Case& c : cases) {
    SetConfirmations(c.confirmations);
    BuildScreen();
    EXPECT_FALSE(box.Open(c.id));
    EXPECT_EQ(box.GetOpenId(), -1);
    EXPECT_FALSE(Layer(5205).inUse);
    EXPECT_TRUE(ui.IsEnabled(1));
    ModeChange();  // no stray yes/no buttons
    EXPECT_EQ(ButtonCount(256), 0);
    EXPECT_EQ(ButtonCount(257), 0);
    EXPECT_EQ(g_inputControl.GetHitRect(256).enabled, 0);
  }
}

}  // namespace
