/*
 * Keeps one entry per path, compared as exact text, in the order first staged, and hands them to a
 * single atomic write.
 */
#include "scenario/MOCompileOutputs.h"

#include "platform/FileSystem.h"

void MOCompileOutputs::Stage(const std::string& path, const uint8_t* data, uint32_t n) {
  std::string bytes = n ? std::string(reinterpret_cast<const char*>(data), n) : std::string();
  for (File& f : files_) {
    if (f.path == path) {
      f.bytes = std::move(bytes);
      return;
    }
  }
  files_.push_back({path, std::move(bytes)});
}

const std::string* MOCompileOutputs::Find(const std::string& path) const {
  for (const File& f : files_)
    if (f.path == path) return &f.bytes;
  return nullptr;
}

bool MOCompileOutputs::Commit() {
  std::vector<plat::FileContents> contents;
  // The contents borrow the bytes in files_, so the list may be cleared only after the write
  // returns.
  for (const File& f : files_) contents.push_back({f.path, f.bytes.data(), f.bytes.size()});
  const bool ok = plat::WriteFilesAtomic(contents);
  files_.clear();
  return ok;
}
