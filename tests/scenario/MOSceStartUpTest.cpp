// The compile modes through the program's start-up: the exit code tells an
// author whether the compile failed, and closing the window during a compile
// ends it with the old outputs kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/MOSysMain.h"
#include "game/MOWinMain.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "support/TempDir.h"

namespace {

// The program's start-up runs in a temporary directory that holds a small definitions file and
// scenario, and its exit code is checked along with the files it leaves. Run clears the
// interpreter and the definitions, starts in the given mode and hands back the code. Working
// directory, lock variable, loaders and message box sink are shared by the whole process, so
// TearDown puts them back for the next test.
class SceStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    const char* lock = std::getenv("MORVELIN_LOCK_DIR");
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    if (lock) oldLock_ = lock;
    setenv("MORVELIN_LOCK_DIR", dir_.path().c_str(), 1);
    // Every box is answered with OK, so a failed compile does not wait for a person.
    plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
    dir_.Write("morvelin_define.txt", "FCGNS ev01\r\n");
    dir_.Write("morvelin_sce.txt", "$ top\r\nline\r\ng top\r\n");
  }
  void TearDown() override {
    MOSetGameLoaders(nullptr, nullptr);
    MOGraphicsHost::Register(nullptr);
    g_sysMain.GetSound().Shutdown();
    g_graSystem.ResetForTests();
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_sysMain.SetStageNo(0);
    plat::MessageQueue::Main().Clear();
    plat::SetMessageBoxSink(nullptr);
    if (oldLock_.empty()) unsetenv("MORVELIN_LOCK_DIR");
    else setenv("MORVELIN_LOCK_DIR", oldLock_.c_str(), 1);
    ASSERT_EQ(chdir(oldCwd_), 0);
  }
  // Start-up in a mode; the exit code, or -1 when the game would run.
  int Run(const char* mode) {
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_sysMain.SetBasePath((dir_.path() + "/").c_str());
    int code = -1;
    if (MOStartUp(nullptr, nullptr, mode, 0, &code)) return -1;
    return code;
  }

  testing_support::TempDir dir_;

 private:
  char oldCwd_[4096] = {};
  std::string oldLock_;
};

// Used as the scenario loader: the close message is already queued when the compile begins.
bool LoadAfterAClose(const char* base, int32_t mode) {
  plat::headless::InjectClose();
  return g_sceMain.LoadScenario(base, mode);
}

TEST_F(SceStartUp, CompileModesEndWithTheCompilesResult) {
  EXPECT_EQ(Run("2"), kExitOk);
  EXPECT_TRUE(dir_.Exists("morvelin_sce.dat"));
  EXPECT_TRUE(dir_.Exists("morvelin_define.dat"));
  EXPECT_EQ(Run("4"), kExitOk);
  // The jump has no label to go to, so the compile fails; mode 3 then ends with an exit code
  // instead of going on to the game.
  dir_.Write("morvelin_sce.txt", "g nowhere\r\n");
  EXPECT_EQ(Run("2"), kExitNoGame);
  EXPECT_EQ(Run("3"), kExitNoGame);
}

TEST_F(SceStartUp, ClosingTheWindowDuringTheCompileKeepsTheOldOutputs) {
  ASSERT_EQ(Run("2"), kExitOk);
  const std::string image = dir_.Read("morvelin_sce.dat");
  const std::string map = dir_.Read("modebug.bin");
  std::string source;
  // The lines are all valid and differ from the first source, so the failure comes from the close
  // alone, and a rewritten output would not match the saved copies.
  for (int i = 0; i < 5000; ++i) source += "FlagSet f1 " + std::to_string(i) + "\r\n";
  dir_.Write("morvelin_sce.txt", source);
  MOSetGameLoaders(nullptr, LoadAfterAClose);
  EXPECT_EQ(Run("2"), kExitNoGame);
  EXPECT_EQ(g_sceMain.GetCompileResult(), 0);
  EXPECT_EQ(dir_.Read("morvelin_sce.dat"), image);
  EXPECT_EQ(dir_.Read("modebug.bin"), map);
}

}  // namespace
