#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace plat;

TEST(InstanceLock, OneHolderPerTitleAndGameFolderUntilReleased) {
  testing_support::TempDir dir;
  dir.Write("a/x", "");
  dir.Write("b/x", "");
  const std::string a = dir / "a", b = dir / "b";
  setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
  {
    InstanceLock first, second, other, otherGame;
    ASSERT_TRUE(first.Acquire("game 1.0", a.c_str()));
    // The same folder by another path is the same game.
    EXPECT_FALSE(second.Acquire("game 1.0", (dir / "b/../a/").c_str()));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(otherGame.Acquire("game 1.0", b.c_str()));  // another game runs beside it
    EXPECT_TRUE(other.Acquire("game/2.0", a.c_str()));      // a separator in the title is made safe
    first.Release();
    EXPECT_TRUE(second.Acquire("game 1.0", a.c_str()));
  }
  InstanceLock again;
  EXPECT_TRUE(again.Acquire("game 1.0", a.c_str()));  // destroyed holders let go
  unsetenv("MORVELIN_LOCK_DIR");
}

// The lock files left in a folder.
int LockFiles(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) n += e.path().extension() == ".lock";
  return n;
}

// Two copies of one game meet whatever lock folder each has: one that is not
// there or is a file sends a copy to the temporary folder, where a copy with
// a good lock folder locks too, and a missing temporary folder sends it to
// the game folder. Released locks take their files with them.
TEST(InstanceLock, CopiesMeetWhenALockFolderOrTheTemporaryFolderFails) {
  testing_support::TempDir dir;
  for (const char* f : {"game/x", "locks/x", "other/x", "tmp/x", "afile"}) dir.Write(f, "");
  const std::string game = dir / "game", locks = dir / "locks", other = dir / "other", tmp = dir / "tmp",
                    missing = dir / "gone", file = dir / "afile";
  struct Copy {
    const char* lockDir;  // MORVELIN_LOCK_DIR
    const char* runtime;  // XDG_RUNTIME_DIR
    const char* tmpDir;   // TMPDIR
  };
  const struct {
    Copy first, second;
    const char* meet;  // the folder that holds the lock both try
  } cases[] = {
      {{missing.c_str(), nullptr, tmp.c_str()}, {missing.c_str(), nullptr, tmp.c_str()}, tmp.c_str()},
      {{locks.c_str(), nullptr, tmp.c_str()}, {missing.c_str(), nullptr, tmp.c_str()}, tmp.c_str()},
      {{missing.c_str(), nullptr, tmp.c_str()}, {locks.c_str(), nullptr, tmp.c_str()}, tmp.c_str()},
      {{file.c_str(), nullptr, tmp.c_str()}, {other.c_str(), nullptr, tmp.c_str()}, tmp.c_str()},
      {{nullptr, missing.c_str(), tmp.c_str()}, {nullptr, locks.c_str(), tmp.c_str()}, tmp.c_str()},
      {{nullptr, nullptr, tmp.c_str()}, {tmp.c_str(), nullptr, tmp.c_str()}, tmp.c_str()},
      {{missing.c_str(), nullptr, missing.c_str()}, {missing.c_str(), nullptr, missing.c_str()}, game.c_str()},
      {{locks.c_str(), nullptr, missing.c_str()}, {missing.c_str(), nullptr, missing.c_str()}, game.c_str()},
  };
  auto acquire = [&](InstanceLock& lock, const Copy& c) {
    testing_support::ScopedEnv a("MORVELIN_LOCK_DIR", c.lockDir), b("XDG_RUNTIME_DIR", c.runtime),
        t("TMPDIR", c.tmpDir);
    return lock.Acquire("game 1.0", game.c_str());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first.lockDir ? c.first.lockDir : "-") + " " +
                 (c.first.runtime ? c.first.runtime : "-") + " " + c.first.tmpDir + " then " +
                 (c.second.lockDir ? c.second.lockDir : "-") + " " + (c.second.runtime ? c.second.runtime : "-"));
    InstanceLock first, second;
    ASSERT_TRUE(acquire(first, c.first));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(LockFiles(c.meet), 1);
    EXPECT_FALSE(acquire(second, c.second));
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_TRUE(acquire(second, c.second));
    EXPECT_TRUE(second.IsHeld());
    EXPECT_FALSE(acquire(first, c.first));
    second.Release();
    for (const std::string& f : {game, locks, other, tmp}) EXPECT_EQ(LockFiles(f), 0) << f;
  }

  // No place takes the file (the game folder's is a folder): the copy runs
  // unguarded and says where it tried.
  std::filesystem::create_directory(game + "/" + InstanceLock::FileName("game 1.0", game.c_str()));
  InstanceLock nowhere;
  EXPECT_TRUE(acquire(nowhere, {missing.c_str(), nullptr, file.c_str()}));
  EXPECT_FALSE(nowhere.IsHeld());
  for (const std::string& place : {missing, file, game}) {
    EXPECT_NE(nowhere.Failure().find(place + ": "), std::string::npos) << nowhere.Failure();
  }
}

}  // namespace
