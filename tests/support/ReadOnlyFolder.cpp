/*
 * Takes write access to a folder away on construction and gives it back on destruction. moded_ and
 * mounted_ record which change took, and the destructor undoes only that.
 */
#include "support/ReadOnlyFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace testing_support {

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return;
  if (geteuid() != 0) {
    mode_ = st.st_mode & 07777;
    moded_ = chmod(path_.c_str(), mode_ & ~0222u) == 0;
    return;
  }
  if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
  mounted_ = true;
  // Linux ignores MS_RDONLY on the first bind call, so a remount has to set it. If that fails, the
  // still writable bind is detached.
  if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    umount2(path_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (moded_) chmod(path_.c_str(), mode_);
}

bool ReadOnlyFolder::IsReadOnly() const {
  const std::string probe = path_ + "/.write-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // Other errors, such as a missing folder, do not count as read-only.
  if (fd < 0) return errno == EROFS || errno == EACCES || errno == EPERM;
  close(fd);
  unlink(probe.c_str());
  return false;
}

}  // namespace testing_support
