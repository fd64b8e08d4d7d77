#include "platform/ShutdownGuard.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace plat {

namespace {

constexpr int kCutExitCode = 1;

std::atomic<int> g_exitCode{-1};  // -1: no shutdown under way
std::atomic<bool> g_keeping{false};         // its kept writes run
std::atomic<bool> g_closeWhileKeeping{false};
std::atomic<uint32_t> g_unheardLimitMs{0};
std::atomic<bool> g_unheardArmed{false};

// Made before the timer can fire: the handler only writes them.
struct Line {
  char text[128];
  std::atomic<size_t> length{0};
  void Set(const char* what, uint32_t ms) {
    const int n = std::snprintf(text, sizeof text, "morvelin: %s for %.1f s; the game ends now\n", what, ms / 1000.0);
    length.store(n > 0 ? std::min(static_cast<size_t>(n), sizeof text - 1) : 0);
  }
  void Say() const {
    if (const size_t n = length.load(); n > 0) {
      [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, n);
    }
  }
};
Line g_limitLine, g_unheardLine;

timer_t g_timer;
std::atomic<bool> g_timerMade{false};

void OnLimit(int) {
  const int code = g_exitCode.load();
  if (code >= 0) {
    g_limitLine.Say();
    _exit(g_keeping.load() ? kCutExitCode : code);
  }
  if (g_unheardArmed.load()) {
    g_unheardLine.Say();
    _exit(kCutExitCode);
  }
}

// The timer and its handler, made outside any signal handler.
bool MakeTimer() {
  if (g_timerMade.load()) return true;
  struct sigaction sa {};
  sa.sa_handler = OnLimit;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGALRM;
  if (timer_create(CLOCK_MONOTONIC, &ev, &g_timer) != 0) return false;
  g_timerMade.store(true);
  return true;
}

// Async-signal-safe once the timer is made; 0 stops it.
void SetTimer(uint32_t ms) {
  if (!g_timerMade.load()) return;
  itimerspec t{};
  t.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  t.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  timer_settime(g_timer, 0, &t, nullptr);
}

}  // namespace

void BeginShutdown(int exitCode, uint32_t limitMs) {
  MakeTimer();
  // The loop acted on the close: its own limit is over.
  SetTimer(0);
  g_unheardArmed.store(false);
  g_limitLine.Set("the shutdown hung", limitMs);
  g_closeWhileKeeping.store(false);
  g_keeping.store(true);
  g_exitCode.store(exitCode < 0 ? 1 : exitCode);
  SetTimer(limitMs == 0 ? 1 : limitMs);
}

void EndKeptWrites() {
  g_keeping.store(false);
  // A signal during the writes; one from here on ends the process itself.
  if (g_closeWhileKeeping.load()) {
    const int code = g_exitCode.load();
    if (code >= 0) _exit(code);
  }
}

void EndShutdown() {
  SetTimer(0);
  g_exitCode.store(-1);
  g_keeping.store(false);
  g_closeWhileKeeping.store(false);
  g_unheardLimitMs.store(0);
  g_unheardArmed.store(false);
}

void LimitUnheardClose(uint32_t limitMs) {
  if (limitMs > 0 && !MakeTimer()) return;
  g_unheardLine.Set("a close signal went unheard", limitMs);
  g_unheardLimitMs.store(limitMs);
}

bool TakeCloseSignal() {
  const int code = g_exitCode.load();
  if (code >= 0) {
    // Seen by EndKeptWrites, or the writes are over and it ends here.
    g_closeWhileKeeping.store(true);
    if (!g_keeping.load()) _exit(code);
    return true;
  }
  const uint32_t limit = g_unheardLimitMs.load();
  if (limit > 0 && !g_unheardArmed.exchange(true)) SetTimer(limit);
  return false;
}

}  // namespace plat
