// The last line of a shutdown: a close signal during its kept writes waits
// for them and one after them ends the process at once with the shutdown's
// exit code; a shutdown still running at its limit ends it too (with 1 while
// the writes ran), and so does a close that no shutdown follows within its
// own limit; before a shutdown, and after it was lifted, a close signal is
// only a close.
#include "platform/ShutdownGuard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Window.h"

namespace {

class ShutdownGuardDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

TEST_F(ShutdownGuardDeathTest, ACloseSignalDuringTheKeptWritesWaitsForThemAndOneAfterThemEndsAtOnce) {
  for (const int sig : kCloseSignals)
    for (const int code : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << ", code " << code);
      EXPECT_EXIT(
          {
            plat::InstallCloseSignals();
            // The first, before the shutdown, is a close and no more.
            raise(sig);
            if (!plat::CloseSignalled()) std::_Exit(8);
            plat::BeginShutdown(code, 10000);
            raise(sig);
            std::fputs("written\n", stderr);
            plat::EndKeptWrites();
            std::_Exit(9);
          },
          ::testing::ExitedWithCode(code), "^written\n$");
      EXPECT_EXIT(
          {
            plat::InstallCloseSignals();
            plat::BeginShutdown(code, 10000);
            plat::EndKeptWrites();
            raise(sig);
            std::_Exit(9);
          },
          ::testing::ExitedWithCode(code), "^$");
    }
}

// The limit counts from the shutdown's start: writes that hang end with 1,
// a teardown that hangs with the shutdown's code.
TEST_F(ShutdownGuardDeathTest, AShutdownStillRunningAtItsLimitEndsWithALine) {
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "the writes done" : "the writes hang");
    EXPECT_EXIT(
        {
          plat::BeginShutdown(0, 200);
          if (written) plat::EndKeptWrites();
          for (;;) pause();
        },
        ::testing::ExitedWithCode(written ? 0 : 1), "^morvelin: the shutdown hung for 0\\.2 s; the game ends now\n$");
  }
}

TEST_F(ShutdownGuardDeathTest, AShutdownThatReturnedLeavesTheProcessAlone) {
  EXPECT_EXIT(
      {
        plat::InstallCloseSignals();
        plat::LimitUnheardClose(100);
        plat::BeginShutdown(1, 100);
        plat::EndKeptWrites();
        plat::EndShutdown();
        usleep(300 * 1000);
        raise(SIGTERM);
        usleep(300 * 1000);
        std::_Exit(plat::CloseSignalled() ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "^$");
}

// A close the loop does not act on (held inside the window system) ends the
// process at its limit; one it acts on in time, or with no limit set, not.
TEST_F(ShutdownGuardDeathTest, ACloseSignalThatNoShutdownFollowsEndsTheProcessAtItsLimit) {
  struct Case {
    const char* what;
    uint32_t limitMs;
    bool shutsDown;
    int code;
    const char* said;
  } const cases[] = {
      {"unheard", 200, false, 1, "^morvelin: a close signal went unheard for 0\\.2 s; the game ends now\n$"},
      {"followed by a shutdown", 200, true, 7, "^$"},
      {"no limit", 0, false, 7, "^$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          plat::InstallCloseSignals();
          plat::LimitUnheardClose(c.limitMs);
          raise(SIGTERM);
          if (c.shutsDown) {
            usleep(50 * 1000);
            plat::BeginShutdown(7, 5000);
            plat::EndKeptWrites();
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(600));
          std::_Exit(7);
        },
        ::testing::ExitedWithCode(c.code), c.said);
  }
}

}  // namespace
