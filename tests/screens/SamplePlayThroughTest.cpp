// The whole program on the generated game, headless: it starts, runs frames
// on the driven clock, visits every screen without a missing-picture box,
// writes its system file and ends when the window closes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/MOInputControl.h"
#include "app/MOStage.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "graphics/MOSystemData.h"
#include "scenario/MOSysSelect.h"
#include "screens/GameRun.h"
#include "screens/MOStageConfig.h"
#include "screens/MOStageSound.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using GameRun = gamerun::GameRun;

TEST_F(GameRun, StartsOnTheGameRunsFramesAndQuitsWhenTheWindowCloses) {
  ASSERT_TRUE(Start());
  ASSERT_NE(MOGetWindow(), nullptr);
  harness->At(40, [] { plat::headless::InjectClose(); });
  EXPECT_FALSE(RunUntil(100)) << "the close ended the loop";
  EXPECT_GE(harness->FrameNumber(), 40);
  EXPECT_GE(harness->Presents(), 40);
  EXPECT_EQ(MOShutDown(), kExitOk);
  EXPECT_TRUE(boxes.empty()) << BoxesText();
  // The shutdown wrote the system file into the game folder, scrambled: the
  // settings block, in the window mode the run used.
  EXPECT_EQ(ReadFile(dir / MOSysConfig::kFileName).substr(0, 4), std::string("\0\0\0\x01", 4));
  const std::string system = Decoded(MOSysConfig::kFileName);
  ASSERT_EQ(system.size(), sizeof(MOSystemData));
  EXPECT_EQ(reinterpret_cast<const MOSystemData*>(system.data())->displayMode, 0);
}

// Every screen entered in turn (the music room and the flow chart too, which
// no screen opens), past its curtain and entry fade, with a click and a move
// on the way.
TEST_F(GameRun, EveryScreenShowsWithoutAMissingPictureOrSound) {
  ASSERT_TRUE(Start());
  const int32_t screens[] = {kStageLogo, kStageTitle, kStageArt,  kStageMemory, kStageMusic,  kStagePlay,
                             kStageSave, kStageLoad,  kStageConfig, kStageSound, kStageFlow, kStageEnding};
  for (int32_t id : screens) {
    SCOPED_TRACE(id);
    g_sysMain.ChangeStage(id, kStageTitle, true);
    ASSERT_TRUE(Frames(25));
    harness->Click(harness->FrameNumber() + 2, 512, 384);
    harness->MoveMouse(harness->FrameNumber() + 5, 100, 700);
    ASSERT_TRUE(Frames(20));
  }
  EXPECT_EQ(Quit(), kExitOk);
  EXPECT_TRUE(boxes.empty()) << BoxesText();
}

// The menu screens at rest, with the pointer over one of their buttons or
// over none: once what the pointer brought up (a scenario picture, a hover
// frame and scene title, a help strip, the save page, the chart's help text)
// has settled, a frame sends nothing new to the window.
TEST_F(GameRun, MenuScreensAtRestSendNothingNew) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frames(10));
  // Scenes with titles to show in the replay list.
  for (int32_t& unlocked : g_sysConfig.GetData()->sceneUnlocked) unlocked = 1;
  // The centre of the first enabled button with a help strip.
  auto stripButton = [](int32_t (*strip)(int32_t), int* x, int* y) {
    for (int32_t id = 0; id < 256; ++id) {
      const MOHitRect& r = g_inputControl.GetHitRect(id);
      if (!r.enabled || strip(id) < 0) continue;
      *x = r.x + r.width / 2;
      *y = r.y + r.height / 2;
      return;
    }
  };
  struct Case {
    int32_t stage;
    int x, y;
    int32_t (*strip)(int32_t);
    bool wide = false;  // in the wide full screen, the side panels beside the canvas
  };
  const Case cases[] = {
      {kStageTitle, 221, 68, nullptr},  {kStageTitle, 900, 700, nullptr}, {kStageArt, 188, 197, nullptr},
      {kStageMemory, 188, 197, nullptr}, {kStageMemory, 900, 40, nullptr}, {kStageSave, 120, 136, nullptr},
      {kStageSave, 600, 740, nullptr},   {kStageLoad, 600, 740, nullptr},  {kStageConfig, 0, 0, MOStageConfig::HelpStrip},
      {kStageSound, 0, 0, MOStageSound::HelpStrip}, {kStageFlow, 900, 700, nullptr},
      {kStageTitle, 221, 68, nullptr, true},
  };
  for (const Case& c : cases) {
    if (c.wide) g_sysMain.SetWideFullScreen(false);
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " at " << c.x << ", " << c.y);
    g_sysMain.ChangeStage(c.stage, kStageTitle, true);
    ASSERT_TRUE(Frames(40));
    int x = c.x, y = c.y;
    if (c.strip) stripButton(c.strip, &x, &y);
    harness->MoveMouse(harness->FrameNumber(), x, y);
    ASSERT_TRUE(Frames(40));
    for (int frame = 0; frame < 5; ++frame) {
      ASSERT_TRUE(Frames(1));
      EXPECT_TRUE(MOGetWindow()->Picture().LastChanged().empty()) << "frame " << frame;
    }
    if (c.wide) {
      EXPECT_EQ(MOGetWindow()->Picture().Width(), 1280u);
    }
  }
  EXPECT_EQ(Quit(), kExitOk);
  EXPECT_TRUE(boxes.empty()) << BoxesText();
}

}  // namespace

