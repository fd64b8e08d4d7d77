/*
 * Finds the executable's folder through the /proc/self/exe link, growing the buffer until the path
 * fits.
 */
#include "platform/Process.h"

#include <unistd.h>

#include <vector>

namespace plat {

std::string ExecutableDirectory() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink cuts silently, so a completely filled buffer may hold a cut path and is retried.
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) return std::string();
      return path.substr(0, slash + 1);
    }
    buf.resize(buf.size() * 2);  // the whole path, however long
  }
}

}  // namespace plat
