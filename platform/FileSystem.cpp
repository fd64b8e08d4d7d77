#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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

bool Exists(int at, const std::string& p) {
  struct stat st;
  return ::fstatat(at, p.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The folder `dir` (below `at`) opened for listing; null when it cannot be.
DIR* OpenFolder(int at, const std::string& dir) {
  const int fd = ::openat(at, dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  if (!d) ::close(fd);
  return d;
}

// The entry of `dir` whose name matches `name` without regard to case; the
// smallest such name when there are several, so the choice is stable.
bool FindFolded(int at, const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = OpenFolder(at, dir);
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

namespace {

// A UTF-8 path below the folder `at` (AT_FDCWD: as the file system reads it),
// each component that does not exist under its exact name matched without
// regard to ASCII letter case.
std::string FoldedPath(int at, const std::string& path) {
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
    if (resolving && comp != "." && comp != ".." && !Exists(at, joined)) {
      std::string dir = out.empty() ? "." : out;
      std::string match;
      if (FindFolded(at, dir, comp, &match))
        joined = out.empty() || out.back() == '/' ? out + match : out + "/" + match;
      else
        resolving = false;  // nothing below a missing component can exist
    }
    out = joined;
  }
  if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out.push_back('/');
  return out;
}

// A file as the calls below name it: a path below the folder `at`.
struct Location {
  int at = AT_FDCWD;
  std::string path;
  bool operator==(const Location& o) const { return at == o.at && path == o.path; }
};

// The game folder HoldGameFolder set: its game path (separators translated,
// ending in '/') and the folder, open; and the one SetGameFolder set: its
// game path and its own bytes.
struct HeldFolder {
  std::mutex lock;
  std::string prefix;
  int fd = -1;
  std::string namedPrefix;
  std::string native;
};

// Never destroyed: the game's instance lock, a static too, lets go of the
// folder as exit() destroys it.
HeldFolder& Held() {
  static auto* held = new HeldFolder;
  return *held;
}

// What follows the folder `prefix` (ending in '/') in a game path with
// translated separators, when the path lies there; never read from the root.
bool Below(const std::string& sjis, const std::string& prefix, std::string* rest) {
  if (prefix.empty()) return false;
  if (sjis.compare(0, prefix.size(), prefix) != 0 && sjis != prefix.substr(0, prefix.size() - 1)) return false;
  *rest = sjis.substr(std::min(sjis.find_first_not_of('/', prefix.size()), sjis.size()));
  return true;
}

// The path ('/' separators) goes above where it starts through "..".
bool Climbs(const std::string& path) {
  int depth = 0;
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp == "..") {
      if (--depth < 0) return true;
    } else if (!comp.empty() && comp != ".") {
      ++depth;
    }
  }
  return false;
}

// Where a game path is: below the held game folder when it names a file
// there, by the game folder's own bytes when it lies in that, else as the
// file system reads the path. A path that climbs out of its folder names
// nothing (an empty path).
Location Locate(const char* gamePath) {
  const std::string sjis = SjisSlashes(gamePath);
  int fd;
  std::string prefix, named, native;
  {
    HeldFolder& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    fd = held.fd;
    prefix = held.prefix;
    named = held.namedPrefix;
    native = held.native;
  }
  std::string rest;
  if (fd >= 0 && Below(sjis, prefix, &rest)) {
    if (Climbs(rest)) return {AT_FDCWD, std::string()};
    const std::string below = FoldedPath(fd, Cp932ToUtf8(rest));
    return {fd, below.empty() ? "." : below};
  }
  if (!native.empty() && Below(sjis, named, &rest)) {
    if (Climbs(rest)) return {AT_FDCWD, std::string()};
    return {AT_FDCWD, FoldedPath(AT_FDCWD, native + Cp932ToUtf8(rest))};
  }
  return {AT_FDCWD, FoldedPath(AT_FDCWD, Cp932ToUtf8(sjis))};
}

// The file `fd` is open on lies in the folder `folderFd` is open on, as
// /proc names them; true when that cannot be told.
bool LiesWithin(int fd, int folderFd) {
  auto name = [](int f, std::string* out) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(f)).c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    out->assign(buf, static_cast<size_t>(n));
    return true;
  };
  std::string file, folder;
  if (!name(fd, &file) || !name(folderFd, &folder)) return true;
  if (folder == "/") return true;
  return file == folder || file.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::atomic<bool> g_noOpenat2{false};  // the kernel lacks openat2 (or tests said so)

// openat; below a held folder (any `at` but AT_FDCWD) the path never leads
// out of it, through ".." or a link: such a path is missing (ENOENT).
int OpenAt(int at, const char* path, int flags, mode_t mode) {
  if (at == AT_FDCWD) return ::openat(at, path, flags, mode);
  if (!g_noOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = flags & O_CREAT ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, at, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EXDEV) errno = ENOENT;
    if (errno == ENOSYS)
      g_noOpenat2.store(true, std::memory_order_relaxed);  // an older kernel
    else if (errno != EPERM)  // EPERM: a filter that refuses the call
      return -1;
  }
  // Climbing through ".." is refused before; a link out is seen once open.
  const int fd = ::openat(at, path, flags, mode);
  if (fd < 0 || LiesWithin(fd, at)) return fd;
  ::close(fd);
  errno = ENOENT;
  return -1;
}

