#define PLAYMOVIE_NO_MAIN
#include "tools/playmovie.cpp"

#include <gtest/gtest.h>

#include <sstream>

#include "graphics/MODefaultGraphicsHost.h"
#include "platform/Headless.h"
#include "support/TempDir.h"

namespace {

struct Result {
  int code;
  std::string out, err;
};

Result RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "playmovie");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  int code = playmovie::Main(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// Real time: the movie's two seconds play on the null sound output.
TEST(PlayMovie, PlaysAMovieHeadlessUntilItEnds) {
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
