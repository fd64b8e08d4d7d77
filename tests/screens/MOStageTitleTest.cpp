/*
 * Drives the title screen from its reset state through building, input and leaving, using the menu
 * fixture's frames, cursor moves and key presses. The results are read from shared globals:
 * widgets, layers, hit rectangles, the game record and the pending stage switch. Enter has to run
 * before any input, because the buttons exist only once the screen is built. Tests that try
 * several inputs install a new screen for each, since a screen that is leaving ignores further
 * input.
 */
#include "screens/MOStageTitle.h"

#include "graphics/MOSysAnime.h"
#include "graphics/MOTextureControl.h"
#include "app/MODisplayMode.h"
#include "tests/screens/MenuTestSupport.h"

namespace {

using menutest::MenuTest;

class TitleTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    title = Install<MOStageTitle>(kStageTitle, kStageLogo);
  }
  // The two idle frames after reset, then the build.
  void Enter() {
    // The third frame does the build. A failed ASSERT here returns from Enter alone, so the
    // calling test still runs on.
    Run(title, 2);
    EXPECT_EQ(title->GetState(), MOStageTitle::kBuild);
    Run(title);
    ASSERT_EQ(title->GetState(), MOStageTitle::kShown);
  }
  MOStageTitle* title = nullptr;
};

TEST_F(TitleTest, BuildsNineButtonsPictureAndCurtainOnEveryVisit) {
  // A stale value, so that the zero read after Enter shows the record was really cleared.
  Record().localFlags[7] = 5;
  Enter();
  for (int32_t id = 0; id <= 8; ++id) EXPECT_TRUE(HasWidget(id)) << id;
  EXPECT_EQ(Record().localFlags[7], 0);  // a fresh game record
  EXPECT_EQ(LayerName(2301), "pMenu");
  const MOLayer& curtain = Layer(5299);
  EXPECT_TRUE(curtain.inUse);
  EXPECT_GT(curtain.alpha, 0.9f);  // fading from opaque, not gone at once
  // Ten frames of 16 ms: the curtain has to drop from above 0.9 to below 0.6 within 160 ms.
  Run(title, 10);
  EXPECT_LT(Layer(5299).alpha, 0.6f);
  // Left and entered again: rebuilt, not a dead screen.
  title->SetState(0);
  // With widgets and layers gone, the checks below pass only if the next frame builds them again.
  g_userInterface.RemoveAll();
  g_layerControl.FreeAllLayers();
  Run(title);
  EXPECT_EQ(title->GetState(), MOStageTitle::kShown);
  EXPECT_TRUE(HasWidget(8));
  EXPECT_EQ(LayerName(2301), "pMenu");
}

TEST_F(TitleTest, ScenarioPictureFollowsTheFocusAndIsPutUpOnce) {
  Enter();
  const char* pictures[] = {"pMenuB", "pMenuC", "pMenuD"};
  for (int32_t id = 0; id < 3; ++id) {
    Point(title, id);
    Run(title);
    EXPECT_EQ(LayerName(2302), pictures[id]);
    EXPECT_EQ(Layer(2302).x, 424.0f);
    EXPECT_EQ(Layer(2302).width, 666u);
  }
  // The frames after keep the layer as it was put up (a picture put up
  // again would be loaded anew, with another handle), and only the layer
  // holds the picture.
  const MOTextureHandle shown = Layer(2302).texture;
  Run(title, 3);
  EXPECT_EQ(Layer(2302).texture, shown);
  EXPECT_EQ(g_textureControl.GetRefCount(shown), 1);
  // Buttons without a scenario picture: focus on them must free the layer, which also drops the
  // last reference to the texture.
  for (int32_t id : {3, 8}) {
    Point(title, id);
    Run(title);
    EXPECT_FALSE(Layer(2302).inUse) << id;
  }
  EXPECT_EQ(g_textureControl.GetRefCount(shown), 0);
}

TEST_F(TitleTest, ArrowKeysWrap) {
  Enter();
  struct Case { int32_t from, code, to; };
  // A start of -1 means nothing is selected yet, where Down goes to the first button and Up to the
  // last.
  const Case cases[] = {{-1, 40, 0}, {-1, 38, 8}, {0, 38, 8}, {8, 40, 0}, {3, 40, 4}, {3, 38, 2}};
  for (const Case& c : cases) {
    title = Install<MOStageTitle>(kStageTitle, kStageLogo);
    Enter();
    // Presses Down from + 1 times: none for -1, nine for 8, after which the tenth press wraps to
    // 0.
    for (int i = 0; i <= c.from; ++i) Key(title, 40);  // Down from none reaches 0 first
    ASSERT_EQ(title->GetSelection(), c.from);
    Key(title, c.code);
    EXPECT_EQ(title->GetSelection(), c.to) << c.from << " " << c.code;
    EXPECT_EQ(title->GetFocus(), c.to);
  }
}

