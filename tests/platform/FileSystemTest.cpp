/*
 * Runs the file layer against real temporary folders and checks both what each call returns and
 * what is left on disk. Paths go in as the game spells them, with backslashes, Shift-JIS bytes and
 * any letter case, and must reach the file that is there. Later tests cover replacing files whole,
 * symbolic links, moving files aside and the held game folder. The forced rename failure and the
 * folder hold are process-wide switches, so the tests that set them also reset them.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using testing_support::TempDir;

// The byte 5C is both the backslash and a possible second byte of a Shift-JIS character, so the
// conversion has to step by characters. Replacing bytes blindly would turn 95 5C into 95 2F and
// lose the name.
TEST(FileSystem, BackslashesBecomeSlashesButTrailBytesStay) {
  // "表\a.txt": 95 5C is one character.
  EXPECT_EQ(plat::SjisSlashes("cg\\\x95\x5c\\a.txt"), "cg/\x95\x5c/a.txt");
  EXPECT_EQ(plat::SjisSlashes("a\\b/c"), "a/b/c");
}

TEST(FileSystem, ResolvesComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.Write("CG/Pic.PNG", "x");
  std::string p = dir.path() + "\\cg\\pic.png";
  // The folder and the file name are each matched on their own, and the result carries the
  // spelling found on disk.
  EXPECT_EQ(plat::NativePath(p.c_str()), dir.path() + "/CG/Pic.PNG");
  EXPECT_TRUE(plat::FileExists(p.c_str()));
  EXPECT_TRUE(plat::DirectoryExists((dir.path() + "\\Cg").c_str()));
  // A folder does exist under this name, but FileExists answers for files only.
  EXPECT_FALSE(plat::FileExists((dir.path() + "\\cg").c_str()));
}

TEST(FileSystem, JapaneseNamesConvertAndResolve) {
  TempDir dir;
  dir.Write("\xe8\xa1\xa8/A.txt", "hello");  // "表/A.txt" in UTF-8
  // The path is in Shift-JIS while the name on disk is UTF-8, so it has to be split at the right
  // backslashes, converted, and then matched without regard to case.
  std::string p = dir.path() + "\\\x95\x5c\\a.TXT";
  plat::File f;
  ASSERT_TRUE(f.Open(p.c_str(), plat::FileAccess::Read, plat::FileOpen::OpenExisting));
  char buf[8] = {};
  size_t got = 0;
  ASSERT_TRUE(f.Read(buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "hello");
}

TEST(FileSystem, CreatingReusesAnExistingNameOfOtherCase) {
  TempDir dir;
  dir.Write("Compile.log", "old");
  plat::File f;
  ASSERT_TRUE(f.Open((dir.path() + "/compile.log").c_str(), plat::FileAccess::Write, plat::FileOpen::CreateAlways));
  ASSERT_TRUE(f.Write("new", 3, nullptr));
  f.Close();
  EXPECT_EQ(dir.Read("Compile.log"), "new");
  // Fails only if a second file was made beside the first. Where the file system itself ignores
  // case, both names reach the same file, which reads "new", and the check still passes.
  EXPECT_FALSE(dir.Exists("compile.log") && dir.Read("compile.log") != "new");
  // A name that does not exist at all is created as given.
  ASSERT_TRUE(f.Open((dir.path() + "/Fresh.Dat").c_str(), plat::FileAccess::Write, plat::FileOpen::CreateAlways));
  f.Close();
  EXPECT_TRUE(dir.Exists("Fresh.Dat"));
}

TEST(FileSystem, OpenModes) {
  TempDir dir;
  std::string missing = dir / "missing.bin";
  plat::File f;
  EXPECT_FALSE(f.Open(missing.c_str(), plat::FileAccess::Read, plat::FileOpen::OpenExisting));
  EXPECT_FALSE(dir.Exists("missing.bin"));
  // OpenAlways creates the missing file, empty, where OpenExisting above failed and left nothing
  // behind.
  EXPECT_TRUE(f.Open(missing.c_str(), plat::FileAccess::ReadWrite, plat::FileOpen::OpenAlways));
  EXPECT_EQ(f.Size(), 0);
  f.Close();
  // A directory never opens as a file.
  EXPECT_FALSE(f.Open(dir.path().c_str(), plat::FileAccess::Read, plat::FileOpen::OpenExisting));
  EXPECT_FALSE(f.IsOpen());
}

TEST(FileSystem, ReadStopsAtEndAndSeekPastEndExtends) {
  TempDir dir;
  dir.Write("f.bin", "abc");
  plat::File f;
  ASSERT_TRUE(f.Open((dir / "f.bin").c_str(), plat::FileAccess::ReadWrite, plat::FileOpen::OpenExisting));
  char buf[10];
  // Starts at a value no read here can give, so the counts checked below must have been stored by
  // Read.
  size_t got = 99;
  ASSERT_TRUE(f.Read(buf, 10, &got));
  EXPECT_EQ(got, 3u);
  // Reading at the end of the file is a success with a count of zero, so callers must look at the
  // count to notice the end.
  ASSERT_TRUE(f.Read(buf, 10, &got));
  EXPECT_EQ(got, 0u);
  // Two bytes past the end of a 3-byte file: the one byte written at offset 5 makes the size 6,
  // with a gap at offsets 3 and 4.
  ASSERT_TRUE(f.Seek(5));
  ASSERT_TRUE(f.Write("z", 1, nullptr));
  EXPECT_EQ(f.Size(), 6);
  int64_t end = 0;
  ASSERT_TRUE(f.SeekEnd(&end));
  EXPECT_EQ(end, 6);
  EXPECT_FALSE(f.Seek(-1));
}

TEST(FileSystem, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  dir.Write("Save.dat", "old contents");
  std::string target = dir / "save.DAT";
  ASSERT_TRUE(plat::WriteFileAtomic(target.c_str(), "new", 3));
  EXPECT_EQ(dir.Read("Save.dat"), "new");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // One entry means that no temporary is left, and also that "save.DAT" did not become a second
  // file beside "Save.dat".
  EXPECT_EQ(entries, 1);
  // Writing into a folder that does not exist fails and changes nothing.
  EXPECT_FALSE(plat::WriteFileAtomic((dir / "nope/x.dat").c_str(), "a", 1));
}

TEST(FileSystem, AtomicWriteRemovesStaleTemporariesOfItsTarget) {
  TempDir dir;
  // The id of a process that has ended.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  // The child leaves by _exit so that it neither runs the test program's exit handlers nor flushes
  // output buffers copied from the parent.
  if (gone == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie whose id still counts as existing.
  // Reaping it makes the id that of no process, which is what marks a temporary as stale.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), self = std::to_string(getpid());
  // The names that must survive the write. A temporary is removed only if it belongs to this
  // target, ends in a process id and a number, and that process is gone; each name here breaks one
  // of these conditions.
  const std::string kept[] = {
      "save.dat.tmp-" + self + "-7",   // this process may be writing it
      "save.dat.tmp-1-3",              // a running process
      "other.dat.tmp-" + dead + "-0",  // another target
      "save.dat.tmp-" + dead + "-x",   // not the pattern
      "save.dat.tmpfile",
  };
  for (const std::string& name : kept) dir.Write(name, "k");
  dir.Write("save.dat.tmp-" + dead + "-0", std::string(1000, 'x'));
  dir.Write("save.dat.tmp-" + dead + "-12", "x");
  ASSERT_TRUE(plat::WriteFileAtomic((dir / "save.dat").c_str(), "new", 3));
  EXPECT_EQ(dir.Read("save.dat"), "new");
  EXPECT_FALSE(dir.Exists("save.dat.tmp-" + dead + "-0"));
  EXPECT_FALSE(dir.Exists("save.dat.tmp-" + dead + "-12"));
  for (const std::string& name : kept) EXPECT_TRUE(dir.Exists(name)) << name;
}

// A file that is there keeps its mode; a new one has the mode the umask gives.
TEST(FileSystem, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  TempDir dir;
  dir.Write("save.dat", "old");
  // Set by chmod because the umask does not alter that. 0640 differs from the 0644 a new file gets
  // under the common umask 022, so a mode that was not carried over would show.
  ASSERT_EQ(chmod((dir / "save.dat").c_str(), 0640), 0);
  ASSERT_TRUE(plat::WriteFileAtomic((dir / "save.dat").c_str(), "new", 3));
  EXPECT_EQ(dir.Read("save.dat"), "new");
  struct stat st;
  ASSERT_EQ(stat((dir / "save.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What a symbolic link in place of a file names is never written, moved or
// removed, whether it is a file, a folder or nothing: each call that writes,
// moves aside or removes the file acts on the link itself, and says so once
// on standard error. A file that takes a link's place gets the mode of a new
// file, not the one the link points to.
TEST(FileSystem, ALinkInPlaceOfAFileIsNeverFollowedOnWrite) {
  // The umask can only be read by setting it, so it is changed and put straight back. The value is
  // needed below to work out the mode of a new file: 0666 with a mask of 022 gives 0644.
  const mode_t mask = umask(022);
  umask(mask);
  enum class After { File, Moved, Missing, Link };
  const struct {
    const char* what;
    // Returns true when the call behaved as it should, which for the two opens and the undone
    // group means that it failed. The loop below can therefore expect true in every case.
    std::function<bool(const std::string& path)> call;
    After after;  // what then stands at the link's place
    // The end of the message expected on standard error, or null where nothing may be printed.
    const char* told;
  } calls[] = {
      {"the atomic write", [](const std::string& p) { return plat::WriteFileAtomic(p.c_str(), "game", 4); },
       After::File, "the game's file takes its place"},
      {"a group's write",
       [](const std::string& p) {
         return plat::WriteFilesAtomic({{p, "game", 4}, {p.substr(0, p.rfind('/')) + "/other.dat", "o", 1}});
       },
       After::File, "the game's file takes its place"},
      {"a group's write undone",
       [](const std::string& p) {
         const std::string other = p.substr(0, p.rfind('/')) + "/other.dat";
         // The rename onto the second file is made to fail, so the group has to be undone and the
         // link must stand in its place again, with no message.
         plat::FailRenameOntoForTests(other.c_str());
         const bool ok = plat::WriteFilesAtomic({{p, "game", 4}, {other, "o", 1}});
         plat::FailRenameOntoForTests(nullptr);
         return !ok;
       },
       After::Link, nullptr},
      {"moving it aside",
       [](const std::string& p) {
         std::string name;
         // Only the start of the new name is compared. The call runs twice in one folder, and the
         // second time the first ".damaged" is still there, so the name gets a further ending.
         return plat::MoveAside(p.c_str(), ".damaged", &name) && name.rfind("link.dat.damaged", 0) == 0;
       },
       After::Moved, "the link itself is moved aside"},
      {"removing it", [](const std::string& p) { return plat::RemoveFile(p.c_str()); }, After::Missing,
       "the link itself is removed"},
      {"an open to write",
       [](const std::string& p) {
         plat::File f;
         return !f.Open(p.c_str(), plat::FileAccess::Write, plat::FileOpen::CreateAlways);
       },
       After::Link, "nothing is written through it"},
      {"an open to read and write",
       [](const std::string& p) {
         plat::File f;
         // The link is refused both by the mode that may create a file and by the one that needs
         // an existing file.
         return !f.Open(p.c_str(), plat::FileAccess::ReadWrite, plat::FileOpen::OpenAlways) &&
                !f.Open(p.c_str(), plat::FileAccess::ReadWrite, plat::FileOpen::OpenExisting);
       },
       After::Link, "nothing is written through it"},
  };
  const struct {
    const char* what;
    std::function<void(const TempDir& outside)> make;
  } targets[] = {
      {"a file", [](const TempDir& o) {
         o.Write("victim.txt", "diary");
         // A mode unlike that of a new file, so a replacement that copied the mode of the link's
         // target would be caught below.
         ASSERT_EQ(chmod((o / "victim.txt").c_str(), 0600), 0);
       }},
      {"a folder", [](const TempDir& o) { o.Write("victim.txt/photo.jpg", "photo"); }},
      {"nothing", [](const TempDir&) {}},
  };
  // Maps each path below the folder to its bytes, with "/" for a folder. Comparing two such maps
  // shows a file created, removed or changed; for the link to nothing the map starts empty, so a
  // file made through the link would appear in it.
  auto listing = [](const TempDir& d) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(d.path())) {
      const std::string name = e.path().string().substr(d.path().size() + 1);
      out[name] = e.is_directory() ? "/" : d.Read(name);
    }
    return out;
  };
  for (const auto& t : targets) {
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(c.what) + " through a link to " + t.what);
      // New folders for each pairing of target and call, so that no case sees what an earlier one
      // left.
      TempDir game, outside;
      t.make(outside);
      const auto before = listing(outside);
      const std::string link = game / "link.dat";
      ASSERT_EQ(symlink((outside / "victim.txt").c_str(), link.c_str()), 0);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(c.call(link));
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(listing(outside), before);
      struct stat st;
      switch (c.after) {
        case After::File:
          // lstat looks at the name itself. stat would follow a link that was still there and
          // describe its target.
          ASSERT_EQ(lstat(link.c_str(), &st), 0);
          EXPECT_TRUE(S_ISREG(st.st_mode));
          EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
          EXPECT_EQ(game.Read("link.dat"), "game");
          break;
        case After::Moved:
          EXPECT_TRUE(std::filesystem::is_symlink(link + ".damaged"));
          // After a move the old place must be empty as well, so the check for a missing file
          // applies here too.
          [[fallthrough]];
        case After::Missing:
          EXPECT_NE(lstat(link.c_str(), &st), 0);
          break;
        case After::Link:
          EXPECT_TRUE(std::filesystem::is_symlink(link));
          break;
      }
      if (!c.told) {
        EXPECT_EQ(err, "");
        continue;
      }
      // The message must start the output, and a single newline shows that it was printed once.
      EXPECT_EQ(err.find("morvelin: " + link + " is a symbolic link; " + c.told), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      // Told once: a link planted there again is acted on, and not told again.
      std::filesystem::remove(link);
      // symlink fails if the name is taken, so the file or link left by the first call has to be
      // cleared before the link is planted again.
      ASSERT_EQ(symlink((outside / "victim.txt").c_str(), link.c_str()), 0);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(c.call(link));
      err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(err, "");
      EXPECT_EQ(listing(outside), before);
    }
  }
}

TEST(FileSystem, AGroupOfFilesIsReplacedWholeOrNotAtAll) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  dir.Write("a.dat", "old a");
  dir.Write("real/b.dat", "old b");
  std::filesystem::create_symlink("real/b.dat", dir / "b.dat");
  // Collects names only, and does not descend into links to folders. Equal sets before and after a
  // failed group show that no temporary or new file stays behind.
  auto names = [&] {
    std::set<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) out.insert(e.path().string());
    return out;
  };
  const std::set<std::string> before = names();
  // The group mixes three situations: a file named in another letter case, a link, and a file that
  // does not exist yet.
  const std::vector<plat::FileContents> group = {
      {dir / "A.DAT", "new a", 5}, {dir / "b.dat", "new b", 5}, {dir / "c.dat", "new c", 5}};
  // A rename that fails at any place of the group, a target that is a folder,
  // a folder that does not exist: each leaves every file as it was.
  const std::string failing[] = {dir / "a.dat", dir / "b.dat", dir / "c.dat"};
  // The failing target is given as "a.dat" although the group says "A.DAT", so the switch works on
  // the name as found on disk. Failing at each place in turn covers an undo with none, one or two
  // files already in place.
  for (const std::string& target : failing) {
    SCOPED_TRACE(target);
    plat::FailRenameOntoForTests(target.c_str());
    EXPECT_FALSE(plat::WriteFilesAtomic(group));
    plat::FailRenameOntoForTests(nullptr);
    EXPECT_EQ(dir.Read("a.dat"), "old a");
    EXPECT_EQ(dir.Read("real/b.dat"), "old b");
    EXPECT_EQ(names(), before);
  }
  // A file cannot be renamed onto a folder, so this target fails without the test switch.
  std::filesystem::create_directory(dir / "c.dat");
  EXPECT_FALSE(plat::WriteFilesAtomic(group));
  std::filesystem::remove(dir / "c.dat");
  // The first file could be written, but the folder of the second does not exist, so the whole
  // group is refused.
  EXPECT_FALSE(plat::WriteFilesAtomic({group[0], {dir / "nope/x.dat", "x", 1}}));
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "b.dat"));
  // All three in place; the link has given way to the file, and what it
  // pointed to is as it was.
  ASSERT_TRUE(plat::WriteFilesAtomic(group));
  EXPECT_EQ(dir.Read("a.dat"), "new a");
  EXPECT_EQ(dir.Read("b.dat"), "new b");
  EXPECT_EQ(dir.Read("c.dat"), "new c");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "b.dat"));
  EXPECT_EQ(dir.Read("real/b.dat"), "old b");
  // The one added name is c.dat: four entries before, five after, and no temporary among them.
  EXPECT_EQ(names().size(), before.size() + 1);
}

TEST(FileSystem, FullDiskIsAFailure) {
  plat::File f;
  // On Linux this device opens normally and fails each write with a full-disk error. Systems
  // without it skip the test.
  if (!f.OpenNative("/dev/full", plat::FileAccess::Write, plat::FileOpen::OpenExisting)) GTEST_SKIP();
  // The failure has to come from Write itself, so a caller need not wait for Close to learn of it.
  EXPECT_FALSE(f.Write("abc", 3, nullptr));
}

TEST(FileSystem, RemoveFile) {
  TempDir dir;
  dir.Write("A.png", "x");
  EXPECT_TRUE(plat::RemoveFile((dir / "a.png").c_str()));
  EXPECT_FALSE(dir.Exists("A.png"));
  // Removing a file that is no longer there reports failure.
  EXPECT_FALSE(plat::RemoveFile((dir / "a.png").c_str()));
}

TEST(FileSystem, PathKinds) {
  TempDir dir;
  dir.Write("f.dat", "12345");
  std::filesystem::create_directory(dir / "d");
  std::filesystem::create_symlink("f.dat", dir / "link");
  // A link to itself can never be resolved and counts as Unreachable, while the link to an absent
  // name below counts as Missing.
  std::filesystem::create_symlink("loop", dir / "loop");
  std::filesystem::create_symlink("none", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int64_t size = -1;
  EXPECT_EQ(plat::GetPathKind((dir / "F.DAT").c_str(), &size), plat::PathKind::File);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(plat::GetPathKind((dir / "link").c_str()), plat::PathKind::File);
  EXPECT_EQ(plat::GetPathKind((dir / "d").c_str()), plat::PathKind::Directory);
  EXPECT_EQ(plat::GetPathKind((dir / "fifo").c_str()), plat::PathKind::Other);
  EXPECT_EQ(plat::GetPathKind((dir / "loop").c_str()), plat::PathKind::Unreachable);
  EXPECT_EQ(plat::GetPathKind((dir / "dangling").c_str()), plat::PathKind::Missing);
  // A path that goes through a regular file as if it were a folder is Missing, not an error of its
  // own kind.
  EXPECT_EQ(plat::GetPathKind((dir / "f.dat/below").c_str()), plat::PathKind::Missing);
}

// Moved aside, the file keeps its bytes under the new name; a link moves
// itself, never the file it points to; an earlier one of that name is never
// replaced.
TEST(FileSystem, MoveAsideNeverReplaces) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  dir.Write("real/s.dat", "first");
  std::filesystem::create_symlink("real/s.dat", dir / "s.dat");
  std::string name;
  ASSERT_TRUE(plat::MoveAside((dir / "s.dat").c_str(), ".old", &name));
  EXPECT_EQ(name, "s.dat.old");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "s.dat.old"));
  // symlink_status does not follow links, so a link left behind would be seen even if it pointed
  // to nothing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "s.dat")));
  EXPECT_EQ(dir.Read("real/s.dat"), "first");
  // The link was moved in the outer folder, so ".old" is still free in this one. The next two
  // moves find it taken and get "-2" and "-3".
  ASSERT_TRUE(plat::MoveAside((dir / "real/s.dat").c_str(), ".old", &name));
  EXPECT_EQ(name, "s.dat.old");
  dir.Write("real/s.dat", "second");
  ASSERT_TRUE(plat::MoveAside((dir / "real/s.dat").c_str(), ".old", &name));
  EXPECT_EQ(name, "s.dat.old-2");
  // A folder under the file's name is moved aside in the same way and shares the numbering.
  std::filesystem::create_directory(dir / "real/s.dat");
  ASSERT_TRUE(plat::MoveAside((dir / "real/s.dat").c_str(), ".old", &name));
  EXPECT_EQ(name, "s.dat.old-3");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "real/s.dat.old-3"));
  EXPECT_EQ(dir.Read("real/s.dat.old"), "first");
  EXPECT_EQ(dir.Read("real/s.dat.old-2"), "second");
  EXPECT_FALSE(plat::MoveAside((dir / "real/s.dat").c_str(), ".old", &name)) << "nothing left to move";
}

// Every file of a folder below it, by name, with its bytes (a folder: "/").
std::map<std::string, std::string> Contents(const TempDir& dir, const std::string& folder) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir / folder)) {
    const std::string name = e.path().string().substr(dir.path().size() + 1);
    out[name] = e.is_directory() ? "/" : dir.Read(name);
  }
  return out;
}

// The held game folder moved away while the game runs, another put where it
// was: every call through the game's path finds, writes and removes in the
// held folder (case folded and links followed there too), and leaves the
// newcomer as it was. Other paths are not redirected, and once the hold ends
// the path is read as it stands again.
TEST(FileSystem, TheHeldGameFolderIsFoundWhereverItGoes) {
  const struct {
    const char* what;
    const char* opened;    // the game path the game was given
    const char* newcomer;  // the folder found there afterwards
    // Both moves end with the original folder at "held" and a different one behind the game's
    // path, so the checks below serve both cases.
    std::function<void(const TempDir&)> move;
  } cases[] = {
      {"renamed and replaced", "game", "game",
       [](const TempDir& dir) {
         std::filesystem::rename(dir / "game", dir / "held");
         dir.Write("game/a.dat", "newcomer's a");
       }},
      {"a link to it swapped", "current", "other",
       [](const TempDir& dir) {
         std::filesystem::remove(dir / "current");
         dir.Write("other/a.dat", "newcomer's a");
         std::filesystem::create_directory_symlink("other", dir / "current");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("held/a.dat", "old a");
    dir.Write("held/cg/Pic.png", "pic");
    std::filesystem::create_symlink("cg/Pic.png", dir / "held/pic.lnk");
    if (std::string(c.opened) == "game")
      std::filesystem::rename(dir / "held", dir / "game");
    else
      std::filesystem::create_directory_symlink("held", dir / "current");
    // The slash operator binds before the plus, so the backslash is added to the finished path.
    const std::string game = dir / c.opened + "\\";
    // The descriptor stands for the folder itself and not its name, so it still refers to the same
    // folder after a rename or a swapped link.
    const int fd = open((dir / c.opened).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    plat::HoldGameFolder(game.c_str(), fd);
    // Closed at once, so the hold has to work without the caller's descriptor.
    close(fd);
    c.move(dir);
    const std::string newcomer = c.newcomer;
    // Taken after the move, when the newcomer is complete and no call has yet gone through the
    // game path.
    const auto before = Contents(dir, newcomer);

    int64_t size = 0;
    EXPECT_EQ(plat::GetPathKind((game + "A.DAT").c_str(), &size), plat::PathKind::File);
    // "old a" has 5 bytes and the newcomer's file has 12, so the size tells which of the two was
    // found.
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(plat::DirectoryExists((game + "CG").c_str()));
    EXPECT_TRUE(plat::FileExists((game + "cg\\pic.png").c_str()));
    EXPECT_TRUE(plat::SameFile((game + "pic.lnk").c_str(), (dir / "held/cg/Pic.png").c_str()));
    plat::File f;
    ASSERT_TRUE(f.Open((game + "a.dat").c_str(), plat::FileAccess::Read, plat::FileOpen::OpenExisting));
    char bytes[16] = {};
    size_t got = 0;
    ASSERT_TRUE(f.Read(bytes, sizeof bytes, &got));
    EXPECT_EQ(std::string(bytes, got), "old a");
    ASSERT_TRUE(f.Open((game + "log.txt").c_str(), plat::FileAccess::Write, plat::FileOpen::CreateAlways));
    ASSERT_TRUE(f.Write("log", 3, nullptr));
    f.Close();
    ASSERT_TRUE(plat::WriteFileAtomic((game + "a.dat").c_str(), "new a", 5));
    // The link in the held folder gives way to a regular file, and the picture it pointed to keeps
    // its bytes.
    ASSERT_TRUE(plat::WriteFileAtomic((game + "pic.lnk").c_str(), "new pic", 7));
    ASSERT_TRUE(plat::WriteFilesAtomic({{game + "b.dat", "b", 1}, {game + "cg/c.dat", "c", 1}}));
    ASSERT_TRUE(plat::WriteFileAtomic((game + "/d.dat").c_str(), "d", 1)) << "a doubled separator";
    std::string aside;
    ASSERT_TRUE(plat::MoveAside((game + "b.dat").c_str(), ".old", &aside));
    EXPECT_EQ(aside, "b.dat.old");
    EXPECT_TRUE(plat::RemoveFile((game + "cg/c.dat").c_str()));
    // This path lies beside the game folder, not below it, and must be written where it says.
    ASSERT_TRUE(plat::WriteFileAtomic((dir / "outside.dat").c_str(), "o", 1));

    EXPECT_EQ(Contents(dir, newcomer), before);
    EXPECT_EQ(dir.Read("held/a.dat"), "new a");
    EXPECT_EQ(dir.Read("held/pic.lnk"), "new pic");
    EXPECT_EQ(dir.Read("held/cg/Pic.png"), "pic");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "held/pic.lnk"));
    EXPECT_EQ(dir.Read("held/log.txt"), "log");
    EXPECT_EQ(dir.Read("held/b.dat.old"), "b");
    EXPECT_EQ(dir.Read("held/d.dat"), "d");
    EXPECT_FALSE(dir.Exists("held/cg/c.dat"));
    EXPECT_EQ(dir.Read("outside.dat"), "o");

    // Ends the hold, which would otherwise redirect later cases. The same path now leads to the
    // newcomer, and the held copy keeps "new a".
    plat::HoldGameFolder(nullptr, -1);
    ASSERT_TRUE(plat::WriteFileAtomic((game + "a.dat").c_str(), "a by path", 9));
    EXPECT_EQ(dir.Read(newcomer + "/a.dat"), "a by path");
    EXPECT_EQ(dir.Read("held/a.dat"), "new a");
  }
}

}  // namespace
