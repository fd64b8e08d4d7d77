#include "platform/DirectoryList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/SjisText.h"

namespace plat {

bool ListFiles(const char* gameFolder, std::vector<DirectoryEntry>* out) {
  if (!gameFolder || !out) return false;
  out->clear();
  std::string native = NativePath(gameFolder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const std::string folder = native.empty() ? std::string(".") : native;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    DirectoryEntry entry;
    entry.name = Utf8ToCp932(name, &entry.converted);
    out->push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(out->begin(), out->end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return true;
}

}  // namespace plat
