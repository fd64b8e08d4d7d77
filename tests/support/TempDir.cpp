/*
 * Makes uniquely named directories, reads and writes files below them and removes them. The
 * constructor lists each one with its maker's pid in a map guarded by a mutex, and the destructor
 * unlists it and deletes the tree. What is still listed at exit() is deleted by a handler that the
 * first constructor registers.
 */
#include "support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace {

// Directories still alive, with the process that made them (a forked child
// must leave its parent's alone).
std::mutex g_liveMutex;
// Never freed, so the map still exists when the exit handler runs, whatever the order of static
// destruction.
std::map<std::string, pid_t>& Live() {
  static auto* live = new std::map<std::string, pid_t>;
  return *live;
}

}  // namespace

void RemoveTempDirsOfThisProcess() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  for (const auto& [path, owner] : Live()) {
    if (owner != getpid()) continue;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/morvelin-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  // A static's initializer runs once, so later directories do not register the handler again.
  static const bool registered = (std::atexit(RemoveTempDirsOfThisProcess), true);
  (void)registered;
  std::lock_guard<std::mutex> lock(g_liveMutex);
  Live()[path_] = getpid();
}

TempDir::~TempDir() {
  {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    Live().erase(path_);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  // A name such as "in/A.eog" needs "in" to exist first, since ofstream makes no folders.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(path_) / name);
}

std::string FixturePath(const std::string& name) { return std::string(MORVELIN_FIXTURES_DIR) + "/" + name; }

}  // namespace testing_support
