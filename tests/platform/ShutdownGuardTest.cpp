// The last line of a shutdown: once it has begun a close signal ends the
// process at once with the shutdown's exit code, and so does a shutdown
// still running at its limit; before it, and after it was lifted, a close
// signal is only a close.
#include "platform/ShutdownGuard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Window.h"

namespace {

class ShutdownGuardDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ShutdownGuardDeathTest, ACloseSignalDuringAShutdownEndsTheProcessWithItsCode) {
  struct Case {
    int signal, code;
  } const cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGTERM, 1}, {SIGINT, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", code " << c.code);
    EXPECT_EXIT(
        {
          plat::InstallCloseSignals();
          // The first, before the shutdown, is a close and no more.
          raise(c.signal);
          if (!plat::CloseSignalled()) std::_Exit(8);
          plat::BeginShutdown(c.code);
          raise(c.signal);
          std::_Exit(9);
        },
        ::testing::ExitedWithCode(c.code), "");
  }
}

TEST_F(ShutdownGuardDeathTest, AShutdownStillRunningAtItsLimitEndsWithItsCodeAndALine) {
  EXPECT_EXIT(
      {
        plat::BeginShutdown(1);
        plat::LimitShutdown(200);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(1), "^morvelin: the shutdown hung for 0\\.2 s; the game ends now\n$");
}

TEST_F(ShutdownGuardDeathTest, AShutdownThatReturnedLeavesTheProcessAlone) {
  EXPECT_EXIT(
      {
        plat::InstallCloseSignals();
        plat::BeginShutdown(1);
        plat::LimitShutdown(100);
        plat::EndShutdown();
        usleep(300 * 1000);
        raise(SIGTERM);
        std::_Exit(plat::CloseSignalled() ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
