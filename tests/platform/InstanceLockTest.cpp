#include "platform/InstanceLock.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The files left in a folder.
int Files(const std::string& folder) {
  std::error_code ec;
  int n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// In a child process: becomes `uid` (from root), or stays when it is the
// process's own.
bool BecomeUser(uid_t uid) {
  return uid == ::geteuid() || (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0);
}

// Runs `body` in a child process, as `uid` when that is not the test's own
// (the test runs as root then). The body answers what went wrong, or nothing;
// a killed child answers "killed".
std::string InChild(const std::function<std::string()>& body, uid_t uid = ::geteuid()) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string r;
    if (!BecomeUser(uid)) r = std::string("setuid: ") + std::strerror(errno);
    if (r.empty()) r = body();
    if (::write(out[1], r.data(), r.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(out[1]);
  std::string r;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return r + "killed";
  return r;
}

struct Copy {
  std::string path;     // the game folder as this copy names it
  const char* lockDir;  // MORVELIN_LOCK_DIR
  const char* runtime;  // XDG_RUNTIME_DIR
  const char* tmpDir;   // TMPDIR
};

std::string Describe(const Copy& c) {
  std::string d = c.path;
  for (const char* v : {c.lockDir, c.runtime, c.tmpDir}) d += std::string(" ") + (v ? v : "-");
  return d;
}

bool Acquire(InstanceLock& lock, const Copy& c) {
  testing_support::ScopedEnv a("MORVELIN_LOCK_DIR", c.lockDir), b("XDG_RUNTIME_DIR", c.runtime),
      t("TMPDIR", c.tmpDir);
  return lock.Acquire(c.path.c_str());
}

// Two copies of one folder meet whatever path and environment each has, and
// the lock makes no file anywhere; copies of two folders run side by side.
TEST(InstanceLock, OneFolderIsOneLockByEveryPathAndEnvironment) {
  testing_support::TempDir dir;
  for (const char* f : {"game", "other", "sub", "locks", "locks2", "tmp"}) fs::create_directory(dir / f);
  dir.Write("afile", "");
  fs::create_directory_symlink(dir / "game", dir / "link");
  const std::string game = dir / "game", locks = dir / "locks", locks2 = dir / "locks2", tmp = dir / "tmp",
                    missing = dir / "gone", file = dir / "afile";
  const struct {
    Copy first, second;
    bool meet;
  } cases[] = {
      {{game, nullptr, nullptr, nullptr}, {dir / "link", nullptr, nullptr, nullptr}, true},
      {{game, nullptr, nullptr, nullptr}, {dir / "sub/../game/", nullptr, nullptr, nullptr}, true},
      {{game, nullptr, nullptr, nullptr}, {dir / "link/.", nullptr, nullptr, tmp.c_str()}, true},
      {{game, nullptr, nullptr, tmp.c_str()}, {game, nullptr, nullptr, missing.c_str()}, true},
      {{game, nullptr, nullptr, tmp.c_str()}, {game, nullptr, nullptr, file.c_str()}, true},
      {{game, locks.c_str(), nullptr, tmp.c_str()}, {game, locks2.c_str(), nullptr, nullptr}, true},
      {{game, missing.c_str(), nullptr, nullptr}, {game, nullptr, locks.c_str(), tmp.c_str()}, true},
      {{game, nullptr, missing.c_str(), missing.c_str()}, {game, file.c_str(), nullptr, nullptr}, true},
      {{game, locks.c_str(), nullptr, tmp.c_str()}, {dir / "other", locks.c_str(), nullptr, tmp.c_str()}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.first) + " then " + Describe(c.second));
    InstanceLock first, second;
    ASSERT_TRUE(Acquire(first, c.first));
    EXPECT_TRUE(first.IsHeld()) << first.Failure();
    EXPECT_EQ(Acquire(second, c.second), !c.meet);
    EXPECT_EQ(second.IsHeld(), !c.meet);
    for (const std::string& f : {game, locks, locks2, tmp}) EXPECT_EQ(Files(f), 0) << f;
    first.Release();
    second.Release();
    EXPECT_TRUE(Acquire(second, c.second));
    EXPECT_NE(Acquire(first, c.first), c.meet);
  }
}

// A forked child (a message box's helper) that lets go of its copy of the
// lock, as exit() would, keeps its parent's.
TEST(InstanceLock, AForkedChildThatLetsGoKeepsTheParentsLock) {
  testing_support::TempDir dir;
  InstanceLock held;
  ASSERT_TRUE(held.Acquire(dir.path().c_str()));
  ASSERT_EQ(InChild([&]() -> std::string {
              held.Release();
              return {};
            }),
            "");
  InstanceLock second;
  EXPECT_FALSE(second.Acquire(dir.path().c_str()));
}

// A bind mount shows the folder at a second path: still one lock. The mount is
// made in a mount namespace of a child (with a user namespace when the test
// does not run as root).
TEST(InstanceLock, ABindMountOfTheFolderIsTheSameLock) {
  testing_support::TempDir dir;
  dir.Write("game/x", "");
  dir.Write("bound/x", "");
  const std::string game = dir / "game", bound = dir / "bound";
  InstanceLock first;
  ASSERT_TRUE(first.Acquire(game.c_str()));
  const std::string r = InChild([&]() -> std::string {
    const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (::unshare(flags) != 0) return std::string("skip: no mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(game.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip: no bind mount: ") + std::strerror(errno);
    if (!fs::exists(bound + "/x")) return "the bind mount shows another folder";
    InstanceLock second, other;
    if (second.Acquire(bound.c_str())) return "a second copy ran through the bind mount";
    if (!other.Acquire(dir.path().c_str()) || !other.IsHeld()) return "the folder above was taken";
    return {};
  });
  if (r.rfind("skip: ", 0) == 0) GTEST_SKIP() << r.substr(6);
  EXPECT_EQ(r, "");
}

// The test folder, open to another user, and that user when the test runs as
// root, else the test's own.
uid_t OpenToAnotherUser(const testing_support::TempDir& dir) {
  ::chmod(dir.path().c_str(), 0711);
  return ::geteuid() == 0 ? kNobody : ::geteuid();
}

// Two users on one writable folder meet in its lock, in either order; the
// environment's temporary folder, shared by both, gets no file.
TEST(InstanceLock, TwoUsersMeetInTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a copy as another user";
  testing_support::TempDir dir;
  dir.Write("game/x", "");
  fs::create_directory(dir / "tmp");
  const std::string game = dir / "game", tmp = dir / "tmp";
  OpenToAnotherUser(dir);
  ::chmod(game.c_str(), 0777);
  ::chmod(tmp.c_str(), 01777);
  testing_support::ScopedEnv a("MORVELIN_LOCK_DIR", nullptr), b("XDG_RUNTIME_DIR", nullptr),
      t("TMPDIR", tmp.c_str());

  // Root first.
  {
    InstanceLock root;
    ASSERT_TRUE(root.Acquire(game.c_str()));
    EXPECT_EQ(InChild([&]() -> std::string {
                InstanceLock user;
                return user.Acquire(game.c_str()) ? "the user's copy ran" : "";
              }, kNobody),
              "");
  }
  // The user first: it holds the lock until the pipe closes.
  int hold[2], ready[2];
  ASSERT_EQ(::pipe(hold), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(hold[1]);
    ::close(ready[0]);
    InstanceLock user;
    char c = BecomeUser(kNobody) && user.Acquire(game.c_str()) && user.IsHeld() ? 'y' : 'n';
    if (::write(ready[1], &c, 1) < 0 || ::read(hold[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  ::close(hold[0]);
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y') << "the user's copy took no lock";
  InstanceLock root;
  EXPECT_FALSE(root.Acquire(game.c_str())) << "root's copy ran beside the user's";
  ::close(hold[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(root.Acquire(game.c_str()));
  EXPECT_EQ(Files(tmp), 0);
  EXPECT_EQ(Files(game), 1);
}

// A shared folder holds, under the name the lock file would have, a link to a
// file elsewhere or a world-writable file another process holds:
// a copy follows neither and is not kept from starting, as TMPDIR or as its
// lock folder.
TEST(InstanceLock, NamesPlantedInASharedFolderAreNeitherFollowedNorBlocking) {
  testing_support::TempDir dir;
  for (const char* f : {"game", "shared", "shared2", "rootonly"}) fs::create_directory(dir / f);
  const std::string game = dir / "game", shared = dir / "shared", shared2 = dir / "shared2",
                    target = dir / "rootonly/made";
  const std::string name = InstanceLock::FileName(game.c_str());
  ASSERT_FALSE(name.empty());
  ::chmod(shared.c_str(), 01777);
  ::chmod(shared2.c_str(), 01777);
  fs::create_symlink(target, shared + "/" + name);
  dir.Write("shared2/" + name, "");
  ::chmod((shared2 + "/" + name).c_str(), 0666);
  const int held = ::open((shared2 + "/" + name).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (const std::string& place : {shared, shared2}) {
    SCOPED_TRACE(place);
    InstanceLock lock;
    EXPECT_TRUE(Acquire(lock, {game, place.c_str(), place.c_str(), place.c_str()}));
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_FALSE(fs::exists(target));
  }
  ::close(held);
}

// Where the game folder takes no lock (here: it cannot be read), a lock file
// in the user's own lock folder stands in, named by the folder's device and
// inode, whatever path names the game. The folder and the file must be the
// user's own and writable by no one else, or that place counts as none.
TEST(InstanceLock, WhereTheFolderTakesNoneTheUsersOwnLockFolderStandsIn) {
  testing_support::TempDir dir;
  for (const char* f : {"game", "locks", "elsewhere", "shared"}) fs::create_directory(dir / f);
  const uid_t user = OpenToAnotherUser(dir);
  const bool root = ::geteuid() == 0;
  const std::string game = dir / "game", locks = dir / "locks", shared = dir / "shared",
                    target = dir / "elsewhere/made", gone = dir / "gone";
  fs::create_directory_symlink(game, dir / "link");
  ::chmod(game.c_str(), 0311);  // searched, not read
  ::chmod(shared.c_str(), 01777);
  if (::chown(locks.c_str(), user, user) != 0) FAIL() << std::strerror(errno);
  ::chmod(locks.c_str(), 0700);
  const std::string name = InstanceLock::FileName(game.c_str()), file = locks + "/" + name;
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(name, InstanceLock::FileName((dir / "link").c_str()));

  // What sits under the name, and what the lock makes of it.
  enum Plant { kNothing, kStale, kLink, kOthersFile, kWritable, kFolder };
  const struct {
    Plant plant;
    const char* lockDir;  // MORVELIN_LOCK_DIR; XDG_RUNTIME_DIR is the lock folder when null
    const char* why;      // in Failure() when no place takes one
  } cases[] = {
      {kNothing, locks.c_str(), nullptr},
      {kNothing, nullptr, nullptr},
      {kStale, locks.c_str(), nullptr},
      {kLink, locks.c_str(), ": it is a symbolic link"},
      {kOthersFile, locks.c_str(), ": it belongs to another user"},
      {kWritable, locks.c_str(), ": others can write to it"},
      {kFolder, locks.c_str(), ": Is a directory"},
      {kNothing, shared.c_str(), root ? ": it belongs to another user" : ": others can write to it"},
      {kNothing, gone.c_str(), ": No such file or directory"},
      {kNothing, "", "no lock folder: MORVELIN_LOCK_DIR and XDG_RUNTIME_DIR are not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.plant) + " in " + (c.lockDir ? c.lockDir : "XDG_RUNTIME_DIR"));
    if (c.plant == kOthersFile && !root) continue;  // needs a file of another user
    int holder = -1;
    switch (c.plant) {
      case kNothing: break;
      case kStale: {
        // A copy killed while it held the file.
        const std::string r = InChild([&]() -> std::string {
          InstanceLock lock;
          if (!Acquire(lock, {game, locks.c_str(), nullptr, nullptr}) || !lock.IsHeld()) return lock.Failure();
          ::raise(SIGKILL);
          return "not killed";
        }, user);
        ASSERT_EQ(r, "killed");
        ASSERT_TRUE(fs::exists(file));
        break;
      }
      case kLink: fs::create_symlink(target, file); break;
      case kOthersFile:
      case kWritable:
        dir.Write("locks/" + name, "");
        ::chmod(file.c_str(), 0666);
        if (c.plant == kWritable && ::chown(file.c_str(), user, user) != 0) FAIL() << std::strerror(errno);
        holder = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        break;
      case kFolder: fs::create_directory(file); break;
    }
    const std::string r = InChild([&]() -> std::string {
      InstanceLock first, second;
      const Copy copy{game, c.lockDir, c.lockDir ? nullptr : locks.c_str(), nullptr};
      if (!Acquire(first, copy)) return "refused";
      if (!c.why) {
        if (!first.IsHeld()) return "no lock: " + first.Failure();
        if (!fs::is_regular_file(file)) return "no lock file";
        if (Acquire(second, {dir / "link/", c.lockDir, copy.runtime, "/"})) return "a second copy ran";
        first.Release();
        if (fs::exists(file)) return "the lock file was left";
        return {};
      }
      if (first.IsHeld()) return "held";
      if (first.Failure().find(game + ": Permission denied") != 0) return "game folder: " + first.Failure();
      if (first.Failure().find(c.why) == std::string::npos) return "why: " + first.Failure();
      return {};
    }, user);
    EXPECT_EQ(r, "");
    EXPECT_FALSE(fs::exists(target));
    if (holder >= 0) ::close(holder);
    fs::remove_all(file);
  }
  ::chmod(game.c_str(), 0755);
}

// Where the folder takes no lock, a forked child that lets go of its copy of
// the lock leaves the parent's lock file in place: only the process that made
// the file removes it, so the parent still refuses a second copy.
TEST(InstanceLock, AForkedChildThatLetsGoKeepsTheParentsLockFile) {
  testing_support::TempDir dir;
  for (const char* f : {"game", "locks"}) fs::create_directory(dir / f);
  const uid_t user = OpenToAnotherUser(dir);
  const std::string game = dir / "game", locks = dir / "locks";
  ::chmod(game.c_str(), 0311);  // searched, not read
  if (::chown(locks.c_str(), user, user) != 0) FAIL() << std::strerror(errno);
  ::chmod(locks.c_str(), 0700);
  const std::string file = locks + "/" + InstanceLock::FileName(game.c_str());
  const Copy copy{game, locks.c_str(), nullptr, nullptr};
  EXPECT_EQ(InChild([&]() -> std::string {
              InstanceLock held;
              if (!Acquire(held, copy) || !held.IsHeld()) return "no lock: " + held.Failure();
              if (!fs::is_regular_file(file)) return "no lock file";
              const std::string child = InChild([&]() -> std::string {
                held.Release();
                return {};
              });
              if (!child.empty()) return "the child: " + child;
              if (!fs::is_regular_file(file)) return "the child removed the lock file";
              InstanceLock second;
              if (Acquire(second, copy)) return "a second copy ran";
              held.Release();
              if (fs::exists(file)) return "the lock file was left";
              return {};
            }, user),
            "");
  ::chmod(game.c_str(), 0755);
}

// Writes a file by its path.
void Put(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// The lock file holds the game folder as the folder's own lock does: a
// folder renamed and replaced while the game plays keeps being read and
// written through the game's path, and the one put in its place is untouched.
TEST(InstanceLock, TheLockFileHoldsTheGameFolderAsTheFolderLockDoes) {
  testing_support::TempDir dir;
  for (const char* f : {"top", "locks"}) fs::create_directory(dir / f);
  const uid_t user = OpenToAnotherUser(dir);
  const std::string top = dir / "top", locks = dir / "locks", game = top + "/game", moved = top + "/moved";
  for (const std::string& f : {top, locks})
    if (::chown(f.c_str(), user, user) != 0) FAIL() << std::strerror(errno);
  ::chmod(locks.c_str(), 0700);
  for (const bool lockFile : {false, true}) {
    SCOPED_TRACE(lockFile ? "a lock file" : "the folder's lock");
    EXPECT_EQ(InChild([&]() -> std::string {
                fs::create_directory(game);
                Put(game + "/a.dat", "held a");
                if (lockFile) ::chmod(game.c_str(), 0311);  // searched, not read
                InstanceLock held;
                if (!Acquire(held, {game + "\\", locks.c_str(), nullptr, nullptr}) || !held.IsHeld())
                  return "no lock: " + held.Failure();
                if (fs::exists(locks + "/" + InstanceLock::FileName(game.c_str())) != lockFile)
                  return "not the lock asked for";
                fs::rename(game, moved);
                fs::create_directory(game);
                Put(game + "/a.dat", "newcomer's a");
                File f;
                char bytes[16] = {};
                size_t got = 0;
                if (!f.Open((game + "\\a.dat").c_str(), FileAccess::Read, FileOpen::OpenExisting) ||
                    !f.Read(bytes, sizeof bytes, &got) || std::string(bytes, got) != "held a")
                  return "read from the newcomer: " + std::string(bytes, got);
                if (!WriteFileAtomic((game + "/b.dat").c_str(), "b", 1)) return "not written";
                if (fs::exists(game + "/b.dat") || !fs::exists(moved + "/b.dat")) return "written to the newcomer";
                held.Release();
                if (!FileExists((game + "/a.dat").c_str()) || FileExists((game + "/b.dat").c_str()))
                  return "still held after the release";
                ::chmod(moved.c_str(), 0755);
                fs::remove_all(moved);
                fs::remove_all(game);
                return {};
              }, user),
              "");
  }
}

}  // namespace
