// Lists the files of a folder, as the compiler's reports of unused files need:
// regular files only ("." and ".." never appear), the folder found through the
// game path's letter-case mapping, names in Shift-JIS sorted byte-wise.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct DirectoryEntry {
  std::string name;        // Shift-JIS (CP932) form of the file system's name
  bool converted = true;   // false: the UTF-8 name has no CP932 form ('?' stands in)
};

// False when the folder cannot be listed (missing, not a folder, unreadable).
bool ListFiles(const char* gameFolder, std::vector<DirectoryEntry>* out);

}  // namespace plat
