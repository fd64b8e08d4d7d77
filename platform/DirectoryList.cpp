#include "platform/DirectoryList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/SjisText.h"

namespace plat {

bool ListFiles(const char* gameFolder, std::vector<DirectoryEntry>* out) {
  if (!gameFolder || !out) return false;
  out->clear();
  // Found as the game's other files are: below the held game folder.
  const int fd = OpenDirectory(gameFolder);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirectoryEntry entry;
    entry.name = Utf8ToCp932(name, &entry.converted);
    // A link counts as the file it leads to, when that lies in the game folder.
    if (S_ISLNK(st.st_mode) && (!entry.converted || !FileExists((std::string(gameFolder) + "\\" + entry.name).c_str())))
      continue;
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    out->push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(out->begin(), out->end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return true;
}

}  // namespace plat
