/*
 * Runs the playmovie tool's Main inside the test on a movie that plays and one that is refused,
 * then without arguments. It checks exit codes and messages, and that g_dshow holds no open video
 * after playing.
 */
#define PLAYMOVIE_NO_MAIN
#include "tools/playmovie.cpp"

#include <gtest/gtest.h>

#include "graphics/MODefaultGraphicsHost.h"
#include "platform/Headless.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace {

using Result = testing_support::ToolResult;

Result RunTool(std::vector<std::string> args) {
  return testing_support::RunToolMain("playmovie", playmovie::Main, std::move(args));
}

// Real time: the movie's two seconds play on the null sound output.
TEST(PlayMovie, PlaysAMovieHeadlessUntilItEnds) {
  // The mode is process-wide, so the -1 at the end withdraws this choice for later tests.
  plat::SetHeadless(1);
  Result r = RunTool({testing_support::FixturePath("movies/movie.mpg")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("s played"), std::string::npos) << r.out;
  EXPECT_FALSE(g_dshow.IsVideoOpen());

  r = RunTool({testing_support::FixturePath("movies/empty.mpg")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("empty.mpg"), std::string::npos) << r.err;
  EXPECT_EQ(RunTool({}).code, 2);
  plat::SetHeadless(-1);
}

}  // namespace