TEST_F(TitleTest, ButtonsOpenTheirScreens) {
  struct Case { int32_t button, stage; };
  for (const Case& c : {Case{3, kStageLoad}, Case{4, kStageConfig}, Case{5, kStageSound}, Case{6, kStageArt},
                        Case{7, kStageMemory}}) {
    title = Install<MOStageTitle>(kStageTitle, kStageLogo);
    Enter();
    // Entering put up the curtain; this frees it and sets the target to -1, so what is read next
    // comes from the click.
    ClearSwitch();
    Click(title, c.button);
    EXPECT_EQ(Target(), c.stage) << c.button;
    EXPECT_EQ(From(), kStageTitle);
    EXPECT_EQ(title->GetState(), MOStageTitle::kLeaving);
    // Leaving: further input does nothing.
    ClearSwitch();
    // Button 4 opened the settings when the screen was shown, so a target still at -1 proves the
    // input was ignored.
    Click(title, 4);
    EXPECT_EQ(Target(), -1);
  }
  // Here the button field carries a key code, sent through Key without moving the cursor.
  for (const Case& c : {Case{'L', kStageLoad}, Case{'C', kStageConfig}, Case{'V', kStageSound}}) {
    title = Install<MOStageTitle>(kStageTitle, kStageLogo);
    Enter();
    ClearSwitch();
    Key(title, c.button);
    EXPECT_EQ(Target(), c.stage);
  }
}

TEST_F(TitleTest, NewGameRecordsTheScenarioAndStopsEveryAnimation) {
  Enter();
  g_sysAnime.Start("FlowAnime", 10, 10, 9, 9, 12, 0, 1.0);
  // The stop is checked only if the animation did start; otherwise IsActive would be false anyway.
  const bool started = g_sysAnime.IsActive(12);
  Click(title, 2);
  EXPECT_EQ(Target(), kStagePlay);
  EXPECT_EQ(Record().scenarioIndex, 2u);
  EXPECT_EQ(Record().localFlags[40], 2);
  if (started) {
    EXPECT_FALSE(g_sysAnime.IsActive(12));
  }
  EXPECT_EQ(play->GetSubState(), kSubStart);
  EXPECT_EQ(title->GetState(), MOStageTitle::kLeaving);
}

TEST_F(TitleTest, ExitAsksUnlessConfirmationsAreOff) {
  Enter();
  Click(title, 8);
  EXPECT_EQ(title->GetState(), MOStageTitle::kExitBox);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), 2);
  Key(title, 39);  // onto yes
  Key(title, 39);  // onto no
  Key(title, 13);
  EXPECT_EQ(title->GetState(), MOStageTitle::kShown);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), -1);
  EXPECT_TRUE(HasWidget(8));

  Key(title, 27);
  ASSERT_EQ(title->GetState(), MOStageTitle::kExitBox);
  Key(title, 2);  // closes
  EXPECT_EQ(title->GetState(), MOStageTitle::kShown);

  // With confirmations off, the same key skips the box and changes the stage number at once.
  System().confirmations = 0;
  ClearSwitch();
  Key(title, 27);
  EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
}

TEST_F(TitleTest, WideModeMovesTheHitRectanglesWithTheButtons) {
  Enter();
  SetDisplayModeState(kDisplayWindow, true);
  const int32_t before = g_inputControl.GetHitRect(3).x;
  g_sysMain.SetWideFullScreen(false);
  ASSERT_EQ(System().displayMode, 2);
  EXPECT_EQ(g_inputControl.GetHitRect(3).x, before + 128);
  ClearSwitch();
  // Click aims at the middle of the rectangle as it now stands, so the moved button must answer at
  // its new place.
  Click(title, 3);
  EXPECT_EQ(Target(), kStageLoad);
  // A mode change with the exit box open keeps both answers clickable.
  title = Install<MOStageTitle>(kStageTitle, kStageLogo);
  Enter();
  Click(title, 8);
  ASSERT_EQ(title->GetState(), MOStageTitle::kExitBox);
  g_sysMain.SetWindowed(false);
  g_sysMain.SetWideFullScreen(false);
  // Point requires an enabled rectangle, so this fails if the mode changes dropped the box's
  // answers.
  Click(title, MOSystemMessageBox::kNo);
  EXPECT_EQ(title->GetState(), MOStageTitle::kShown);
  // The display mode is global and outlives the test, so it is put back to a plain window.
  g_sysMain.SetWindowed(false);
  SetDisplayModeState(kDisplayWindow, false);
}

}  // namespace
