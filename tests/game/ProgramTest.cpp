// The program as a process, headless: a game folder without a game, a second
// instance while the first holds the lock, and the options.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "platform/InstanceLock.h"
#include "platform/Window.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"

namespace {

struct Outcome {
  int code;
  std::string output;
};

class ProgramTest : public ::testing::Test {
 protected:
  // Runs the program headless with the lock folder in the test folder; `env`
  // (assignments, then perhaps a command that runs the program) comes last.
  Outcome Start(const std::string& args, const std::string& env = {}) {
    const std::string out = dir / "output.txt";
    const std::string cmd = "MORVELIN_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy MORVELIN_LOCK_DIR='" +
                            dir.path() + "' " + env + " '" MORVELIN_BINARY "' " + args + " >'" + out + "' 2>&1";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("output.txt")};
  }
  // Starts the program as Start does, without waiting for it; its id.
  pid_t Launch(const std::string& args) {
    const std::string cmd = "MORVELIN_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy MORVELIN_LOCK_DIR='" +
                            dir.path() + "' exec '" MORVELIN_BINARY "' " + args + " >'" + dir / "output.txt" +
                            "' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  // The exit code of a launched program, -1 when it did not exit.
  static int Wait(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing_support::TempDir dir;
};

// Runs what follows as the user nobody: empty when the test is not root.
std::string AsNobody() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""; }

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

// Whatever path, lock folder, temporary folder or user a second start has, it
// meets the copy that holds the game folder: playing exits with 0, a compile
// with 1 and compiles nothing.
TEST_F(ProgramTest, ASecondInstanceExitsAtOnceAndSaysSo) {
  dir.Write("tmp/x", "");
  dir.Write("sub/x", "");
  std::filesystem::create_directory_symlink(dir.path(), dir / "link");
  chmod(dir.path().c_str(), 0755);
  const std::string tmp = dir / "tmp", missing = dir / "gone";
  plat::InstanceLock first;
  ASSERT_TRUE(first.Acquire(dir.path().c_str()));
  const struct {
    std::string path, env;
  } cases[] = {
      {dir.path(), ""},
      {dir / "link", "MORVELIN_LOCK_DIR='" + missing + "' TMPDIR='" + tmp + "'"},
      {dir / "sub/..", "MORVELIN_LOCK_DIR= XDG_RUNTIME_DIR= TMPDIR='" + missing + "'"},
      {dir.path(), "MORVELIN_LOCK_DIR= XDG_RUNTIME_DIR= " + AsNobody()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.env);
    const Outcome play = Start("--game-dir '" + c.path + "'", c.env);
    EXPECT_EQ(play.code, 0);
    EXPECT_EQ(play.output, "morvelin: the game in " + c.path + "/ is already running\n");
    const Outcome compile = Start("--game-dir '" + c.path + "' 2", c.env);
    EXPECT_EQ(compile.code, 1);
    EXPECT_EQ(compile.output, "morvelin: the game in " + c.path + "/ is already running; nothing was compiled\n");
  }
  EXPECT_FALSE(dir.Exists(MOSysConfig::kFileName));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 1) << "the temporary folder holds no lock";
}

// Only where no place takes a lock (a game folder that cannot be read, no
// lock folder) does the game start unguarded, and it says so.
TEST_F(ProgramTest, AStartWithoutALockSaysSo) {
  dir.Write("game/readme.txt", "no game here");
  const std::string game = dir / "game/";
  chmod(dir.path().c_str(), 0711);
  chmod(game.c_str(), 0311);
  const Outcome alone = Start("--game-dir '" + game + "'", "MORVELIN_LOCK_DIR= XDG_RUNTIME_DIR= " + AsNobody());
  chmod(game.c_str(), 0755);
  EXPECT_EQ(alone.code, 2) << "it went on to find no game";
  EXPECT_EQ(alone.output.rfind("morvelin: no lock could be made for the game in " + game + " (" + game +
                                   ": Permission denied; no lock folder: MORVELIN_LOCK_DIR and XDG_RUNTIME_DIR are "
                                   "not set); a second start of it is not refused\n",
                               0),
            0u)
      << alone.output;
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

// Every file below a folder, with its bytes.
std::map<std::string, std::string> Contents(const testing_support::TempDir& dir, const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / folder))
    if (e.is_regular_file()) out[e.path().string()] = dir.Read(e.path().string().substr(dir.path().size() + 1));
  return out;
}

