// The game folder's files through the file layer: found by the folder's own
// bytes whatever it is named, and never outside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/DirectoryList.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/MovieGraph.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::string ReadAll(const std::string& gamePath) {
  plat::File f;
  char bytes[64] = {};
  size_t got = 0;
  if (!f.Open(gamePath.c_str(), plat::FileAccess::Read, plat::FileOpen::OpenExisting) ||
      !f.Read(bytes, sizeof bytes, &got))
    return "(missing)";
  return std::string(bytes, got);
}

std::vector<std::string> Listed(const std::string& gameFolder) {
  std::vector<plat::DirectoryEntry> files;
  std::vector<std::string> names;
  if (!plat::ListFiles(gameFolder.c_str(), &files)) return {"(none)"};
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

plat::MovieResult OpenMovie(const std::string& gamePath) {
  std::unique_ptr<plat::MovieGraph> graph;
  if (plat::MovieGraph::Create(&graph) != plat::MovieResult::Ok) return plat::MovieResult::OutOfMemory;
  return graph->Render(gamePath.c_str());
}

// The game names its folder by the text SetGameFolder gives, and every file
// of it (pictures, listings, movies, saves) and its lock are reached by the
// folder's own bytes: UTF-8 Japanese with a space, a name with no Shift-JIS
// form, Latin-1 and Shift-JIS bytes, a Shift-JIS form with a 0x5C trail byte.
TEST(GameFolder, AFolderOfAnyNameIsReachedByItsOwnBytes) {
  const std::string names[] = {"\u30b2\u30fc\u30e0 \u4f53\u9a13\u7248", "caf\u00e9", "caf\xe9", "\x83Q\x81[\x83\x80",
                               "\u30bd\u30d5\u30c8 \u8868", "two words"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    testing_support::ScopedEnv locks("MORVELIN_LOCK_DIR", dir.path().c_str());
    const std::string native = dir / name;
    dir.Write(name + "/cg/Pic.png", "pic");
    dir.Write(name + "/voice/w001.ogg", "voice");
    fs::create_directory(native + "/movie");
    fs::copy_file(testing_support::FixturePath("movies/movie.mpg"), native + "/movie/op.mpg");
    const std::string text = plat::SetGameFolder(native);
    ASSERT_EQ(text.back(), '/');

    plat::InstanceLock lock, second;
    ASSERT_TRUE(lock.Acquire(text.c_str()) && lock.IsHeld()) << lock.Failure();
    EXPECT_FALSE(second.Acquire(text.c_str())) << "a second copy ran";
    EXPECT_EQ(plat::NativePath((text + "cg\\Pic.png").c_str()), native + "/cg/Pic.png");
    for (bool held : {true, false}) {
      SCOPED_TRACE(held ? "held" : "not held");
      EXPECT_EQ(ReadAll(text + "CG\\pic.png"), "pic");
      EXPECT_EQ(Listed(text + "cg"), std::vector<std::string>{"Pic.png"});
      EXPECT_EQ(Listed(text + "voice\\"), std::vector<std::string>{"w001.ogg"});
      EXPECT_EQ(OpenMovie(text + "\\movie\\op.mpg"), plat::MovieResult::Ok);
      ASSERT_TRUE(plat::WriteFileAtomic((text + "morvelin_save.dat").c_str(), held ? "held" : "free", 4));
      EXPECT_EQ(dir.Read(name + "/morvelin_save.dat"), held ? "held" : "free");
      lock.Release();
    }
    plat::SetGameFolder(std::string());
  }
}

// A game path below the game folder that climbs out of it through "..", or
// leads out through a link on the way, names nothing: files, listings and
// movies alike, with openat2 and without. Links and ".." that stay inside
// still work, and a folder put in the held one's place serves nothing.
TEST(GameFolder, NothingOutsideTheFolderIsReadThroughIt) {
  for (const bool openat2 : {true, false}) {
    SCOPED_TRACE(openat2 ? "openat2" : "without openat2");
    plat::ResolveWithoutOpenat2ForTests(!openat2);
    TempDir dir;
    dir.Write("outside/secret.png", "secret");
    dir.Write("game/cg/in.png", "in");
    fs::copy_file(testing_support::FixturePath("movies/movie.mpg"), dir / "outside/op.mpg");
    fs::copy_file(testing_support::FixturePath("movies/movie.mpg"), dir / "game/cg/op.mpg");
    fs::create_symlink(dir / "outside/secret.png", dir / "game/cg/absolute.png");
    fs::create_symlink("../../outside/secret.png", dir / "game/cg/relative.png");
    fs::create_symlink(dir / "outside/op.mpg", dir / "game/cg/out.mpg");
    fs::create_directory_symlink(dir / "outside", dir / "game/away");
    fs::create_symlink("in.png", dir / "game/cg/beside.png");
    fs::create_symlink("../cg/in.png", dir / "game/cg/around.png");
    fs::create_directory_symlink("cg", dir / "game/pictures");
    const std::string game = dir / "game\\";

    const struct {
      const char* path;
      bool inside;
    } cases[] = {
        {"cg\\in.png", true},
        {"cg\\beside.png", true},
        {"cg\\around.png", true},
        {"pictures\\in.png", true},
        {"cg\\..\\cg\\in.png", true},
        {"cg\\..\\..\\outside\\secret.png", false},
        {"..\\outside\\secret.png", false},
        {"cg\\absolute.png", false},
        {"cg\\relative.png", false},
        {"away\\secret.png", false},
    };
    for (const bool held : {true, false}) {
      SCOPED_TRACE(held ? "held" : "named only");
      int fd = -1;
      if (held) {
        fd = open((dir / "game").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        plat::HoldGameFolder(game.c_str(), fd);
        close(fd);
      } else {
        ASSERT_EQ(plat::SetGameFolder(dir / "game"), dir / "game/");
      }
      for (const auto& c : cases) {
        // Without a held folder only the names are seen, not where links go.
        if (!held && std::string(c.path).find("..") == std::string::npos) continue;
        SCOPED_TRACE(c.path);
        const std::string path = (held ? game : dir / "game/") + c.path;
        EXPECT_EQ(ReadAll(path), c.inside ? "in" : "(missing)");
        EXPECT_EQ(plat::FileExists(path.c_str()), c.inside);
        EXPECT_EQ(plat::GetPathKind(path.c_str()), c.inside ? plat::PathKind::File : plat::PathKind::Missing);
      }
      // Nor is anything written there, nor a temporary made on the way.
      const std::string climbing = (held ? game : dir / "game/") + "cg\\..\\..\\outside\\written.dat";
      const auto before = fs::current_path();
      fs::current_path(dir / "outside");
      EXPECT_FALSE(plat::WriteFileAtomic(climbing.c_str(), "x", 1));
      fs::current_path(before);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 2);
      if (held) {
        EXPECT_EQ(Listed(game + "away"), std::vector<std::string>{"(none)"});
        EXPECT_EQ(Listed(game + "cg\\..\\..\\outside"), std::vector<std::string>{"(none)"});
        EXPECT_EQ(Listed(game + "pictures"),
                  (std::vector<std::string>{"around.png", "beside.png", "in.png", "op.mpg"}));
        EXPECT_EQ(OpenMovie(game + "cg\\out.mpg"), plat::MovieResult::FileNotFound);
        EXPECT_EQ(OpenMovie(game + "cg\\..\\..\\outside\\op.mpg"), plat::MovieResult::FileNotFound);
        EXPECT_EQ(OpenMovie(game + "cg\\op.mpg"), plat::MovieResult::Ok);
        fs::rename(dir / "game", dir / "held");
        dir.Write("game/cg/new.png", "newcomer");
        EXPECT_EQ(OpenMovie(game + "cg\\op.mpg"), plat::MovieResult::Ok);
        EXPECT_EQ(Listed(game + "cg"), (std::vector<std::string>{"around.png", "beside.png", "in.png", "op.mpg"}));
        EXPECT_EQ(ReadAll(game + "cg\\new.png"), "(missing)");
        fs::remove_all(dir / "game");
        fs::rename(dir / "held", dir / "game");
      }
      plat::HoldGameFolder(nullptr, -1);
      plat::SetGameFolder(std::string());
    }
  }
  EXPECT_TRUE(plat::LiesIn("C:\\game\\movie\\op.mpg", "C:\\game\\"));
  EXPECT_FALSE(plat::LiesIn("C:\\game\\movie\\..\\..\\op.mpg", "C:\\game\\"));
  EXPECT_FALSE(plat::LiesIn("/tmp/op.mpg", "C:\\game\\"));
  EXPECT_FALSE(plat::LiesIn("/tmp/op.mpg", ""));
  EXPECT_TRUE(plat::LiesIn("op.mpg", ""));
}

}  // namespace
