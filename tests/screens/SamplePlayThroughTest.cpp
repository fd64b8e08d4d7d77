// The whole program on the generated game, headless: it starts, runs frames
// on the driven clock, visits every screen without a missing-picture box,
// writes its system file and ends when the window closes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/MOStage.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "graphics/MOSystemData.h"
#include "screens/GameRun.h"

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

}  // namespace