// A symbolic link is there itself.
bool IsLink(const Location& l) {
  struct stat st;
  return ::fstatat(l.at, l.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The links found in place of the game's files, each told once.
struct ToldLinks {
  std::mutex lock;
  std::set<std::pair<int, std::string>> told;
};

ToldLinks& Told() {
  static auto* told = new ToldLinks;
  return *told;
}

// Tells, once for each file, that a symbolic link stands where a file of the
// game was to be written, moved or removed, and what became of it.
void TellLink(const Location& l, const std::string& shown, const char* what) {
  ToldLinks& t = Told();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.told.insert({l.at, l.path}).second) return;
  }
  std::fprintf(stderr, "morvelin: %s is a symbolic link; %s\n", shown.c_str(), what);
}

}  // namespace

void ForgetToldLinksForTests() {
  ToldLinks& t = Told();
  std::lock_guard<std::mutex> guard(t.lock);
  t.told.clear();
}

std::string NativePath(const char* gamePath) {
  if (!gamePath) return std::string();
  const std::string sjis = SjisSlashes(gamePath);
  std::string named, native, rest;
  {
    HeldFolder& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    named = held.namedPrefix;
    native = held.native;
  }
  if (!native.empty() && Below(sjis, named, &rest)) return FoldedPath(AT_FDCWD, native + Cp932ToUtf8(rest));
  return FoldedPath(AT_FDCWD, Cp932ToUtf8(sjis));
}

std::string SetGameFolder(const std::string& nativeFolder) {
  HeldFolder& held = Held();
  std::lock_guard<std::mutex> guard(held.lock);
  held.namedPrefix.clear();
  held.native.clear();
  if (nativeFolder.empty()) return std::string();
  held.native = nativeFolder.back() == '/' ? nativeFolder : nativeFolder + "/";
  // Bytes with no Shift-JIS form become '?': the text only has to name the folder.
  const std::string text = Utf8ToCp932(held.native);
  held.namedPrefix = SjisSlashes(text.c_str());
  return text;
}

void HoldGameFolder(const char* gamePath, int folderFd) {
  HeldFolder& held = Held();
  std::lock_guard<std::mutex> guard(held.lock);
  if (held.fd >= 0) ::close(held.fd);
  held.fd = -1;
  held.prefix.clear();
  if (!gamePath || !*gamePath || folderFd < 0) return;
  // A descriptor of its own: a lock on folderFd's open file is not kept by it.
  held.fd = ::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held.fd < 0) return;
  held.prefix = SjisSlashes(gamePath);
  if (held.prefix.back() != '/') held.prefix.push_back('/');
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

