// The whole program on a copy of the sample game, headless on a driven
// clock: through the start-up screens into the story, past the opening movie,
// through a transition, voiced text and the first choice, with the frames
// checked by pixels on the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "framework/GFileMem.h"
#include "framework/GSecretFile.h"
#include "game/MOWinMain.h"
#include "graphics/MOSaveSlot.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/PictureFile.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

namespace {

using testing_support::PlayHarness;
using testing_support::SampleGameDir;

bool Near(uint32_t a, uint32_t b, int slack = 6) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > slack) return false;
  return true;
}

// A pixel of a scrambled ".gax" picture of the game.
uint32_t PicturePixel(const std::string& dir, const std::string& name, uint32_t x, uint32_t y) {
  GFileMem packed;
  GFileMem plain;
  GSecretFile secret;
  plat::gfx::Picture p;
  if (packed.LoadFromFile((dir + "/cg/" + name + ".gax").c_str(), 0) != kFileOk) return 0;
  if (secret.DecodeMem(&packed, &plain) != kFileOk) return 0;
  if (plat::gfx::DecodePicture(plain.GetBuffer(), plain.GetSize(), &p) != plat::gfx::Result::Ok) return 0;
  return p.pixels.empty() ? 0 : p.pixels[y * p.width + x];
}

TEST(SampleFirstScene, PlaysThroughTextAChoiceATransitionAndAVoice) {
  testing_support::TempDir dir;
  std::filesystem::copy(SampleGameDir(), dir.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir / "morvelin 0.1.0.lock");
  std::vector<std::string> boxes;
  plat::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(plat::Cp932ToUtf8(text));
    return plat::kAnswerOk;
  });
  setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
  {
    PlayHarness h(32, 100000, false);
    g_sysMain.SetBasePath(dir.path().c_str());
    MOSetHeadlessFrameTime(32);
    int code = -1;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, "", 1, &code)) << code;
    h.UseWindow(MOGetWindow());
    // What the title's new game does: every case of a choice offered.
    g_sysSave.ResetCurrent();

    bool sawMovie = false, sawEffect = false, sawVoice = false, decided = false;
    bool backgroundChecked = false, windowChecked = false, sawChosenScene = false;
    int messages = 0, lastAction = 0;
    std::string lastMessage;
    const std::string bgPixelDir = dir.path();
    auto frame = [&] {
      if (!MOLoopPass()) return false;
      const int f = h.FrameNumber();
      MOStage* play = g_sysMain.GetStage(kStagePlay);
      const bool inPlay = g_sysMain.GetStageNo() == kStagePlay && play->GetSubState() == kSubRunning;
      const int32_t mode = play->GetMode();
      if (inPlay && mode == 7) sawMovie = true;
      if (inPlay && mode == 8) sawEffect = true;
      if (inPlay && g_sysMain.IsChannelPlaying(kChannelVoice)) sawVoice = true;
      if (g_sysMessage.GetCurrentMessage() != lastMessage) {
        lastMessage = g_sysMessage.GetCurrentMessage();
        ++messages;
      }
      const MOSaveSlot* record = g_sysSave.GetGameData();
      // The first background, once its transition is over and the text waits.
      if (inPlay && mode == 1 && !backgroundChecked && std::string(record->background) == "bg01" &&
          record->character[2][0] == '\0') {
        backgroundChecked = true;
        for (auto [x, y] : {std::pair{40u, 40u}, std::pair{980u, 60u}, std::pair{512u, 20u}})
          EXPECT_TRUE(Near(h.Pixel(x, y), PicturePixel(bgPixelDir, "bg01", x, y))) << x << "," << y;
      }
      if (inPlay && mode == 1 && !windowChecked) {
        windowChecked = true;
        // The message window covers the bottom of the scene.
        EXPECT_TRUE(g_sysMessage.IsWindowVisible());
      }
      // The first case leads to the second scene.
      if (decided && std::string(record->background) == "bg02") sawChosenScene = true;
      if (f - lastAction < 12) return true;
      // Start-up screens: a click goes on. In play: a click on empty space
      // advances and ends the movie; a choice is taken with the keys.
      // The point is also the title's first new-game button.
      if (!inPlay || mode == 1 || mode == 7) {
        h.Click(f + 1, 221, 69);
        lastAction = f;
      } else if (mode == 5 || mode == 6) {
        h.PressKey(f + 1, kInputDown);
        h.PressKey(f + 4, kInputEnter);
        lastAction = f;
        decided = true;
      }
      return !(sawChosenScene && mode == 1 && messages > 8);
    };
    const int end = h.RunUntil(2500, frame);
    EXPECT_LT(end, 2500) << "the story reached past its first choice";
    EXPECT_TRUE(sawMovie);
    EXPECT_TRUE(sawEffect);
    EXPECT_TRUE(sawVoice);
    EXPECT_TRUE(backgroundChecked);
    EXPECT_TRUE(decided);
    EXPECT_TRUE(sawChosenScene);
    EXPECT_GT(messages, 5);
    // The music's refill timer stops with the music.
    g_sysMain.StopBgmAndAmbient();
    plat::headless::InjectClose();
    h.RunUntil(end + 20, [] { return MOLoopPass(); });
    EXPECT_EQ(MOShutDown(), kExitOk);
    plat::MessageQueue::Main().Clear();
  }
  unsetenv("MORVELIN_LOCK_DIR");
  plat::SetMessageBoxSink(nullptr);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
