// The program's ends that skip the loop's shutdown, on the generated game
// headless, each in a child process: a display that goes away (the headless
// form of a broken X connection) keeps the system file and ends with one
// line; an exit() from anywhere stops the music timers and the sound before
// the globals go.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/MOSysConfig.h"
#include "graphics/MOSystemData.h"
#include "platform/DisplayLoss.h"
#include "platform/PeriodicTimer.h"
#include "screens/GameRun.h"

namespace {

using GameRun = gamerun::GameRun;

TEST_F(GameRun, ALostDisplayKeepsTheSystemFileAndEndsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child (this test run again) plays this run's copy: the variable is
  // set here first, and inherited.
  setenv("MORVELIN_END_TEST_GAME", dir.path().c_str(), 0);
  const std::string game = std::getenv("MORVELIN_END_TEST_GAME");
  EXPECT_EXIT(
      {
        testing_support::RemoveTempDirsOfThisProcess();
        if (!Start("", game) || !Frames(20)) std::_Exit(9);
        g_sysConfig.GetData()->textSpeed = 123;  // changed in play, written only at the end
        plat::EndOnDisplayLost();
      },
      ::testing::ExitedWithCode(1), "^morvelin: the display was lost; the game ends\n$");
  unsetenv("MORVELIN_END_TEST_GAME");
  const std::string system = Decoded(MOSysConfig::kFileName);
  ASSERT_EQ(system.size(), sizeof(MOSystemData));
  EXPECT_EQ(reinterpret_cast<const MOSystemData*>(system.data())->textSpeed, 123u);
}

// Runs after the program's own exit handler (it is registered before the
// program starts): the sound must be off by then, and a music timer left
// running would post into the queue meanwhile.
void CheckSoundStopped() {
  if (g_sysMain.GetSound().IsInitialized()) std::_Exit(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST_F(GameRun, AnExitFromAnywhereStopsTheMusicTimersFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(CheckSoundStopped);
        plat::PeriodicTimer::SetDriven(false);  // the music's timer on a thread of its own
        if (!Start() || !Frames(5)) std::_Exit(8);
        g_sysMain.PlayBgm(1, 1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
