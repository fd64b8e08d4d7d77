// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes to a file below the directory (native name).
  void Write(const std::string& name, const std::string& bytes) const;
  // Reads a file below the directory; empty when missing.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// Removes every directory this process made and has not removed yet; also
// run at exit(). A death test's child calls it before it ends through _Exit.
void RemoveTempDirsOfThisProcess();

// The test fixtures folder of the source tree, with `name` appended.
std::string FixturePath(const std::string& name);

}  // namespace testing_support
