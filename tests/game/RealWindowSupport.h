// The fixture of the tests on a real X display (Xvfb in CI): skipped unless
// MORVELIN_REAL_WINDOW=1 and a DISPLAY; the game's folder and lock
// directory are a temporary folder, its scenario loads stand in as loaded.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MOSysMain.h"
#include "game/MOWinMain.h"
#include "platform/Headless.h"
#include "tests/app/StageTestSupport.h"

namespace stagetest {

// The exit code of the child `pid` (128 + the signal that ended it) once it
// ends within `limit`; -1 while it still runs.
inline int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Ends the child `pid` with SIGTERM, or SIGKILL when it is still there 5 s
// later (openbox can stay in its main loop after SIGTERM).
inline void EndChild(pid_t pid) {
  kill(pid, SIGTERM);
  if (WaitFor(pid, std::chrono::seconds(5)) < 0) {
    kill(pid, SIGKILL);
    WaitFor(pid, std::chrono::seconds(5));
  }
}

// A window manager (openbox) on the display for the scope; Ready() once it
// manages windows.
class WindowManager {
 public:
  WindowManager() {
    pid_ = fork();
    if (pid_ == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Its check window on the root window names it, and exists; and it has
    // named its desktops, later in its start.
    ready_ = pid_ > 0 && system("timeout 20 sh -c 'until w=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                                "sed -n \"s/.*window id # //p\") && [ -n \"$w\" ] && xwininfo -id \"$w\" "
                                ">/dev/null 2>&1 && xdotool get_num_desktops >/dev/null 2>&1; do sleep 0.05; "
                                "done'") == 0;
  }
  ~WindowManager() {
    if (pid_ > 0) EndChild(pid_);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Ends the process with exit code 1 and a line naming `what` when the scope
// lasts longer than `limit`: a wait that would never end fails the run.
class HangGuard {
 public:
  HangGuard(const char* what, std::chrono::seconds limit)
      : thread_([this, what, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, limit, [this] { return over_; })) return;
          // Standard output, beside the test's report: standard error may be captured.
          std::printf("%s has not ended after %lld s\n", what, static_cast<long long>(limit.count()));
          std::fflush(stdout);
          std::_Exit(1);
        }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

// What the process writes on standard error from here, as lines; Take ends
// the capture (the destructor too, when a failed check skipped Take).
class StderrLines {
 public:
  StderrLines() { testing::internal::CaptureStderr(); }
  ~StderrLines() {
    if (!taken_) testing::internal::GetCapturedStderr();
  }
  StderrLines(const StderrLines&) = delete;
  StderrLines& operator=(const StderrLines&) = delete;
  std::vector<std::string> Take() {
    taken_ = true;
    const std::string all = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find('\n', at);
      lines.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return lines;
  }

 private:
  bool taken_ = false;
};

// The lines that start with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Clicks the left button at (x, y) of an X window's client area, placed as
// xwininfo reports it (under a window manager xdotool's geometry is the
// frame's); true when xdotool did.
inline bool ClickInWindow(const std::string& windowIdShell, int x, int y) {
  const std::string cmd = "w=" + windowIdShell + " && eval $(xwininfo -id \"$w\" | awk '/Absolute upper-left X/ "
                          "{print \"X=\" $4} /Absolute upper-left Y/ {print \"Y=\" $4}') && xdotool mousemove "
                          "$((X+" + std::to_string(x) + ")) $((Y+" + std::to_string(y) + ")) click 1";
  return system(cmd.c_str()) == 0;
}

class RealWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* on = getenv("MORVELIN_REAL_WINDOW");
    if (!on || std::string(on) != "1") GTEST_SKIP() << "needs MORVELIN_REAL_WINDOW=1 and a display";
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "MORVELIN_REAL_WINDOW=1 without a display";
    setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
    plat::SetHeadless(0);
    g_sysMain.SetBasePath(dir.path().c_str());
    MOSetGameLoaders(Loaded, Loaded);
  }
  void TearDown() override {
    if (MOGetWindow()) MOShutDown();
    MOSetGameLoaders(nullptr, nullptr);
    plat::SetHeadless(-1);
    unsetenv("MORVELIN_LOCK_DIR");
  }

  // Messages and frames until done() or 5 s.
  template <typename F>
  static bool RunUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      MODispatchWaiting();
      g_sysMain.RunFrame();
    }
    return true;
  }

  testing_support::TempDir dir;

 private:
  static bool Loaded(const char*, int32_t) { return true; }
};

}  // namespace stagetest
