// The whole program on a copy of the sample game, headless on a driven clock:
// the logo skipped by clicks, the title's first chapter, a save in the game,
// the load of that save, and the ending roll back to the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "game/MOWinMain.h"
#include "graphics/MOSaveSlot.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "SamplePlay.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

namespace {

using testing_support::PlayHarness;

class SampleMenuPlay : public SamplePlay {
 protected:
  static std::vector<uint32_t> Grab(PlayHarness& h) {
    std::vector<uint32_t> px;
    for (uint32_t y = 4; y < 768; y += 16)
      for (uint32_t x = 4; x < 1024; x += 16) px.push_back(h.Pixel(x, y));
    return px;
  }
  static int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
};

TEST_F(SampleMenuPlay, LogoTitleSaveQuitRestartLoadAndEnding) {
  std::vector<uint32_t> before;
  uint8_t music = 0;
  int32_t weather = 0;
  {
    PlayHarness h(16, 100000, false);
    Start(h);
    // The second chapter's button: a short one.
    ASSERT_TRUE(ClickTo(h, 221, 165, 300, [] { return On(kStagePlay); }));
    EXPECT_EQ(g_sysSave.GetGameData()->scenarioIndex, 1u);
    // Let the scene and its text settle, then remember the picture.
    RunTo(h, 240, [] { return false; });
    before = Grab(h);
    music = g_sysSave.GetGameData()->musicTrack;
    weather = g_sysSave.GetGameData()->weather;

    h.PressKey(h.FrameNumber(), 'S');
    ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageSave); }));
    RunTo(h, 30, [] { return false; });
    // Row 1 (slot 0): empty, so the banner and the write follow.
    ASSERT_TRUE(ClickTo(h, 122, 136, 200, [] { return g_sysSave.IsSlotUsed(0); }));
    RunTo(h, 10, [] { return false; });
    h.Click(h.FrameNumber(), 600, 400, 2);  // back to the game
    ASSERT_TRUE(RunTo(h, 120, [] { return On(kStagePlay); }));
    Quit(h);
  }
  {
    PlayHarness h(16, 500000, false);
    Start(h);
    // Load from the title: its button stops the title music.
    EXPECT_EQ(g_sysMain.IsChannelPlaying(g_sysMain.GetBgmHandle()), 1);
    ASSERT_TRUE(ClickTo(h, 221, 356, 300, [] { return On(kStageLoad); }));
    EXPECT_NE(g_sysMain.IsChannelPlaying(g_sysMain.GetBgmHandle()), 1);
    RunTo(h, 30, [] { return false; });
    ASSERT_TRUE(ClickTo(h, 122, 136, 200, [] { return On(kStagePlay); }));
    RunTo(h, 240, [] { return false; });
    EXPECT_EQ(g_sysSave.GetGameData()->musicTrack, music);
    EXPECT_NE(music, 0);
    const std::vector<uint32_t> after = Grab(h);
    // Only the falling particles, drawn afresh at random, may differ.
    EXPECT_EQ(g_sysSave.GetGameData()->weather, weather);
    EXPECT_LE(Differences(before, after), static_cast<int>(before.size()) * 3 / 100)
        << "the loaded game looks as it did when saved";

    // On to the end of the chapter, the ending roll, and back to the title.
    ASSERT_TRUE(ClickTo(h, 500, 400, 1500, [] { return On(kStageEnding); }, 25));
    RunTo(h, 60, [] { return false; });
    ASSERT_TRUE(ClickTo(h, 500, 400, 300, [] { return On(kStageTitle); }));
    Quit(h);
  }
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

}  // namespace
