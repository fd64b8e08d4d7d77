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
#include "app/MOWinMain.h"
#include "graphics/MOSaveSlot.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

namespace {

using testing_support::PlayHarness;
using testing_support::SampleGameDir;

class SampleMenuPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(SampleGameDir(), dir.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(dir / "morvelin 0.1.0.lock");
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(plat::Cp932ToUtf8(text));
      return plat::kAnswerOk;
    });
    setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MORVELIN_LOCK_DIR");
    plat::SetMessageBoxSink(nullptr);
  }
  // Runs frames until `done` holds (true) or `limit` frames passed.
  bool RunTo(PlayHarness& h, int limit, const std::function<bool()>& done) {
    const int end = h.FrameNumber() + limit;
    bool reached = false;
    h.RunUntil(end, [&] {
      if (!MOLoopPass()) return false;
      reached = done();
      return !reached;
    });
    return reached;
  }
  // Clicks at (x, y) every `every` frames until `done` holds.
  bool ClickTo(PlayHarness& h, int x, int y, int limit, const std::function<bool()>& done, int every = 20) {
    for (int n = 0; n < limit; n += every) {
      h.Click(h.FrameNumber(), x, y);
      if (RunTo(h, every, done)) return true;
    }
    return false;
  }
  // The program started on the copy; the logo's three waits, each cut
  // short by a click, then the title with its curtain gone.
  void Start(PlayHarness& h) {
    g_sysMain.SetBasePath(dir.path().c_str());
    MOSetHeadlessFrameTime(16);
    int code = -1;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, "", 1, &code)) << code;
    h.UseWindow(MOGetWindow());
    ASSERT_TRUE(ClickTo(h, 500, 400, 1200, [] { return On(kStageTitle); }, 30));
    RunTo(h, 60, [] { return false; });
  }
  void Quit(PlayHarness& h) {
    // The shutdown leaves a playing track's timer running: stopped here so
    // its ticks do not reach later tests.
    g_sysMain.StopBgmAndAmbient();
    g_sysMain.GetSound().ReleaseAll();
    plat::headless::InjectClose();
    RunTo(h, 50, [] { return false; });
    EXPECT_EQ(MOShutDown(), kExitOk);
    // Music ticks posted before the end are not left for later tests.
    plat::MessageQueue::Main().Clear();
  }
  static bool On(int32_t stage) { return g_sysMain.GetStageNo() == stage; }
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

  testing_support::TempDir dir;
  std::vector<std::string> boxes;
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