namespace {

// Pixels of the last frame in a rectangle that are near white in every
// channel: text drawn at full strength.
int WhitePixels(const testing_support::PlayHarness& h, uint32_t x0, uint32_t y0, uint32_t w, uint32_t hgt) {
  int n = 0;
  for (uint32_t y = y0; y < y0 + hgt; ++y)
    for (uint32_t x = x0; x < x0 + w; ++x) {
      const uint32_t p = h.Pixel(x, y);
      n += ((p >> 16) & 0xFF) >= 0xE0 && ((p >> 8) & 0xFF) >= 0xE0 && (p & 0xFF) >= 0xE0;
    }
  return n;
}

using GameRun = gamerun::GameRun;

// The settings screen as a player sees it: the section labels under the help
// hotspots readable, the font names under the list's rows at full strength,
// and no text on the slider tracks (the sample field shares their place).
TEST_F(GameRun, SettingsScreenShowsLabelsFontNamesAndPlainTracks) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frames(10));
  g_sysMain.ChangeStage(kStageConfig, kStageTitle, true);
  ASSERT_TRUE(Frames(60));
  harness->MoveMouse(harness->FrameNumber(), 1000, 300);
  ASSERT_TRUE(Frames(5));
  EXPECT_GT(WhitePixels(*harness, 38, 74, 104, 24), 20) << "display mode label";
  EXPECT_GT(WhitePixels(*harness, 508, 614, 272, 24), 20) << "window opacity label";
  EXPECT_GT(WhitePixels(*harness, 513, 201, 368, 28), 20) << "first font name";
  for (uint32_t y : {559u, 649u}) EXPECT_EQ(WhitePixels(*harness, 57, y, 401, 32), 0) << "track at " << y;
  EXPECT_EQ(WhitePixels(*harness, 527, 649, 401, 32), 0) << "opacity track";
  EXPECT_EQ(Quit(), kExitOk);
  EXPECT_TRUE(boxes.empty()) << BoxesText();
}

// Choices on screen when the program ends: their hit rectangles go with it.
TEST_F(GameRun, ShutdownReleasesTheChoiceListsHitRectangles) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frames(10));
  g_sysSelect.SetCounts(2, 2);
  g_sysSelect.AddChoice(0, 0, "a");
  g_sysSelect.AddChoice(1, 1, "b");
  g_sysSelect.ShowChoices();
  ASSERT_EQ(g_inputControl.GetHitRect(MOSysSelect::kFirstButtonId).enabled, 1);
  EXPECT_EQ(Quit(), kExitOk);
  for (int32_t id = MOSysSelect::kFirstButtonId; id <= MOSysSelect::kLastHitRect; ++id)
    EXPECT_EQ(g_inputControl.GetHitRect(id).enabled, 0) << id;
  g_sysSelect.SetCounts(-1, -1);
}

// The gallery's category strip: its caption in the band above the filter
// buttons, not behind them.
TEST_F(GameRun, GalleryCategoryCaptionLiesAboveTheFilterButtons) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frames(10));
  g_sysMain.ChangeStage(kStageArt, kStageTitle, true);
  ASSERT_TRUE(Frames(60));
  EXPECT_GT(WhitePixels(*harness, 600, 681, 230, 14), 10);
  EXPECT_EQ(Quit(), kExitOk);
  EXPECT_TRUE(boxes.empty()) << BoxesText();
}

}  // namespace
