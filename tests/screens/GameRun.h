// The whole program run in the test process on a copy of the generated game:
// its own start-up, loop passes driven by the play harness, its shutdown.
// Message boxes are collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "framework/GFileMem.h"
#include "framework/GSecretCheckedFile.h"
#include "game/MOWinMain.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

namespace gamerun {

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(testing_support::SampleGameDir(), dir.path(), std::filesystem::copy_options::recursive);
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(plat::Cp932ToUtf8(text));
      return plat::kAnswerOk;
    });
    setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (running) Quit();
    harness.reset();
    // The program's services point at this folder, which goes away.
    MOGraphicsHost::Register(nullptr);
    unsetenv("MORVELIN_LOCK_DIR");
    plat::SetMessageBoxSink(nullptr);
  }
  // Start-up with the command line (on the copy in `game`, else in dir);
  // true when the loop may run.
  bool Start(const char* commandLine = "", const std::string& game = {}) {
    harness = std::make_unique<testing_support::PlayHarness>(16, 100000, false);
    g_sysMain.SetBasePath(game.empty() ? dir.path().c_str() : game.c_str());
    MOSetHeadlessFrameTime(16);
    int code = -1;
    running = MOStartUp(nullptr, nullptr, commandLine, 1, &code);
    if (running) harness->UseWindow(MOGetWindow());
    return running;
  }
  // Runs loop passes up to frame number `end`; false once the loop ended.
  bool RunUntil(int end) {
    const int reached = harness->RunUntil(end, [this] { return running = MOLoopPass(); });
    return running && reached == end;
  }
  bool Frames(int n) { return RunUntil(harness->FrameNumber() + n); }
  // Closes the window and runs until the loop ends; the exit code.
  int Quit() {
    plat::headless::InjectClose();
    for (int i = 0; i < 1000 && running; ++i) running = MOLoopPass();
    running = false;
    return MOShutDown();
  }
  // A scrambled file the game wrote into its folder, restored; empty when it
  // is missing or does not decode.
  std::string Decoded(const std::string& name) const {
    GFileMem box, plain;
    if (box.LoadFromFile((dir / name).c_str(), 0) != 0) return {};
    GSecretCheckedFile secret;
    if (secret.DecodeChecked(&box, &plain) != 0) return {};
    return std::string(reinterpret_cast<const char*>(plain.GetBuffer()), plain.GetSize());
  }
  std::string BoxesText() const {
    std::string s;
    for (const std::string& b : boxes) s += b + "\n";
    return s;
  }

  testing_support::TempDir dir;
  std::unique_ptr<testing_support::PlayHarness> harness;
  std::vector<std::string> boxes;
  bool running = false;
};

}  // namespace gamerun
