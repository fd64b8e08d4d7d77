// The program as a process, headless: a game folder without a game, a second
// instance while the first holds the lock, and the options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "platform/InstanceLock.h"
#include "platform/Window.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

struct Outcome {
  int code;
  std::string output;
};

class ProgramTest : public ::testing::Test {
 protected:
  // Runs the program headless with the lock kept in the test folder, or in
  // `lockDir`.
  Outcome Start(const std::string& args, const std::string& lockDir = {}) {
    const std::string out = dir / "output.txt";
    const std::string cmd = "MORVELIN_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy MORVELIN_LOCK_DIR='" +
                            (lockDir.empty() ? dir.path() : lockDir) + "' '" MORVELIN_BINARY "' " + args + " >'" +
                            out + "' 2>&1";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("output.txt")};
  }

  testing_support::TempDir dir;
};

TEST_F(ProgramTest, AFolderWithoutAGameIsReportedAndFails) {
  dir.Write("game/readme.txt", "no game here");
  const Outcome r = Start("--game-dir '" + dir.path() + "/game'");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("morvelin: the "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(dir.path() + "/game/"), std::string::npos) << r.output;
  EXPECT_FALSE(dir.Exists(std::string("game/") + MOSysConfig::kFileName));

  // The folder can come from the environment too.
  const Outcome e = Start("");
  EXPECT_EQ(e.code, 2);
  setenv("MORVELIN_GAME_DIR", (dir.path() + "/game").c_str(), 1);
  const Outcome g = Start("4");
  unsetenv("MORVELIN_GAME_DIR");
  EXPECT_EQ(g.code, 2);
  EXPECT_NE(g.output.find(dir.path() + "/game/"), std::string::npos) << g.output;
}

TEST_F(ProgramTest, ACompileThatFindsNoSourceNamesTheFileAndWhy) {
  struct Case {
    const char* folder;
    const char* reason;
  };
  dir.Write("none/readme.txt", "no game here");
  dir.Write("empty/morvelin_sce.txt", "");
  dir.Write("folder/morvelin_sce.txt/inside.txt", "");
  const Case cases[] = {
      {"none", "morvelin_sce.txt is missing"},
      {"empty", "morvelin_sce.txt is empty"},
      {"folder", "morvelin_sce.txt cannot be read: it is a folder"},
      {"nothere", "the folder is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string game = dir.path() + "/" + c.folder + "/";
    const Outcome r = Start("--game-dir '" + game + "' 2");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("morvelin: the scenario \"morvelin_sce\" could not be compiled in " + game + ": " +
                            c.reason + "\n"),
              std::string::npos)
        << r.output;
  }
  // Playing names the compiled file.
  const Outcome play = Start("--game-dir '" + dir.path() + "/none'");
  EXPECT_NE(play.output.find("could not be loaded in " + dir.path() + "/none/: morvelin_sce.dat is missing\n"),
            std::string::npos)
      << play.output;
}

TEST_F(ProgramTest, ASecondInstanceExitsAtOnceAndSaysSo) {
  setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
  plat::InstanceLock first;
  ASSERT_TRUE(first.Acquire(g_sysMain.GetTitle(), dir.path().c_str()));
  unsetenv("MORVELIN_LOCK_DIR");
  const Outcome play = Start("--game-dir '" + dir.path() + "'");
  EXPECT_EQ(play.code, 0);
  EXPECT_EQ(play.output, "morvelin: the game in " + dir.path() + "/ is already running\n");
  const Outcome compile = Start("--game-dir '" + dir.path() + "' 2");
  EXPECT_EQ(compile.code, 1);
  EXPECT_NE(compile.output.find("nothing was compiled"), std::string::npos) << compile.output;
  EXPECT_FALSE(dir.Exists(MOSysConfig::kFileName));
}

// A lock folder that is not there (as after su) leaves the copies to meet in
// the temporary folder, or in the game folder when that is missing too: a
// second start is refused as with a good folder, whichever copy has which.
// Only where no lock file can be made does the game start unguarded, and it
// says so.
TEST_F(ProgramTest, ASecondStartIsRefusedWhenTheLockFolderIsMissing) {
  dir.Write("tmp/x", "");
  dir.Write("locks/x", "");
  const std::string missing = dir / "gone", good = dir / "locks", tmp = dir / "tmp";
  const std::string refused = "morvelin: the game in " + dir.path() + "/ is already running\n";
  const struct {
    std::string first, second, tmpDir;
  } cases[] = {{missing, missing, tmp}, {good, missing, tmp}, {missing, good, tmp}, {missing, missing, missing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.second + ", TMPDIR " + c.tmpDir);
    testing_support::ScopedEnv t("TMPDIR", c.tmpDir.c_str());
    plat::InstanceLock first;
    {
      testing_support::ScopedEnv l("MORVELIN_LOCK_DIR", c.first.c_str());
      ASSERT_TRUE(first.Acquire(g_sysMain.GetTitle(), dir.path().c_str()));
    }
    const Outcome play = Start("--game-dir '" + dir.path() + "'", c.second);
    EXPECT_EQ(play.code, 0);
    EXPECT_EQ(play.output, refused);
    EXPECT_EQ(Start("--game-dir '" + dir.path() + "' 2", c.second).code, 1);
  }

  // The game folder's lock file is a folder: nowhere takes one.
  std::filesystem::create_directory(dir / plat::InstanceLock::FileName(g_sysMain.GetTitle(), dir.path().c_str()));
  testing_support::ScopedEnv t("TMPDIR", missing.c_str());
  const Outcome alone = Start("--game-dir '" + dir.path() + "'", missing);
  EXPECT_EQ(alone.code, 2) << "it went on to find no game";
  EXPECT_EQ(alone.output.rfind("morvelin: no lock file could be made for the game in " + dir.path() + "/ (" +
                                   missing + ": ",
                               0),
            0u)
      << alone.output;
  EXPECT_NE(alone.output.find("a second start of it is not refused\n"), std::string::npos) << alone.output;
  EXPECT_NE(alone.output.find("morvelin: the "), std::string::npos) << alone.output;
}

TEST_F(ProgramTest, OptionsAreReadBeforeAnythingStarts) {
  const Outcome help = Start("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("--game-dir"), std::string::npos);
  const Outcome version = Start("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.output, std::string(g_sysMain.GetTitle()) + "\n");
  EXPECT_EQ(Start("--game-dir").code, 2);
}

}  // namespace