// `mv game moved; cp -a sample game` while the game plays: the folder put in
// its place is free for a copy of its own, and the exit writes the system
// file into the folder the game holds, wherever it went, and nothing into
// the other.
TEST_F(ProgramTest, AGameFolderMovedWhilePlayingGetsItsSystemFileAtTheExit) {
  namespace fs = std::filesystem;
  const std::string game = dir / "game", moved = dir / "moved";
  fs::copy(testing_support::SampleGameDir(), game, fs::copy_options::recursive);
  // Compiled as it starts (mode 3): the compiled story shows it is under way.
  const std::string compiled = game + "/morvelin_sce.dat";
  fs::remove(compiled);
  const pid_t pid = Launch("--game-dir '" + game + "' 3");
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(compiled) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fs::rename(game, moved);
  fs::copy(testing_support::SampleGameDir(), game, fs::copy_options::recursive);
  const auto newcomer = Contents(dir, "game");
  {
    plat::InstanceLock second, first;
    EXPECT_TRUE(second.Acquire(game.c_str()) && second.IsHeld()) << "a copy of its own cannot start on it";
    EXPECT_FALSE(first.Acquire(moved.c_str())) << "the game no longer holds its folder";
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0) << dir.Read("output.txt");
  EXPECT_TRUE(dir.Exists(std::string("moved/") + MOSysConfig::kFileName)) << dir.Read("output.txt");
  EXPECT_TRUE(Contents(dir, "game") == newcomer) << "the folder put in its place was written to";
}

// Folder names the file system takes as bytes: UTF-8 Japanese with a space,
// a character with no Shift-JIS form, Latin-1 and Shift-JIS bytes that are
// no UTF-8, a Shift-JIS form with a 0x5C trail byte, and plain spaces. Each
// is started from the executable inside it and with --game-dir from another
// working folder: the compile finds the pictures and the voices, a second
// copy is refused, and the exit writes the system file into the folder.
TEST_F(ProgramTest, AGameFolderOfAnyNameIsCompiledLockedAndWrittenHoweverItStarts) {
  namespace fs = std::filesystem;
  const std::string names[] = {"\u30b2\u30fc\u30e0 \u4f53\u9a13\u7248", "caf\u00e9", "caf\xe9",
                               "\x83Q\x81[\x83\x80", "\u30bd\u30d5\u30c8 \u8868", "two words"};
  int n = 0;
  for (const std::string& name : names) {
    for (const bool fromInside : {true, false}) {
      SCOPED_TRACE(name + (fromInside ? " from the executable inside" : " with --game-dir"));
      const std::string base = std::to_string(n++), game = dir / base + "/" + name, work = dir / base + "/work";
      fs::create_directories(work);
      fs::copy(testing_support::SampleGameDir(), game, fs::copy_options::recursive);
      fs::remove(game + "/morvelin_sce.dat");
      std::string program = "'" MORVELIN_BINARY "' --game-dir '" + game + "'";
      if (fromInside) {
        fs::copy_file(MORVELIN_BINARY, game + "/morvelin");
        program = "'" + game + "/morvelin'";
      }
      const std::string env = "MORVELIN_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy MORVELIN_LOCK_DIR='" +
                              dir.path() + "' ";
      // Compiled as it starts (mode 3): the compiled story shows it holds the folder.
      const std::string first = "cd '" + work + "' && " + env + "exec " + program + " 3 >first.txt 2>&1";
      const pid_t pid = fork();
      if (pid == 0) {
        execl("/bin/sh", "sh", "-c", first.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      ASSERT_GT(pid, 0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      int status = 0;
      pid_t ended = 0;
      while (!fs::exists(game + "/morvelin_sce.dat") && std::chrono::steady_clock::now() < deadline &&
             (ended = waitpid(pid, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // A second copy that is not refused plays on: it is ended after a while.
      const std::string second = "cd '" + work + "' && " + env + "timeout -s KILL 10 " + program + " >second.txt 2>&1";
      const int secondStatus = std::system(second.c_str());
      kill(pid, SIGTERM);
      if (ended == 0) ended = waitpid(pid, &status, 0);
      EXPECT_TRUE(ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
      const std::string out = dir.Read(base + "/work/first.txt");
      EXPECT_TRUE(fs::exists(game + "/morvelin_sce.dat")) << out;
      EXPECT_EQ(out.find("\u30d5\u30a9\u30eb\u30c0\u304c\u5b58\u5728\u3057\u306a\u3044"), std::string::npos)
          << "the compile found no cg or voice folder: " << out;
      EXPECT_EQ(out.find("no lock could be made"), std::string::npos) << out;
      EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
      EXPECT_EQ(dir.Read(base + "/work/second.txt"), "morvelin: the game in " + game + "/ is already running\n");
      EXPECT_TRUE(fs::exists(game + "/" + MOSysConfig::kFileName)) << out;
    }
  }
}

// Ctrl+C, SIGTERM and SIGHUP (the terminal the game was started from
// closed) each end the running game through its shutdown: exit 0, the
// system file written, no temporary left.
TEST_F(ProgramTest, EachCloseSignalEndsTheGameThroughItsShutdown) {
  namespace fs = std::filesystem;
  const std::string game = dir / "game";
  fs::copy(testing_support::SampleGameDir(), game, fs::copy_options::recursive);
  const std::string compiled = game + "/morvelin_sce.dat", system = game + "/" + MOSysConfig::kFileName;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(compiled);
    fs::remove(system);
    // Compiled as it starts (mode 3): the compiled story shows it is under way.
    const pid_t pid = Launch("--game-dir '" + game + "' 3");
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(compiled) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, sig);
    EXPECT_EQ(Wait(pid), 0) << dir.Read("output.txt");
    EXPECT_TRUE(fs::exists(system)) << dir.Read("output.txt");
    for (const auto& e : fs::directory_iterator(game))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

}  // namespace