namespace {

// A file (never a directory) opened below `at`; -1 when it cannot be. A
// file opened for writing is never reached through a symbolic link in its
// place: *link then tells that one stood there.
int OpenFile(int at, const std::string& path, FileAccess access, FileOpen how, bool* link) {
  *link = false;
  if (path.empty()) return -1;
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY | O_NOFOLLOW; break;
    case FileAccess::ReadWrite: flags |= O_RDWR | O_NOFOLLOW; break;
  }
  switch (how) {
    case FileOpen::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileOpen::OpenAlways: flags |= O_CREAT; break;
    case FileOpen::OpenExisting: break;
  }
  int fd;
  do {
    fd = OpenAt(at, path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *link = errno == ELOOP && (flags & O_NOFOLLOW) && IsLink({at, path});
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// stat of a located path, links followed (below a held folder, only links
// that stay in it).
bool StatAt(const Location& l, struct stat* st) {
  if (l.at == AT_FDCWD) return ::fstatat(l.at, l.path.c_str(), st, 0) == 0;
  const int fd = OpenAt(l.at, l.path.c_str(), O_PATH | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::fstat(fd, st) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

}  // namespace

bool File::Open(const char* gamePath, FileAccess access, FileOpen how) {
  Close();
  if (!gamePath || !*gamePath) return false;
  const Location l = Locate(gamePath);
  bool link = false;
  fd_ = OpenFile(l.at, l.path, access, how, &link);
  if (link) TellLink(l, NativePath(gamePath), "nothing is written through it");
  return fd_ >= 0;
}

bool File::OpenNative(const std::string& nativePath, FileAccess access, FileOpen how) {
  Close();
  bool link = false;
  fd_ = OpenFile(AT_FDCWD, nativePath, access, how, &link);
  if (link) TellLink({AT_FDCWD, nativePath}, nativePath, "nothing is written through it");
  return fd_ >= 0;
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

bool LiesIn(const char* gamePath, const char* gameFolder) {
  if (!gamePath || !*gamePath) return false;
  const std::string sjis = SjisSlashes(gamePath);
  std::string folder = SjisSlashes(gameFolder), rest = sjis;
  if (folder.empty()) return sjis[0] != '/' && !Climbs(sjis);
  if (folder.back() != '/') folder.push_back('/');
  return Below(sjis, folder, &rest) && !Climbs(rest);
}

int OpenDirectory(const char* gamePath) {
  if (!gamePath || !*gamePath) return -1;
  const Location l = Locate(gamePath);
  if (l.path.empty()) return -1;
  int fd;
  do {
    fd = OpenAt(l.at, l.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool FileExists(const char* gamePath) {
  if (!gamePath || !*gamePath) return false;
  struct stat st;
  return StatAt(Locate(gamePath), &st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* gamePath) {
  if (!gamePath || !*gamePath) return false;
  struct stat st;
  return StatAt(Locate(gamePath), &st) && S_ISDIR(st.st_mode);
}

bool SameFile(const char* gamePathA, const char* gamePathB) {
  if (!gamePathA || !*gamePathA || !gamePathB || !*gamePathB) return false;
  struct stat a, b;
  return StatAt(Locate(gamePathA), &a) && StatAt(Locate(gamePathB), &b) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool RemoveFile(const char* gamePath) {
  if (!gamePath || !*gamePath) return false;
  const Location l = Locate(gamePath);
  struct stat st;
  if (::fstatat(l.at, l.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::unlinkat(l.at, l.path.c_str(), 0) != 0) return false;
  if (S_ISLNK(st.st_mode))
    TellLink(l, NativePath(gamePath), "the link itself is removed, and the file it points to is left alone");
  return true;
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a temporary "<name>.tmp-<pid>-<serial>" is for and the process
// that made it; false for any other name.
bool ParseTemporary(const char* entry, std::string* name, pid_t* pid) {
  const char* end = entry + std::strlen(entry);
  const char* serial = end;
  while (serial > entry && serial[-1] >= '0' && serial[-1] <= '9') --serial;
  if (serial == end || serial == entry || serial[-1] != '-') return false;
  const char* digits = serial - 1;
  while (digits > entry && digits[-1] >= '0' && digits[-1] <= '9') --digits;
  static constexpr char kMark[] = ".tmp-";
  constexpr size_t kMarkSize = sizeof kMark - 1;
  if (digits == serial - 1 || static_cast<size_t>(digits - entry) <= kMarkSize ||
      std::strncmp(digits - kMarkSize, kMark, kMarkSize) != 0)
    return false;
  errno = 0;
  const long id = std::strtol(digits, nullptr, 10);
  if (errno || id <= 0 || id > INT_MAX) return false;
  *name = std::string(entry, digits - kMarkSize);
  *pid = static_cast<pid_t>(id);
  return true;
}

// Removes the temporaries in the folder `dir` (below `at`) that a process
// which no longer runs left for a file `own` accepts. A link of such a name is
// removed itself.
void RemoveStale(int at, const std::string& dir, const std::function<bool(const std::string&)>& own) {
  DIR* d = OpenFolder(at, dir);
  if (!d) return;
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    std::string name;
    pid_t pid = 0;
    if (!ParseTemporary(e->d_name, &name, &pid) || !own(name)) continue;
    if (pid == self) continue;  // a write of this process may be under way
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

// The temporaries of the target that processes which no longer run left
// beside it.
void RemoveStaleTemporaries(const Location& target) {
  const size_t slash = target.path.find_last_of('/');
  const std::string file = slash == std::string::npos ? target.path : target.path.substr(slash + 1);
  RemoveStale(target.at, FolderOf(target.path), [&file](const std::string& name) { return name == file; });
}

// rename that fails with EEXIST instead of replacing the target.
bool RenameNoReplace(const Location& from, const Location& to) {
  if (::renameat2(from.at, from.path.c_str(), to.at, to.path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the flag: the check and the rename are two steps.
  struct stat st;
  if (::fstatat(to.at, to.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(from.at, from.path.c_str(), to.at, to.path.c_str()) == 0;
}

}  // namespace

PathKind GetPathKind(const char* gamePath, int64_t* size) {
  if (size) *size = 0;
  if (!gamePath || !*gamePath) return PathKind::Missing;
  struct stat st;
  if (!StatAt(Locate(gamePath), &st))
    return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreachable;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (!S_ISREG(st.st_mode)) return PathKind::Other;
  if (size) *size = st.st_size;
  return PathKind::File;
}

bool MoveAside(const char* gamePath, const std::string& suffix, std::string* newName) {
  if (!gamePath || !*gamePath) return false;
  const Location from = Locate(gamePath);
  const bool link = IsLink(from);
  for (int n = 1; n <= 100; ++n) {
    const Location to{from.at, from.path + suffix + (n == 1 ? std::string() : "-" + std::to_string(n))};
    if (RenameNoReplace(from, to)) {
      if (link)
        TellLink(from, NativePath(gamePath),
                 "the link itself is moved aside, and the file it points to is left alone");
      if (newName) *newName = to.path.substr(to.path.find_last_of('/') + 1);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

namespace {

std::string g_failingRenameTarget;  // tests only: a game path

// One file of a group being replaced. The temporary and the backup lie
// beside the target, below the same folder.
struct Replacement {
  Location target;       // the file replaced (a link there is replaced itself)
  std::string temp;      // its new contents, until renamed over the target
  std::string backup;    // the old contents kept aside, empty when none
  bool moved = false;    // the backup is the old file renamed away, not a link to it
  bool placed = false;   // the new contents are in place
  bool wasLink = false;  // a symbolic link stood there
};

// A fresh name beside the target, of the form the stale-temporary cleanup knows.
std::string TemporaryName(const Location& target) {
  static std::atomic<unsigned> serial{0};
  return target.path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
}

// The new contents into a temporary beside the target, flushed; an existing
// file's mode carries over. False, leaving no temporary, on failure;
// notCreated then tells whether the target could not be created at all.
bool WriteTemporary(Replacement& r, const void* data, size_t n, bool* notCreated) {
  *notCreated = true;
  // A name that climbs out of the game folder has no place: nothing is made.
  if (r.target.path.empty()) return false;
  const int at = r.target.at;
  struct stat st;
  const bool exists = ::fstatat(at, r.target.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(st.st_mode)) return false;
  r.wasLink = exists && S_ISLNK(st.st_mode);
  RemoveStaleTemporaries(r.target);
  // Created exclusively (so never through a link of that name) with the
  // usual mode so the process's umask applies as to any other new file.
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    r.temp = TemporaryName(r.target);
    fd = ::openat(at, r.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    r.temp.clear();
    return false;
  }
  *notCreated = false;
  size_t done = 0;
  bool ok = WriteAll(fd, data, n, &done);
  if (ok && exists && S_ISREG(st.st_mode) && ::fchmod(fd, st.st_mode & 07777) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlinkat(at, r.temp.c_str(), 0);
    r.temp.clear();
  }
  return ok;
}

// Keeps the old file (a link there: the link) aside under a temporary name
// that nothing has yet: a second link to it, or where the file system has
// none, the file itself renamed away.
bool KeepOld(Replacement& r) {
  const int at = r.target.at;
  const char* target = r.target.path.c_str();
  struct stat st;
  if (::fstatat(at, target, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  for (int attempt = 0; attempt < 100; ++attempt) {
    r.backup = TemporaryName(r.target);
    if (::linkat(at, target, at, r.backup.c_str(), 0) == 0) return true;
    if (errno == EEXIST) continue;
    r.moved = RenameNoReplace(r.target, {at, r.backup});
    if (r.moved) return true;
    if (errno != EEXIST) break;
  }
  r.backup.clear();
  return false;
}

bool Place(Replacement& r) {
  if (!g_failingRenameTarget.empty() && r.target == Locate(g_failingRenameTarget.c_str())) return false;
  r.placed = ::renameat(r.target.at, r.temp.c_str(), r.target.at, r.target.path.c_str()) == 0;
  if (r.placed) r.temp.clear();
  return r.placed;
}

// Every target back as it was; no temporary left.
void Undo(std::vector<Replacement>& group) {
  for (auto it = group.rbegin(); it != group.rend(); ++it) {
    Replacement& r = *it;
    const int at = r.target.at;
    if (!r.backup.empty() && (r.placed || r.moved))
      ::renameat(at, r.backup.c_str(), at, r.target.path.c_str());
    else if (!r.backup.empty())
      ::unlinkat(at, r.backup.c_str(), 0);
    else if (r.placed)
      ::unlinkat(at, r.target.path.c_str(), 0);
    if (!r.temp.empty()) ::unlinkat(at, r.temp.c_str(), 0);
  }
}

bool ReplaceGroup(const FileContents* files, size_t count, bool* notCreated) {
  *notCreated = true;
  std::vector<Replacement> group(count);
  for (size_t i = 0; i < count; ++i) {
    if (files[i].gamePath.empty() || (!files[i].data && files[i].size)) {
      Undo(group);
      return false;
    }
    // A link there is replaced itself: what it points to is never written.
    group[i].target = Locate(files[i].gamePath.c_str());
    if (!WriteTemporary(group[i], files[i].data, files[i].size, notCreated)) {
      Undo(group);
      return false;
    }
  }
  // The last rename is the last step, so only the files before it need their
  // old contents kept for an undo.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (!KeepOld(group[i])) {
      Undo(group);
      return false;
    }
  }
  for (Replacement& r : group) {
    if (!Place(r)) {
      Undo(group);
      return false;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const Replacement& r = group[i];
    if (!r.backup.empty()) ::unlinkat(r.target.at, r.backup.c_str(), 0);
    if (r.wasLink)
      TellLink(r.target, NativePath(files[i].gamePath.c_str()),
               "the game's file takes its place, and the file it points to is left alone");
  }
  // Make the renames themselves durable.
  std::vector<Location> folders;
  for (const Replacement& r : group) {
    const Location folder{r.target.at, FolderOf(r.target.path)};
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
    int dfd = ::openat(folder.at, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

}  // namespace

bool WriteFileAtomic(const char* gamePath, const void* data, size_t n, bool* notCreated) {
  bool none = true;
  if (!gamePath || !*gamePath) {
    if (notCreated) *notCreated = true;
    return false;
  }
  const FileContents file{gamePath, data, n};
  const bool ok = ReplaceGroup(&file, 1, &none);
  if (notCreated) *notCreated = none;
  return ok;
}

bool WriteFilesAtomic(const std::vector<FileContents>& files) {
  bool notCreated = true;
  return ReplaceGroup(files.data(), files.size(), &notCreated);
}

void RemoveStaleTemporaries(const char* gameFolder, bool (*own)(const std::string& name)) {
  if (!gameFolder || !*gameFolder || !own) return;
  const Location folder = Locate(gameFolder);
  RemoveStale(folder.at, folder.path, own);
}

void ResolveWithoutOpenat2ForTests(bool without) { g_noOpenat2.store(without); }

void FailRenameOntoForTests(const char* gamePath) {
  g_failingRenameTarget = gamePath ? gamePath : "";
}

}  // namespace plat
