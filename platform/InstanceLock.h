#pragma once

#include <string>

namespace plat {

// Single instance per game folder: an exclusive lock on the folder itself,
// which every copy meets whatever path, user or environment it started with,
// and which leaves no file. Where the folder takes none (it cannot be opened
// for reading, or its file system has no such locks), a lock file named after
// the folder's device and inode in the user's own lock folder
// (MORVELIN_LOCK_DIR, else XDG_RUNTIME_DIR) stands in; it is removed when
// released. Locks last until released or the process ends. While a lock is
// held, the file layer finds the game's files in the folder it locked,
// wherever that folder goes (HoldGameFolder): a folder renamed or replaced
// while playing keeps its own files, and nothing of this copy is written
// into the folder put in its place.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // The program directory is a game path (the file layer finds its own
  // bytes, SetGameFolder). False when another copy holds the lock of the
  // folder. True and not held when no place took one: Failure() says why for
  // each place tried, naming the folder by its own bytes.
  bool Acquire(const char* programDir);
  void Release();
  bool IsHeld() const { return folderFd_ >= 0 || fileFd_ >= 0; }
  const std::string& Failure() const { return failure_; }
  // The lock file's name in a lock folder; empty when the folder is not there.
  static std::string FileName(const char* programDir);

 private:
  enum class Outcome { Locked, Taken, NoPlace };
  // `game` is the folder's own path, `gamePath` the game's name for it.
  Outcome LockFolder(const std::string& game, const std::string& gamePath);
  Outcome LockFile(const std::string& game, const std::string& gamePath);
  Outcome LockIn(int dirFd, const std::string& folder, const std::string& name);
  Outcome NoPlace(const std::string& place, const char* why);

  int folderFd_ = -1;   // the game folder, locked
  int lockDirFd_ = -1;  // the lock folder holding fileName_
  int fileFd_ = -1;     // fileName_ there, locked
  std::string fileName_;
  int owner_ = -1;  // the process that made the lock file
  std::string failure_;
};

}  // namespace plat
