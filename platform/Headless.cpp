/*
 * A forced answer of 0 or 1 wins; while g_forced is -1, each call reads the environment variable
 * afresh.
 */
#include "platform/Headless.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {
std::atomic<int> g_forced{-1};
}  // namespace

bool IsHeadless() {
  int f = g_forced.load();
  if (f >= 0) return f != 0;
  const char* h = std::getenv("MORVELIN_HEADLESS");
  return h && *h && std::strcmp(h, "0") != 0;
}

void SetHeadless(int forced) { g_forced.store(forced < 0 ? -1 : (forced ? 1 : 0)); }

}  // namespace plat
