#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

InstanceLock::~InstanceLock() { Release(); }

namespace {

// The game folder by its real path: one game reached by two paths is one.
std::string RealGameDir(const char* programDir) {
  std::string game = programDir && *programDir ? programDir : ".";
  if (char* real = ::realpath(game.c_str(), nullptr)) {
    game = real;
    std::free(real);
  }
  return game;
}

// The open file is the one the path names now.
bool SameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

std::string InstanceLock::FileName(const char* title, const char* programDir) {
  std::string name;
  for (const char* p = title ? title : ""; *p; ++p) name.push_back(*p == '/' ? '_' : *p);
  // The game folder as a 64-bit FNV-1a hash.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : RealGameDir(programDir)) hash = (hash ^ c) * 0x100000001b3ull;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
  return name + suffix + ".lock";
}

InstanceLock::Outcome InstanceLock::LockIn(const std::string& dir, const std::string& name, Held* out) {
  const std::string path = dir + "/" + name;
  auto noPlace = [&](const char* why) {
    failure_ += (failure_.empty() ? "" : "; ") + dir + ": " + why;
    return Outcome::NoPlace;
  };
  // A holder removes the file as it lets go: a lock taken on the file it
  // removed is tried again on the one the path names now.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return noPlace(std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return Outcome::Taken;
      return noPlace(std::strerror(error));
    }
    if (SameFile(fd, path)) {
      out->fd = fd;
      out->path = path;
      return Outcome::Locked;
    }
    ::close(fd);
  }
  return noPlace("the lock file keeps being replaced");
}

bool InstanceLock::Acquire(const char* title, const char* programDir) {
  Release();
  failure_.clear();
  const std::string name = FileName(title, programDir);
  const char* folder = std::getenv("MORVELIN_LOCK_DIR");
  if (!folder || !*folder) folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder && *folder && LockIn(folder, name, &held_[0]) == Outcome::Taken) return false;
  // The fallbacks, in the same order for every copy.
  const char* t = std::getenv("TMPDIR");
  for (const std::string& dir : {std::string(t && *t ? t : "/tmp"), RealGameDir(programDir)}) {
    // The lock folder is this place: its lock stands for both.
    if (held_[0].fd >= 0 && SameFile(held_[0].fd, dir + "/" + name)) break;
    const Outcome o = LockIn(dir, name, &held_[1]);
    if (o == Outcome::Taken) {
      Release();
      return false;
    }
    if (o == Outcome::Locked) break;
  }
  if (IsHeld()) failure_.clear();
  return true;
}

void InstanceLock::Release() {
  for (Held& h : held_) {
    if (h.fd < 0) continue;
    // Removed while still held, and only when it is still this lock's file.
    if (SameFile(h.fd, h.path)) ::unlink(h.path.c_str());
    ::flock(h.fd, LOCK_UN);
    ::close(h.fd);
    h = Held{};
  }
}

}  // namespace plat
