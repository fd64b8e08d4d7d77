// The end on a lost display: the handler's exit code, in the process that set
// the handler only (a forked child, as SDL's message box is, ends at once).
#include "platform/DisplayLoss.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(DisplayLossDeathTest, TheHandlerEndsItsOwnProcessOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::SetDisplayLostHandler([] { return 5; });
        const pid_t child = fork();
        if (child == 0) plat::EndOnDisplayLost();
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) std::_Exit(9);
        plat::EndOnDisplayLost();
      },
      ::testing::ExitedWithCode(5), "");
}

}  // namespace
