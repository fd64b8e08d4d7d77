#include "platform/Headless.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {
std::atomic<int> g_forced{-1};

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

bool IsHeadless() {
  int f = g_forced.load();
  if (f >= 0) return f != 0;
  const char* h = std::getenv("MORVELIN_HEADLESS");
  if (h && *h) return std::strcmp(h, "0") != 0;
  return !Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
}

void SetHeadless(int forced) { g_forced.store(forced < 0 ? -1 : (forced ? 1 : 0)); }

}  // namespace plat
