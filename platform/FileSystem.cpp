#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/SjisText.h"

namespace plat {

std::string SjisSlashes(const char* gamePath) {
  std::string out;
  if (!gamePath) return out;
  size_t n = std::strlen(gamePath);
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    size_t len = SjisCharLen(gamePath, i, n);
    if (len == 1 && gamePath[i] == '\\')
      out.push_back('/');
    else
      out.append(gamePath + i, len);
    i += len;
  }
  return out;
}

namespace {

bool SameFolded(const std::string& a, const char* b) {
  size_t n = a.size();
  if (std::strlen(b) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `name` without regard to case; the
// smallest such name when there are several, so the choice is stable.
bool FindFolded(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    if (!SameFolded(name, e->d_name)) continue;
    if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  ::closedir(d);
  return any;
}

// Writes all n bytes to fd, going on after partial and interrupted writes;
// false when a write fails or makes no progress. *done counts what was written.
bool WriteAll(int fd, const void* data, size_t n, size_t* done) {
  auto* p = static_cast<const char*>(data);
  *done = 0;
  while (*done < n) {
    ssize_t r = ::write(fd, p + *done, std::min<size_t>(n - *done, static_cast<size_t>(INT_MAX)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    *done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

std::string NativePath(const char* gamePath) {
  if (!gamePath) return std::string();
  std::string path = Cp932ToUtf8(SjisSlashes(gamePath));
  if (path.empty()) return path;
  bool absolute = path[0] == '/';
  std::string out = absolute ? "/" : "";
  bool resolving = true;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string joined = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
    if (resolving && comp != "." && comp != ".." && !Exists(joined)) {
      std::string dir = out.empty() ? "." : out;
      std::string match;
      if (FindFolded(dir, comp, &match))
        joined = out.empty() || out.back() == '/' ? out + match : out + "/" + match;
      else
        resolving = false;  // nothing below a missing component can exist
    }
    out = joined;
  }
  if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out.push_back('/');
  return out;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::Open(const char* gamePath, FileAccess access, FileOpen how) {
  Close();
  if (!gamePath || !*gamePath) return false;
  return OpenNative(NativePath(gamePath), access, how);
}

bool File::OpenNative(const std::string& nativePath, FileAccess access, FileOpen how) {
  Close();
  if (nativePath.empty()) return false;
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  switch (how) {
    case FileOpen::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileOpen::OpenAlways: flags |= O_CREAT; break;
    case FileOpen::OpenExisting: break;
  }
  int fd;
  do {
    fd = ::open(nativePath.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool File::Read(void* buffer, size_t n, size_t* got) {
  if (got) *got = 0;
  if (fd_ < 0 || (!buffer && n)) return false;
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    size_t chunk = std::min<size_t>(n - done, static_cast<size_t>(INT_MAX));
    ssize_t r = ::read(fd_, p + done, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got) *got = done;
      return false;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  if (got) *got = done;
  return true;
}

bool File::Write(const void* buffer, size_t n, size_t* put) {
  if (put) *put = 0;
  if (fd_ < 0 || (!buffer && n)) return false;
  size_t done = 0;
  bool ok = WriteAll(fd_, buffer, n, &done);
  if (put) *put = done;
  return ok;
}

bool File::Seek(int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool File::SeekEnd(int64_t* offset) {
  if (fd_ < 0) return false;
  off_t r = ::lseek(fd_, 0, SEEK_END);
  if (r < 0) return false;
  if (offset) *offset = r;
  return true;
}

int64_t File::Size() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool FileExists(const char* gamePath) {
  if (!gamePath || !*gamePath) return false;
  struct stat st;
  return ::stat(NativePath(gamePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* gamePath) {
  if (!gamePath || !*gamePath) return false;
  struct stat st;
  return ::stat(NativePath(gamePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const char* gamePath) {
  if (!gamePath || !*gamePath) return false;
  std::string p = NativePath(gamePath);
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(p.c_str()) == 0;
}

bool WriteFileAtomic(const char* gamePath, const void* data, size_t n) {
  if (!gamePath || !*gamePath || (!data && n)) return false;
  std::string target = NativePath(gamePath);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  // A fresh name beside the target, created exclusively with the usual mode
  // so the process's umask applies as to any other new file.
  static std::atomic<unsigned> serial{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) return false;
  }
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = WriteAll(fd, data, n, &done);
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  size_t slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace plat
