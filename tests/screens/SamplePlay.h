// The whole program on a copy of the sample game, headless on a driven clock,
// with the steps the play-through tests share: start past the logo onto the
// title, run until a condition, click until it holds. Message boxes are
// collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "game/MOWinMain.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

class SamplePlay : public ::testing::Test {
 protected:
  using PlayHarness = testing_support::PlayHarness;

  void SetUp() override {
    std::filesystem::copy(testing_support::SampleGameDir(), dir.path(), std::filesystem::copy_options::recursive);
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
  void Settle(PlayHarness& h, int frames = 30) { RunTo(h, frames, [] { return false; }); }
  // One click, or the cursor moved, then four frames.
  void ClickOnce(PlayHarness& h, int x, int y, int button = 1) {
    h.Click(h.FrameNumber(), x, y, button);
    Settle(h, 4);
  }
  void Hover(PlayHarness& h, int x, int y) {
    h.MoveMouse(h.FrameNumber(), x, y);
    Settle(h, 4);
  }
  // Clicks at (x, y) every `every` frames until `done` holds.
  bool ClickTo(PlayHarness& h, int x, int y, int limit, const std::function<bool()>& done, int every = 20) {
    for (int n = 0; n < limit; n += every) {
      h.Click(h.FrameNumber(), x, y);
      if (RunTo(h, every, done)) return true;
    }
    return false;
  }
  // The program started on the copy (or on the game in `game`) with the
  // command line; the logo's three waits, each cut short by a click, then the
  // title with its curtain gone.
  void Start(PlayHarness& h, const std::string& game = {}, const char* commandLine = "") {
    g_sysMain.SetBasePath(game.empty() ? dir.path().c_str() : game.c_str());
    MOSetHeadlessFrameTime(16);
    int code = -1;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, commandLine, 1, &code)) << code;
    h.UseWindow(MOGetWindow());
    ASSERT_TRUE(ClickTo(h, 500, 400, 1200, [] { return On(kStageTitle); }, 30));
    Settle(h, 60);
  }
  // The window closed and the program shut down.
  void Quit(PlayHarness& h) {
    // The shutdown leaves a playing track's timer running: stopped here so
    // its ticks do not reach later tests.
    g_sysMain.StopBgmAndAmbient();
    g_sysMain.GetSound().ReleaseAll();
    plat::headless::InjectClose();
    Settle(h, 50);
    EXPECT_EQ(MOShutDown(), kExitOk);
    // Music ticks posted before the end are not left for later tests.
    plat::MessageQueue::Main().Clear();
  }
  static bool On(int32_t stage) { return g_sysMain.GetStageNo() == stage; }

  testing_support::TempDir dir;
  std::vector<std::string> boxes;
};
