// A folder made read-only for the life of the object: its mode without write
// permission, or for root, whom modes do not stop, a read-only bind mount of
// the folder over itself. Where neither takes (root without the right to
// mount) the folder stays writable, and IsReadOnly says so.
#pragma once

#include <string>

namespace testing_support {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // No file can be made in the folder.
  bool IsReadOnly() const;

 private:
  std::string path_;
  bool mounted_ = false;
  bool moded_ = false;
  unsigned mode_ = 0;
};

}  // namespace testing_support
