#include "platform/ShutdownGuard.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace plat {

namespace {

std::atomic<int> g_exitCode{-1};  // -1: no shutdown under way
// Made before the timer starts: the handler only writes it.
char g_limitLine[128];
std::atomic<size_t> g_limitLineLength{0};

void OnLimit(int) {
  const int code = g_exitCode.load();
  if (code < 0) return;
  if (const size_t n = g_limitLineLength.load(); n > 0) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, g_limitLine, n);
  }
  _exit(code);
}

void SetTimer(uint32_t ms) {
  itimerval t{};
  t.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  t.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

}  // namespace

void BeginShutdown(int exitCode) { g_exitCode.store(exitCode < 0 ? 1 : exitCode); }

void LimitShutdown(uint32_t limitMs) {
  if (g_exitCode.load() < 0) return;
  const int n = std::snprintf(g_limitLine, sizeof g_limitLine,
                              "morvelin: the shutdown hung for %.1f s; the game ends now\n", limitMs / 1000.0);
  g_limitLineLength.store(n > 0 ? std::min(static_cast<size_t>(n), sizeof g_limitLine - 1) : 0);
  struct sigaction sa {};
  sa.sa_handler = OnLimit;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  SetTimer(limitMs == 0 ? 1 : limitMs);
}

void EndShutdown() {
  SetTimer(0);
  g_exitCode.store(-1);
  signal(SIGALRM, SIG_DFL);
}

void EndIfShuttingDown() {
  const int code = g_exitCode.load();
  if (code >= 0) _exit(code);
}

}  // namespace plat
