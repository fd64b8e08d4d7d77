// The whole program on a copy of the sample game, headless on a driven clock:
// settings and volumes changed from the title show in play and survive a
// restart; the gallery and the scene list show what playing unlocked, a
// movie plays and returns, and a replay plays its scene and returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "game/MOWinMain.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOSaveSlot.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "scenario/MOSysMessage.h"
#include "screens/MOStageArt.h"
#include "screens/MOStageConfig.h"
#include "screens/MOStageMemory.h"
#include "SamplePlay.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

namespace {

using testing_support::PlayHarness;

class SampleOptionsPlay : public SamplePlay {
 protected:
  static MOSystemData& Data() { return *g_sysConfig.GetData(); }
};

TEST_F(SampleOptionsPlay, SettingsAndVolumesShowInPlayAndSurviveARestart) {
  {
    PlayHarness h(16, 100000, false);
    Start(h);
    ASSERT_TRUE(ClickTo(h, 221, 425, 300, [] { return On(kStageConfig); }));
    Settle(h);
    ClickOnce(h, 727, 485);  // backlog one entry per page
    EXPECT_EQ(Data().backlogStyle, 1u);
    ClickOnce(h, 527 + 201, 665);  // window opacity
    EXPECT_EQ(Data().windowOpacity, MOStageConfig::OpacityFromKnob(201));
    ClickOnce(h, 57 + 401, 575);  // fastest text
    EXPECT_EQ(Data().textSpeed, 0u);

    h.PressKey(h.FrameNumber(), 'V');
    ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageSound); }));
    Settle(h);
    ClickOnce(h, 887, 175);  // voice b off
    EXPECT_EQ(Data().mute[10], 1);
    // The settings again, then back: the screen the settings came from.
    h.PressKey(h.FrameNumber(), 'C');
    ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageConfig); }));
    Settle(h);
    ClickOnce(h, 600, 400, 2);
    ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
    Quit(h);
  }
  {
    PlayHarness h(16, 500000, false);
    Start(h);
    EXPECT_EQ(Data().backlogStyle, 1u);
    EXPECT_EQ(Data().windowOpacity, MOStageConfig::OpacityFromKnob(201));
    EXPECT_EQ(Data().textSpeed, 0u);
    EXPECT_EQ(Data().mute[10], 1);
    ASSERT_TRUE(ClickTo(h, 221, 165, 300, [] { return On(kStagePlay); }));
    // The chapter opens on a voice of group b, which is muted.
    ASSERT_TRUE(RunTo(h, 240, [] { return g_sysMessage.GetCurrentMessage().find("\x89\xc4") != std::string::npos; }));
    Settle(h, 5);
    GDSound& sound = g_sysMain.GetSound();
    EXPECT_TRUE(sound.IsPlaying(kChannelVoice) != 1 || sound.GetVolume(kChannelVoice) <= -9999);
    Settle(h, 240);
    const MOLayer* window = g_layerControl.GetLayer(2310);
    ASSERT_TRUE(window->inUse);
    EXPECT_FLOAT_EQ(window->color[3], MOStageConfig::OpacityFromKnob(201));
    // The wheel opens the backlog page by page.
    h.Wheel(h.FrameNumber(), 120);
    Settle(h, 10);
    EXPECT_EQ(g_sysMain.GetStage(kStagePlay)->GetSubState(), kSubBacklogPage);
    Quit(h);
  }
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

TEST_F(SampleOptionsPlay, GalleryAndSceneListShowWhatPlayingUnlocked) {
  {
    PlayHarness h(16, 100000, false);
    Start(h);
    // The first chapter up to the end of its first scene.
    ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
    ASSERT_TRUE(ClickTo(h, 500, 400, 3000, [] { return Data().sceneUnlocked[1] && Data().pictureSeen[1]; }, 15));
    Quit(h);
  }
  PlayHarness h(16, 500000, false);
  Start(h);
  ASSERT_TRUE(ClickTo(h, 221, 563, 300, [] { return On(kStageArt); }));
  Settle(h, 40);
  auto* art = static_cast<MOStageArt*>(g_sysMain.GetStage(kStageArt));
  const int32_t percent = MOStageArt::CompletionPercent();
  EXPECT_GT(percent, 0);
  EXPECT_EQ(g_layerControl.GetLayer(2698)->sourceX, uint32_t(percent % 10) * 28 + 30);
  // The first group's thumbnail against the locked placeholder beside it.
  ASSERT_TRUE(art->IsSlotUsed(0));
  EXPECT_STREQ(art->GetSlotAtlas(0), "p_cgtn01");
  EXPECT_NE(h.Pixel(188, 180), h.Pixel(404, 180));
  EXPECT_GE(g_userInterface.FindEntry(MOStageArt::kSlotFirst), 0);

  ClickOnce(h, 188, 180);
  ASSERT_TRUE(RunTo(h, 20, [art] { return art->GetState() == MOStageArt::kStateViewer; }));
  EXPECT_TRUE(g_layerControl.GetLayer(MOStageArt::kViewerLayer)->inUse);
  h.PressKey(h.FrameNumber(), 27);
  ASSERT_TRUE(RunTo(h, 20, [art] { return art->GetState() == MOStageArt::kStateList; }));

  // The movie of the chapter's start plays looped and Esc returns to its page.
  Settle(h, 40);
  ClickOnce(h, 687, 649);
  ASSERT_EQ(art->GetArtMode(), 1);
  ASSERT_EQ(art->GetSlotMovie(0), 0);
  ClickOnce(h, 188, 180);
  ASSERT_TRUE(RunTo(h, 30, [art] { return art->GetState() == MOStageArt::kStateMovie; }));
  Settle(h, 30);
  h.PressKey(h.FrameNumber(), 27);
  ASSERT_TRUE(RunTo(h, 20, [art] { return art->GetState() == MOStageArt::kStateList; }));
  EXPECT_EQ(art->GetPage(), 0);
  ClickOnce(h, 600, 400, 2);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Settle(h);

  // The scene list: scene 1 replays alone and comes back here.
  ASSERT_TRUE(ClickTo(h, 221, 632, 300, [] { return On(kStageMemory); }));
  Settle(h, 40);
  auto* memory = static_cast<MOStageMemory*>(g_sysMain.GetStage(kStageMemory));
  ASSERT_EQ(memory->GetShownScene(0), 1);
  ClickOnce(h, 188, 180);
  ASSERT_TRUE(RunTo(h, 60, [] { return On(kStagePlay); }));
  EXPECT_EQ(g_sysSave.GetGameData()->replayScene, 1);
  ASSERT_TRUE(ClickTo(h, 500, 400, 3000, [] { return On(kStageMemory); }, 15));
  Settle(h);
  Quit(h);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

}  // namespace
