#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileSystem.h"

namespace plat {

InstanceLock::~InstanceLock() { Release(); }

namespace {

// Why a folder or lock file that others might have made is not this user's
// own, or null when it is: the user owns it and no one else can write to it.
const char* NotOwn(const struct stat& s, bool folder) {
  if (folder ? !S_ISDIR(s.st_mode) : !S_ISREG(s.st_mode)) return folder ? "not a folder" : "not a regular file";
  if (s.st_uid != ::geteuid()) return "it belongs to another user";
  if (s.st_mode & (S_IWGRP | S_IWOTH)) return "others can write to it";
  return nullptr;
}

// The open file is the one the folder names now.
bool NamedThere(int fd, int dirFd, const std::string& name) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock file's name for the folder of `s`.
std::string LockFileName(const struct stat& s) {
  char name[64];
  std::snprintf(name, sizeof name, "morvelin-%llx-%llx.lock", static_cast<unsigned long long>(s.st_dev),
                static_cast<unsigned long long>(s.st_ino));
  return name;
}

}  // namespace

std::string InstanceLock::FileName(const char* programDir) {
  struct stat s {};
  if (::stat(NativePath(programDir && *programDir ? programDir : ".").c_str(), &s) != 0) return {};
  return LockFileName(s);
}

InstanceLock::Outcome InstanceLock::NoPlace(const std::string& place, const char* why) {
  failure_ += (failure_.empty() ? "" : "; ") + place + ": " + why;
  return Outcome::NoPlace;
}

InstanceLock::Outcome InstanceLock::LockFolder(const std::string& game, const std::string& gamePath) {
  const int fd = ::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return NoPlace(game, std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Outcome::Taken : NoPlace(game, std::strerror(error));
  }
  folderFd_ = fd;
  HoldGameFolder(gamePath.c_str(), fd);
  return Outcome::Locked;
}

InstanceLock::Outcome InstanceLock::LockFile(const std::string& game, const std::string& gamePath) {
  const char* folder = std::getenv("MORVELIN_LOCK_DIR");
  if (!folder || !*folder) folder = std::getenv("XDG_RUNTIME_DIR");
  if (!folder || !*folder) return NoPlace("no lock folder", "MORVELIN_LOCK_DIR and XDG_RUNTIME_DIR are not set");
  // The folder as it is now names the file, and is the folder held.
  const int gameFd = ::open(game.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat s {};
  if (gameFd < 0 || ::fstat(gameFd, &s) != 0) {
    if (gameFd >= 0) ::close(gameFd);
    return Outcome::NoPlace;  // the game folder's failure says why
  }
  const int dirFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Outcome o = dirFd < 0 ? NoPlace(folder, std::strerror(errno)) : LockIn(dirFd, folder, LockFileName(s));
  if (o == Outcome::Locked)
    HoldGameFolder(gamePath.c_str(), gameFd);
  else if (dirFd >= 0)
    ::close(dirFd);
  ::close(gameFd);
  return o;
}

InstanceLock::Outcome InstanceLock::LockIn(int dirFd, const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  struct stat s {};
  if (const char* why = ::fstat(dirFd, &s) != 0 ? std::strerror(errno) : NotOwn(s, true)) return NoPlace(folder, why);
  // A holder removes the file as it lets go: a lock taken on the file it
  // removed is tried again on the one the folder names now.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return NoPlace(path, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    const char* why = ::fstat(fd, &s) != 0 ? std::strerror(errno) : NotOwn(s, false);
    int error = 0;
    if (!why && ::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    if (!why && !error && NamedThere(fd, dirFd, name)) {
      lockDirFd_ = dirFd;
      fileFd_ = fd;
      owner_ = ::getpid();
      fileName_ = name;
      return Outcome::Locked;
    }
    ::close(fd);
    if (why) return NoPlace(path, why);
    if (error == EWOULDBLOCK) return Outcome::Taken;
    if (error) return NoPlace(path, std::strerror(error));
  }
  return NoPlace(path, "the lock file keeps being replaced");
}

bool InstanceLock::Acquire(const char* programDir) {
  Release();
  failure_.clear();
  // The folder is opened by its own bytes; the file layer holds it under
  // the game path the game names it by.
  const std::string gamePath = programDir && *programDir ? programDir : ".";
  const std::string game = NativePath(gamePath.c_str());
  Outcome o = LockFolder(game, gamePath);
  if (o == Outcome::NoPlace) o = LockFile(game, gamePath);
  if (o == Outcome::Taken) return false;
  if (o == Outcome::Locked) failure_.clear();
  return true;
}

void InstanceLock::Release() {
  // A lock held holds the game folder in the file layer.
  if (folderFd_ >= 0 || fileFd_ >= 0) HoldGameFolder(nullptr, -1);
  // Closing lets go; a forked child that closes its copies lets go of nothing
  // its parent holds, and removes no file.
  if (folderFd_ >= 0) ::close(folderFd_);
  if (fileFd_ >= 0) {
    // Removed while still held, and only when it is still this lock's file.
    if (owner_ == ::getpid() && NamedThere(fileFd_, lockDirFd_, fileName_))
      ::unlinkat(lockDirFd_, fileName_.c_str(), 0);
    ::close(fileFd_);
    ::close(lockDirFd_);
  }
  folderFd_ = fileFd_ = lockDirFd_ = -1;
  fileName_.clear();
}

}  // namespace plat
