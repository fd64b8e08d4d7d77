// The files a compile mode writes (the compiled definitions and scenario and
// the line map), kept until the whole compile succeeded and then written
// together, all or none, so that a failed compile leaves the old files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MOCompileOutputs {
 public:
  // Keeps a copy of the bytes for the game path (replacing one kept for it).
  void Stage(const std::string& path, const uint8_t* data, uint32_t n);
  // The bytes kept for the path, or null.
  const std::string* Find(const std::string& path) const;
  // Writes every file kept, all or none; nothing is kept afterwards.
  bool Commit();
  void Discard() { files_.clear(); }

 private:
  struct File {
    std::string path;
    std::string bytes;
  };
  std::vector<File> files_;
};

extern MOCompileOutputs g_compileOutputs;
