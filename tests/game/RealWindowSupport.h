// The fixture of the tests on a real X display (Xvfb in CI): skipped unless
// MORVELIN_REAL_WINDOW=1 and a DISPLAY; the game's folder and lock
// directory are a temporary folder, its scenario loads stand in as loaded.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <string>

#include "app/MOSysMain.h"
#include "game/MOWinMain.h"
#include "platform/Headless.h"
#include "tests/app/StageTestSupport.h"

namespace stagetest {

class RealWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* on = getenv("MORVELIN_REAL_WINDOW");
    if (!on || std::string(on) != "1") GTEST_SKIP() << "needs MORVELIN_REAL_WINDOW=1 and a display";
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "MORVELIN_REAL_WINDOW=1 without a display";
    setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
    plat::SetHeadless(0);
    g_sysMain.SetBasePath(dir.path().c_str());
    MOSetGameLoaders(Loaded, Loaded);
  }
  void TearDown() override {
    if (MOGetWindow()) MOShutDown();
    MOSetGameLoaders(nullptr, nullptr);
    plat::SetHeadless(-1);
    unsetenv("MORVELIN_LOCK_DIR");
  }

  // Messages and frames until done() or 5 s.
  template <typename F>
  static bool RunUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      MODispatchWaiting();
      g_sysMain.RunFrame();
    }
    return true;
  }

  testing_support::TempDir dir;

 private:
  static bool Loaded(const char*, int32_t) { return true; }
};

}  // namespace stagetest
