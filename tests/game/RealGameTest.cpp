// The program on a real X display (Xvfb in CI) with the generated sample
// game: the title's buttons follow the pointer that xdotool moves, every
// start shows its window, a display that is not there is reported, an X
// server that ends under the game ends it like a close, so does a window
// another program destroys, and no X error ends it. Runs only with
// MORVELIN_REAL_WINDOW=1 and a DISPLAY (scripts/test.sh does so under
// xvfb-run); the lost-display runs start X servers of their own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "framework/GFileMem.h"
#include "framework/GSecretCheckedFile.h"
#include "game/MOWinMain.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextureControl.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "scenario/MOSceMain.h"
#include "screens/MOStageTitle.h"
#include "support/PlayHarness.h"
#include "tests/game/RealWindowSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using stagetest::EndChild;
using stagetest::WaitFor;

// Runs a shell command; its exit code.
int Shell(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process from argv with this environment changed by `env`
// (NAME=value each), standard error to a file.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errFile) {
  std::vector<std::string> envStrings = env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || var.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
    if (!replaced) envStrings.push_back(var);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(null, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(err);
  ::close(null);
  return pid;
}

std::string ReadAll(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// A shell command's standard output.
std::string Output(const std::string& cmd) {
  std::string s;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
    pclose(p);
  }
  return s;
}

class RealGameTest : public stagetest::RealWindowFixture {
 protected:
  void SetUp() override {
    RealWindowFixture::SetUp();
    if (IsSkipped()) return;
    std::filesystem::copy(testing_support::SampleGameDir(), game, std::filesystem::copy_options::recursive);
    title = g_sysMain.GetTitle();
  }

  void TearDown() override {
    // A program a failed check left running ends with the test.
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      WaitFor(pid, std::chrono::seconds(5));
    }
    RealWindowFixture::TearDown();
  }
  // The program on the copy of the game, on `display`, in the development
  // mode `mode` when one is given.
  pid_t Launch(const std::string& display, const std::string& errFile, const std::string& mode = "") {
    std::vector<std::string> args = {MORVELIN_BINARY, "--game-dir", game};
    if (!mode.empty()) args.push_back(mode);
    const pid_t pid = Spawn(args, {"DISPLAY=" + display, "MORVELIN_HEADLESS=0", "SDL_AUDIODRIVER=dummy",
                            "MORVELIN_LOCK_DIR=" + dir.path()}, errFile);
    running_.push_back(pid);
    return pid;
  }
  // Waits up to `limit` for a launched program; as WaitFor.
  int End(pid_t pid, std::chrono::milliseconds limit) {
    const int code = WaitFor(pid, limit);
    if (code >= 0) std::erase(running_, pid);
    return code;
  }
  // xdotool on the program's window on `display`; its exit code.
  int Xdotool(const std::string& display, pid_t pid, const std::string& command) {
    return Shell("DISPLAY=" + display + " xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                 " --name '^" + title + "$' " + command + " >/dev/null 2>&1");
  }
  // F, past the logo's waits and then on the title, until the window covers
  // the screen (12 s at most); true when it does.
  bool GoFullScreen(const std::string& display, pid_t pid) {
    for (int i = 0; i < 40; ++i) {
      Xdotool(display, pid, "key --window %1 f");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (Xdotool(display, pid, "getwindowgeometry | grep -q 1280x1024") == 0) return true;
    }
    return false;
  }
  // The program's window shows on `display` within 3 s.
  bool WindowShows(const std::string& display, pid_t pid) {
    return Shell("DISPLAY=" + display + " timeout 3 xdotool search --sync --all --onlyvisible --pid " +
                 std::to_string(pid) + " --name '^" + title + "$' >/dev/null 2>&1") == 0;
  }

  const std::string game = dir / "game";
  std::string title;

 private:
  std::vector<pid_t> running_;
};

// An X server of its own on a free display number, ended by Stop.
class Xserver {
 public:
  explicit Xserver(const std::string& errFile) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp"}, {}, errFile);
    ::close(fds[1]);
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    if (n > 0) display_ = ":" + std::to_string(std::atoi(buf));
  }
  ~Xserver() { Stop(SIGKILL); }
  const std::string& Display() const { return display_; }
  // SIGSTOP or SIGCONT: the server frozen or going on.
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  void Stop(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    WaitFor(pid_, std::chrono::seconds(5));
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The system file's display mode: -1 when the file is missing or does not read.
int StoredDisplayMode(const std::string& system) {
  GFileMem packed, plain;
  GSecretCheckedFile secret;
  if (packed.LoadFromFile(system.c_str(), 0) != 0 || secret.DecodeChecked(&packed, &plain) != 0 ||
      plain.GetSize() != sizeof(MOSystemData))
    return -1;
  return reinterpret_cast<const MOSystemData*>(plain.GetBuffer())->displayMode;
}

// A save file the game cannot read: it is kept aside and a box names it.
void DamageSaveFile(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(std::string(MOSysSave::kFileName) + ".damaged-", 0) == 0)
      std::filesystem::remove(e.path());
  FILE* f = std::fopen((folder + "/" + MOSysSave::kFileName).c_str(), "wb");
  for (int i = 0; i < 3000; ++i) std::fputc((i * 7919 + 13) & 0xFF, f);
  std::fclose(f);
}

// Waits up to 10 s for the program to show a second window (a box); true when it does.
bool BoxShows(const std::string& display, pid_t pid) {
  return Shell("DISPLAY=" + display + " timeout 10 sh -c 'until [ \"$(xdotool search --onlyvisible --pid " +
               std::to_string(pid) + " | wc -l)\" -ge 2 ]; do sleep 0.05; done'") == 0;
}

TEST_F(RealGameTest, EveryStartShowsTheWindowAndAMissingDisplayIsReported) {
  const std::string display = getenv("DISPLAY");
  const std::string err = dir / "stderr.txt";
  int shown = 0;
  constexpr int kStarts = 30;
  for (int i = 0; i < kStarts; ++i) {
    const pid_t pid = Launch(display, err);
    const bool ok = WindowShows(display, pid);
    shown += ok;
    EXPECT_TRUE(ok) << "start " << i << ": " << ReadAll(err);
    kill(pid, SIGTERM);
    EXPECT_EQ(End(pid, std::chrono::seconds(5)), 0) << "start " << i << ": " << ReadAll(err);
  }
  std::printf("starts with a window: %d of %d\n", shown, kStarts);

  // A display that names no server: said at once, and the lock goes with it.
  const auto start = Clock::now();
  const pid_t none = Launch(":9999", err);
  EXPECT_EQ(End(none, std::chrono::seconds(3)), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(ReadAll(err).rfind("morvelin: no display: x11 on :9999: ", 0), 0u) << ReadAll(err);
  const pid_t after = Launch(display, err);
  EXPECT_TRUE(WindowShows(display, after)) << ReadAll(err);
  kill(after, SIGTERM);
  EXPECT_EQ(End(after, std::chrono::seconds(5)), 0);
}

// The X server ends under the running game, by a shutdown or a kill: the game
// ends within 3 s with one line, its system file holds the display mode the
// player chose, and the next start (on the next server) shows its window.
TEST_F(RealGameTest, ALostDisplayEndsTheGameLikeAClose) {
  const std::string err = dir / "stderr.txt";
  const std::string system = game + "/" + MOSysConfig::kFileName;
  int ended = 0;
  auto slowest = Clock::duration::zero();
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    std::filesystem::remove(system);
    Xserver x(dir / "xvfb.txt");
    ASSERT_FALSE(x.Display().empty()) << ReadAll(dir / "xvfb.txt");
    const pid_t pid = Launch(x.Display(), err);
    ASSERT_TRUE(WindowShows(x.Display(), pid)) << ReadAll(err);
    ASSERT_TRUE(GoFullScreen(x.Display(), pid)) << ReadAll(err);
    const auto lost = Clock::now();
    x.Stop(run % 2 ? SIGKILL : SIGTERM);
    const int code = End(pid, std::chrono::seconds(3));
    EXPECT_EQ(code, 1) << ReadAll(err);
    const auto took = Clock::now() - lost;
    EXPECT_LT(took, std::chrono::seconds(3));
    ended += code == 1 && took < std::chrono::seconds(3);
    slowest = std::max(slowest, took);
    EXPECT_EQ(ReadAll(err), "morvelin: the display was lost; the game ends\n");
    EXPECT_EQ(StoredDisplayMode(system), 1);
  }
  std::printf("display lost: %d of 10 runs ended within 3 s, the slowest in %.2f s\n", ended,
              std::chrono::duration<double>(slowest).count());
  Xserver x(dir / "xvfb.txt");
  const pid_t pid = Launch(x.Display(), err);
  EXPECT_TRUE(WindowShows(x.Display(), pid)) << ReadAll(err);
  kill(pid, SIGTERM);
  EXPECT_EQ(End(pid, std::chrono::seconds(5)), 0);
}

// Another program destroys the game window (as `xdotool windowclose` does),
// on the title in full screen and while the box of a damaged save file waits
// for its answer: the game closes, saving the system file (with the display
// mode the player chose), and ends as on a lost display, within 3 s, with
// its own line and exit code 1; no X error is told.
TEST_F(RealGameTest, AWindowDestroyedByAnotherProgramEndsTheGameLikeALostDisplay) {
  const std::string display = getenv("DISPLAY");
  const std::string err = dir / "stderr.txt";
  const std::string system = game + "/" + MOSysConfig::kFileName;
  const std::string damaged = "morvelin: " + game + "/" + MOSysSave::kFileName + " was damaged and is kept as ";
  const std::string ends = "morvelin: the game window was destroyed; the game ends\n";
  for (const bool underBox : {false, true}) {
    SCOPED_TRACE(underBox ? "under a box" : "on the title");
    std::filesystem::remove(system);
    if (underBox) DamageSaveFile(game);
    const pid_t pid = Launch(display, err);
    ASSERT_TRUE(WindowShows(display, pid)) << ReadAll(err);
    // The game window: the first the program made (the box has its caption).
    const std::string destroy = "DISPLAY=" + display + " xdotool windowclose $(DISPLAY=" + display +
                                " xdotool search --onlyvisible --pid " + std::to_string(pid) + " | sort -n | head -1)";
    if (underBox) {
      ASSERT_TRUE(BoxShows(display, pid)) << ReadAll(err);
      ASSERT_EQ(Shell(destroy), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(Shell("DISPLAY=" + display + " xdotool key Return"), 0);
    } else {
      ASSERT_TRUE(GoFullScreen(display, pid)) << ReadAll(err);
      ASSERT_EQ(Shell(destroy), 0);
    }
    const auto destroyed = Clock::now();
    EXPECT_EQ(End(pid, std::chrono::seconds(3)), 1) << ReadAll(err);
    EXPECT_LT(Clock::now() - destroyed, std::chrono::seconds(3));
    const std::string said = ReadAll(err);
    if (underBox) {
      EXPECT_EQ(said.rfind(damaged, 0), 0u) << said;
      EXPECT_EQ(said.substr(said.find('\n') + 1), ends);
    } else {
      EXPECT_EQ(said, ends);
      EXPECT_EQ(StoredDisplayMode(system), 1);
    }
    EXPECT_TRUE(std::filesystem::exists(system));
  }
}

// Another program destroys the scenario window of development mode 5: the
// requests about it that follow fail, each kind told in one line, and the
// game goes on; SIGTERM ends it with 0.
TEST_F(RealGameTest, ADebugWindowDestroyedByAnotherProgramEndsNothing) {
  const std::string display = getenv("DISPLAY");
  const std::string err = dir / "stderr.txt";
  const pid_t pid = Launch(display, err, "5");
  ASSERT_TRUE(WindowShows(display, pid)) << ReadAll(err);
  ASSERT_TRUE(BoxShows(display, pid)) << "no scenario window: " << ReadAll(err);
  // The scenario window: the second the program made.
  ASSERT_EQ(Shell("DISPLAY=" + display + " xdotool windowclose $(DISPLAY=" + display +
                  " xdotool search --onlyvisible --pid " + std::to_string(pid) + " | sort -n | tail -1)"),
            0);
  // On through the logo to the title, in full screen (the keyboard focus
  // went with the window that had it): the scenario window is drawn as the
  // game goes on.
  ASSERT_EQ(Xdotool(display, pid, "windowfocus --sync %1"), 0);
  EXPECT_TRUE(GoFullScreen(display, pid)) << ReadAll(err);
  kill(pid, SIGTERM);
  EXPECT_EQ(End(pid, std::chrono::seconds(5)), 0) << ReadAll(err);
  const std::string said = ReadAll(err);
  EXPECT_NE(said, "");
  std::vector<std::string> lines;
  for (size_t at = 0; at < said.size();) {
    const size_t end = said.find('\n', at);
    lines.push_back(said.substr(at, end - at));
    at = end == std::string::npos ? said.size() : end + 1;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("morvelin: X error ", 0), 0u) << said;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << said;
  }
}

// A box at start (a damaged save file) answered from the keyboard, then play
// to the Autumn chapter's auto-save, then SIGTERM: exit 0 and nothing told
// but the damaged file, every time. The key that answers the box comes
// while the X server is busy with another client, as on a loaded desktop:
// a request the box's wait sent to the box window over a second connection
// (SDL's own wait sends one for every event it reads) then reached the
// server after the box was destroyed, a BadWindow that Xlib's handler turned
// into exit 1 when the display closed, after the system file was written
// (in a third to three quarters of the runs). Four servers with a program
// each, four runs on each.
TEST_F(RealGameTest, ABoxThenAnAutoSaveThenSigtermEndsWithZeroEveryTime) {
  constexpr int kServers = 4, kRunsEach = 4;
  struct Run {
    int code = -1;
    bool saved = false;
    std::string said;
  };
  std::vector<std::vector<Run>> runs(kServers);
  auto serve = [&](int n) {
    Xserver x(dir / ("xvfb" + std::to_string(n) + ".txt"));
    if (x.Display().empty()) return;
    const std::string folder = dir / ("game" + std::to_string(n));
    std::filesystem::copy(game, folder, std::filesystem::copy_options::recursive);
    const std::string save = folder + "/" + MOSysSave::kFileName;
    const std::string err = dir / ("stderr" + std::to_string(n) + ".txt");
    const std::string on = "DISPLAY=" + x.Display() + " ";
    for (int i = 0; i < kRunsEach; ++i) {
      DamageSaveFile(folder);
      const pid_t pid = Spawn({MORVELIN_BINARY, "--game-dir", folder}, {"DISPLAY=" + x.Display(), "MORVELIN_HEADLESS=0",
                              "SDL_AUDIODRIVER=dummy", "MORVELIN_LOCK_DIR=" + dir.path()}, err);
      Run r;
      // Tab first (a box of one button keeps its focus): the first key xdotool
      // sends a program comes behind a keyboard-mapping notice, and Return is
      // then read by the box's wait, as a player's key would be.
      if (BoxShows(x.Display(), pid)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Shell(on + "xdotool key Tab");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Shell(on + "python3 " MORVELIN_SOURCE_DIR "/tests/game/key_while_busy.py Return");
      }
      // Autumn from the title, its message and its movie, to the auto-save.
      for (int k = 0; k < 100 && !r.saved; ++k) {
        Shell(on + "xdotool key Down Down Down Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r.saved = std::filesystem::exists(save) && std::filesystem::file_size(save) > 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGTERM);
      r.code = WaitFor(pid, std::chrono::seconds(5));
      if (r.code < 0) {
        kill(pid, SIGKILL);
        WaitFor(pid, std::chrono::seconds(5));
      }
      r.said = ReadAll(err);
      runs[n].push_back(r);
    }
  };
  std::vector<std::thread> servers;
  for (int n = 0; n < kServers; ++n) servers.emplace_back(serve, n);
  for (std::thread& t : servers) t.join();
  int clean = 0;
  for (int n = 0; n < kServers; ++n) {
    ASSERT_EQ(runs[n].size(), static_cast<size_t>(kRunsEach)) << "server " << n << ": " << ReadAll(dir / ("xvfb" + std::to_string(n) + ".txt"));
    const std::string damaged = "morvelin: " + (dir / ("game" + std::to_string(n))) + "/" + MOSysSave::kFileName +
                                " was damaged and is kept as " + MOSysSave::kFileName + ".damaged-";
    for (const Run& r : runs[n]) {
      const bool one = r.said.rfind(damaged, 0) == 0 && r.said.find('\n') == r.said.size() - 1;
      EXPECT_EQ(r.code, 0) << r.said;
      EXPECT_TRUE(r.saved) << r.said;
      EXPECT_TRUE(one) << r.said;
      clean += r.code == 0 && r.saved && one;
    }
  }
  std::printf("box, auto-save, SIGTERM: %d of %d runs ended with 0 and told only the damaged file\n", clean,
              kServers * kRunsEach);
}

// SIGTERM while the game waits inside the window system: started under a
// stopped openbox (SDL's show waits for a map that never comes), the same
// with openbox then killed, and with the X server stopped while on the
// title (the loop waits in the server's answer). Each ends within the 3 s
// limit and a second: under the stopped window manager through the
// shutdown (exit 0, the system file written), under the stopped server at
// the limit with its line, exit 1 and the system file as it was; the lock
// goes with the process. Each case on an X server of its own.
TEST_F(RealGameTest, SigtermWhileTheWindowSystemDoesNotAnswerEndsWithinTheLimit) {
  stagetest::HangGuard guard("the window system's stopped cases", std::chrono::seconds(120));
  enum Stopped { kWindowManager, kWindowManagerThenKilled, kServer };
  const char* const names[] = {"openbox stopped", "openbox stopped, then killed", "X server stopped"};
  const std::string system = game + "/" + MOSysConfig::kFileName;
  const std::string err = dir / "stderr.txt";
  for (const Stopped stopped : {kWindowManager, kWindowManagerThenKilled, kServer}) {
    SCOPED_TRACE(names[stopped]);
    std::filesystem::remove(system);
    Xserver x(dir / "xvfb.txt");
    ASSERT_FALSE(x.Display().empty()) << ReadAll(dir / "xvfb.txt");
    const std::string on = "DISPLAY=" + x.Display() + " ";
    const pid_t wm = Spawn({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + x.Display()}, dir / "openbox.txt");
    ASSERT_EQ(Shell(on + "timeout 20 sh -c 'until xdotool get_num_desktops >/dev/null 2>&1; do sleep 0.05; done'"), 0)
        << ReadAll(dir / "openbox.txt");
    if (stopped != kServer) kill(wm, SIGSTOP);
    const pid_t pid = Launch(x.Display(), err);
    if (stopped == kServer) {
      ASSERT_TRUE(WindowShows(x.Display(), pid)) << ReadAll(err);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      x.Signal(SIGSTOP);
    } else {
      EXPECT_FALSE(WindowShows(x.Display(), pid)) << "openbox did not stop";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    if (stopped == kWindowManagerThenKilled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(wm, SIGKILL);
    }
    const int code = End(pid, std::chrono::seconds(6));
    const double took = std::chrono::duration<double>(Clock::now() - signalled).count();
    const std::string said = ReadAll(err);
    if (stopped == kServer) {
      EXPECT_EQ(code, 1) << said;
      EXPECT_EQ(said, "morvelin: a close signal went unheard for 3.0 s; the game ends now\n");
      EXPECT_FALSE(std::filesystem::exists(system));
    } else {
      EXPECT_EQ(code, 0) << said;
      EXPECT_EQ(said, "");
      EXPECT_TRUE(std::filesystem::exists(system));
    }
    EXPECT_LT(took, 4.0);
    std::printf("SIGTERM, %s: exit %d after %.2f s\n", names[stopped], code, took);
    if (code < 0) {
      kill(pid, SIGKILL);
      End(pid, std::chrono::seconds(5));
    }
    plat::InstanceLock lock;
    EXPECT_TRUE(lock.Acquire(game.c_str()) && lock.IsHeld()) << "the lock outlived the game";
    x.Signal(SIGCONT);
    kill(wm, SIGKILL);
    WaitFor(wm, std::chrono::seconds(5));
  }
}

// In this process: the title of the sample game, its buttons pointed at and
// clicked.
class RealTitleTest : public RealGameTest {
 protected:
  void SetUp() override {
    RealGameTest::SetUp();
    if (IsSkipped()) return;
    MOSetGameLoaders(nullptr, nullptr);
    // A box would wait for an answer: none is expected, each is a failure.
    plat::SetMessageBoxSink([](const std::string& text, const std::string&, unsigned) {
      ADD_FAILURE() << "a box: " << text;
      return plat::kAnswerOk;
    });
    g_sysMain.SetBasePath(game.c_str());
    Start("");
  }
  void Start(const char* commandLine) {
    int code = 0;
    ASSERT_TRUE(MOStartUp(nullptr, nullptr, commandLine, 1, &code)) << code;
  }
  void TearDown() override {
    RealGameTest::TearDown();
    plat::SetMessageBoxSink(nullptr);
  }
  // Loop passes until done() or 5 s.
  template <typename F>
  static bool Passes(F done) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (Clock::now() > until || !MOLoopPass()) return false;
    }
    return true;
  }
  static MOStageTitle* Title() { return static_cast<MOStageTitle*>(g_sysMain.GetStage(kStageTitle)); }
  // Loop passes for `ms`.
  static void Frames(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    Passes([&] { return Clock::now() > until; });
  }
  // The pointer warped to (x, y) of the window, as remote desktops and
  // tablets move it: no device motion, only the window's own events.
  void Warp(int x, int y) {
    const std::string cmd = "python3 " MORVELIN_SOURCE_DIR "/tests/game/warp_pointer.py $(xdotool search --onlyvisible "
                            "--name '^" + title + "$') " + std::to_string(x) + " " + std::to_string(y);
    ASSERT_EQ(Shell(cmd), 0) << cmd;
  }
  void OnWindow(const std::string& args) {
    const std::string cmd = "xdotool search --sync --onlyvisible --name '^" + title + "$' " + args;
    ASSERT_EQ(Shell(cmd), 0) << cmd;
  }
  static bool Active() { return plat::IsWindowActive(MOGetWindow()->Handle()); }
  // The title shown, its buttons ready.
  static bool OnTitle() { return g_sysMain.GetStageNo() == kStageTitle && Title()->GetState() == MOStageTitle::kShown; }
  // The load button clicked by the pointer (the X server's own input, to
  // the window under it) opens the load screen; Esc, to the window with the
  // keyboard focus, brings the title back.
  void ClickLoadThenEsc() {
    // Somewhere else first, so that the pointer really moves to the button.
    for (const char* to : {"700 100", "221 356"}) {
      OnWindow(std::string("mousemove --window %1 ") + to);
      Frames(200);
    }
    ASSERT_EQ(Shell("xdotool click 1"), 0);
    EXPECT_TRUE(Passes([] { return g_sysMain.GetStageNo() == kStageLoad; })) << "the click did nothing";
    ASSERT_EQ(Shell("xdotool key Escape"), 0);
    EXPECT_TRUE(Passes(OnTitle)) << "the key after the click did nothing";
  }
};

// A program of its own on the display (a window manager, another client),
// ended with the scope.
class Client {
 public:
  Client(const std::vector<std::string>& args, const std::string& errFile, const std::vector<std::string>& env = {})
      : pid_(Spawn(args, env, errFile)) {}
  ~Client() {
    if (pid_ > 0) EndChild(pid_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

 private:
  pid_t pid_;
};

TEST_F(RealTitleTest, EachButtonUnderThePointerOpensItsOwnScreen) {
  struct Case {
    const char* what;
    int x, y;  // the button's middle
    int32_t stage;
  };
  const Case cases[] = {
      {"load", 221, 356, kStageLoad},
      {"settings", 221, 425, kStageConfig},
      {"exit", 221, 701, kStageTitle},  // the exit box on the title
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sysMain.ChangeStage(kStageTitle, kStageLogo, true);
    ASSERT_TRUE(Passes([] { return g_sysMain.GetStageNo() == kStageTitle && Title()->GetState() == MOStageTitle::kShown; }));
    // Somewhere else first, so that the pointer really moves to the button.
    Warp(700, 100);
    Frames(200);
    Warp(c.x, c.y);
    Frames(200);
    OnWindow("click 1");
    if (c.stage == kStageTitle)
      EXPECT_TRUE(Passes([] { return Title()->GetState() == MOStageTitle::kExitBox; }));
    else
      EXPECT_TRUE(Passes([&] { return g_sysMain.GetStageNo() == c.stage; }));
    EXPECT_EQ(g_sysMain.GetStageNo(), c.stage);
  }
}

// With no window manager nothing gives the focus back to the game window
// when it went elsewhere: to the root window, or to the scenario window of
// mode 5 (which takes it when it opens). A click in the game window takes
// it back and acts, and the keys after it reach the game; so too after one
// of the game's boxes, whose focus comes back together with the click.
TEST_F(RealTitleTest, AClickActsAndTakesTheFocusWhereverTheFocusWas) {
  struct Case {
    const char* what;
    const char* commandLine;
    std::string away;  // shell: moves the keyboard focus away from the game
  };
  const std::string pid = std::to_string(getpid());
  const std::string others = "$(xdotool search --onlyvisible --pid " + pid + " | grep -vx \"$(xdotool search " +
                             "--onlyvisible --name '^" + title + "$')\")";
  const Case cases[] = {
      {"a box closed", "", ""},
      {"the root window", "", "xdotool windowfocus --sync $(xdotool search --maxdepth 0 --name '')"},
      {"the scenario window", "5", "xdotool windowfocus --sync " + others},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.commandLine) != "") {
      MOShutDown();
      Start(c.commandLine);
      ASSERT_NE(g_sceMain.GetDebugDialog(), nullptr);
    }
    g_sysMain.ChangeStage(kStageTitle, kStageLogo, true);
    ASSERT_TRUE(Passes(OnTitle));
    if (c.away.empty()) {
      // A missing picture's box, answered with Return while it shows (for
      // 20 s at most).
      plat::SetMessageBoxSink(nullptr);
      const std::string closed = dir / "closed";
      ASSERT_EQ(Shell("(i=0; until [ -e '" + closed + "' ] || [ $i -ge 400 ]; do i=$((i+1)); sleep 0.05; "
                      "[ \"$(xdotool search --onlyvisible --name '^" + title + "$' | wc -l)\" -ge 2 ] && "
                      "xdotool key Return && sleep 0.5; done) >/dev/null 2>&1 &"),
                0);
      EXPECT_FALSE(g_textureControl.Load(nullptr, "noTitlePicture", 0, 1));
      ASSERT_EQ(Shell("touch '" + closed + "'"), 0);
      plat::SetMessageBoxSink([](const std::string& text, const std::string&, unsigned) {
        ADD_FAILURE() << "a box: " << text;
        return plat::kAnswerOk;
      });
    } else {
      ASSERT_EQ(Shell(c.away), 0) << c.away;
      EXPECT_TRUE(Passes([] { return !Active(); })) << "the focus stayed";
    }
    ClickLoadThenEsc();
  }
}

// With a window manager and another window in front with the focus, the
// click that activates the game window also presses the button.
TEST_F(RealTitleTest, UnderAWindowManagerTheClickThatActivatesTheWindowPressesTheButton) {
  g_sysMain.ChangeStage(kStageTitle, kStageLogo, true);
  ASSERT_TRUE(Passes(OnTitle));
  Client wm({"/usr/bin/openbox", "--sm-disable"}, dir / "openbox.txt");
  // Up once it has named its desktops on the root window.
  ASSERT_EQ(Shell("timeout 20 sh -c 'until xdotool get_num_desktops >/dev/null 2>&1; do sleep 0.05; done'"), 0)
      << ReadAll(dir / "openbox.txt");
  Client other({"/usr/bin/xlogo", "-geometry", "400x300+600+300"}, dir / "xlogo.txt");
  ASSERT_EQ(Shell("timeout 5 sh -c 'until [ \"$(xdotool getactivewindow getwindowname 2>/dev/null)\" = xlogo ]; "
                  "do sleep 0.05; done'"),
            0)
      << ReadAll(dir / "xlogo.txt");
  EXPECT_TRUE(Passes([] { return !Active(); })) << "the game kept the focus";
  ClickLoadThenEsc();
}

// A program of the game on an X server of its own, driven from outside as a
// player would, by xdotool; the window's state read from its pictures (xwd)
// and its client geometry (xwininfo: under a window manager xdotool's
// geometry is the frame's).
class Player {
 public:
  Player(const std::string& display, const std::string& title) : on_("DISPLAY=" + display + " "), title_(title) {}

  const std::string& Window() const { return window_; }
  // The game's window, shown (3 s at most): its X id, also through an
  // xdotool search that asks for the pid and the name together.
  bool FindWindow(pid_t pid) {
    window_.clear();
    const std::string search = on_ + "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" +
                               title_ + "$'";
    for (int i = 0; i < 60 && window_.empty(); ++i) {
      const std::string ids = Output(search + " 2>/dev/null");
      window_ = ids.substr(0, ids.find('\n'));
      if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !window_.empty();
  }
  int Key(const std::string& keys) { return Shell(on_ + "xdotool key --window " + window_ + " " + keys + " >/dev/null 2>&1"); }
  // The window's picture once two looks 150 ms apart agree (3 s at most).
  std::string Picture() {
    std::string last = Look();
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const std::string now = Look();
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // The client area's width and height, "WxH".
  std::string Size() {
    const std::string info = Output(on_ + "xwininfo -id " + window_ + " 2>/dev/null");
    auto field = [&](const char* name) {
      const size_t at = info.find(name);
      return at == std::string::npos ? std::string() : std::to_string(std::atoi(info.c_str() + at + std::strlen(name)));
    };
    return field("Width: ") + "x" + field("Height: ");
  }
  // Space until the title shows: each Space passes a page of the logo and
  // does nothing on the title. The pointer stays in a corner, off the
  // buttons. The title's picture is the one two Spaces a second apart leave
  // as it was, the first time; then it is looked for (20 s at most).
  bool ReachTitle() {
    Shell(on_ + "xdotool mousemove --window " + window_ + " 3 3 >/dev/null 2>&1");
    const auto until = Clock::now() + std::chrono::seconds(20);
    if (!titlePicture_.empty()) {
      while (Clock::now() < until) {
        if (Look() == titlePicture_) return true;
        Key("space");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      return false;
    }
    std::string before = Picture();
    for (int unchanged = 0; Clock::now() < until;) {
      Key("space");
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::string after = Picture();
      unchanged = after == before ? unchanged + 1 : 0;
      if (unchanged == 2) {
        titlePicture_ = after;
        return true;
      }
      before = after;
    }
    return false;
  }
  // F on the title until the window covers the 1280x1024 screen (12 s at most).
  bool FullScreen() {
    for (int i = 0; i < 40; ++i) {
      Key("f");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (Size() == "1280x1024") return true;
    }
    return false;
  }
  // Esc on the title: the exit box shows over it (5 s at most).
  bool OpenExitBox() {
    Key("Escape");
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
      const std::string now = Picture();
      if (!now.empty() && now != titlePicture_) return true;
    }
    return false;
  }
  // A new game from the title (its first button): in play once its first
  // message is written out and the picture stays (10 s at most).
  bool Play() {
    Key("Down Return");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string last = Picture();
    while (Clock::now() < until) {
      const std::string now = Picture();
      if (!now.empty() && now == last && now != titlePicture_) return true;
      last = now;
    }
    return false;
  }
  // `xdotool windowclose`: the window destroyed by another program.
  int Destroy() { return Shell(on_ + "xdotool windowclose " + window_ + " >/dev/null 2>&1"); }

 private:
  std::string Look() { return Output(on_ + "xwd -silent -id " + window_ + " 2>/dev/null | md5sum"); }

  std::string on_, title_, window_;
  std::string titlePicture_;
};

// Another program destroys the game window on the title, in play, in full
// screen and under the title's exit box, under openbox and with no window
// manager, ten rounds each: every run ends within a second (2.5 s in the
// sanitizer's build) with exit code 1 and its one line, the system file
// written (with the display mode of full screen there). Under a window manager SDL took the destroyed window for
// shown and waited for ever for its unmap as it hid it before destroying it
// (half the runs, every full-screen one), holding the folder's lock. Each
// case and window manager on an X server of its own, side by side.
TEST_F(RealGameTest, AGameWindowDestroyedUnderAWindowManagerOrNoneEndsTheGameWithinASecond) {
  enum Where { kTitle, kPlay, kFullScreen, kExitBox };
  const char* const names[] = {"on the title", "in play", "in full screen", "under the exit box"};
  constexpr int kRounds = 10;
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's debug build runs the game's last frame several times slower.
  constexpr double kLimit = 2.5;
#else
  constexpr double kLimit = 1.0;
#endif
  const std::string ends = "morvelin: the game window was destroyed; the game ends\n";
  struct Run {
    std::string failure;  // empty: ended with 1 in time, its line said, the file written
    double seconds = 0;
  };
  struct Series {
    Where where;
    bool openbox;
    std::vector<Run> runs;
    std::string setup;  // why the series could not run
  };
  std::vector<Series> all;
  for (const bool openbox : {false, true})
    for (const Where where : {kTitle, kPlay, kFullScreen, kExitBox}) all.push_back(Series{where, openbox, {}, ""});
  auto serve = [&](size_t n) {
    Series& series = all[n];
    const std::string tag = std::to_string(n);
    Xserver x(dir / ("xvfb" + tag + ".txt"));
    if (x.Display().empty()) {
      series.setup = "no X server: " + ReadAll(dir / ("xvfb" + tag + ".txt"));
      return;
    }
    std::unique_ptr<Client> wm;
    if (series.openbox) {
      wm = std::make_unique<Client>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                    dir / ("openbox" + tag + ".txt"), std::vector<std::string>{"DISPLAY=" + x.Display()});
      if (Shell("DISPLAY=" + x.Display() + " timeout 20 sh -c 'until xdotool get_num_desktops >/dev/null 2>&1; do "
                "sleep 0.05; done'") != 0) {
        series.setup = "openbox did not start: " + ReadAll(dir / ("openbox" + tag + ".txt"));
        return;
      }
    }
    const std::string folder = dir / ("game" + tag);
    std::filesystem::copy(game, folder, std::filesystem::copy_options::recursive);
    const std::string system = folder + "/" + MOSysConfig::kFileName;
    const std::string err = dir / ("stderr" + tag + ".txt");
    Player player(x.Display(), title);
    for (int round = 0; round < kRounds; ++round) {
      std::filesystem::remove(system);
      const pid_t pid = Spawn({MORVELIN_BINARY, "--game-dir", folder}, {"DISPLAY=" + x.Display(), "MORVELIN_HEADLESS=0",
                              "SDL_AUDIODRIVER=dummy", "MORVELIN_LOCK_DIR=" + dir.path()}, err);
      Run r;
      int code = -1;
      bool ready = player.FindWindow(pid) && player.ReachTitle();
      if (ready && series.where == kPlay) ready = player.Play();
      if (ready && series.where == kFullScreen) ready = player.FullScreen();
      if (ready && series.where == kExitBox) ready = player.OpenExitBox();
      if (!ready) {
        r.failure = "not " + std::string(names[series.where]) + ": " + ReadAll(err);
      } else if (player.Destroy() != 0) {
        r.failure = "xdotool windowclose failed";
      } else {
        const auto destroyed = Clock::now();
        code = WaitFor(pid, std::chrono::seconds(5));
        r.seconds = std::chrono::duration<double>(Clock::now() - destroyed).count();
        const std::string said = ReadAll(err);
        if (code != 1) r.failure = "exit code " + std::to_string(code);
        else if (r.seconds >= kLimit) r.failure = "ended after " + std::to_string(r.seconds) + " s";
        else if (said != ends) r.failure = "said: " + said;
        else if (!std::filesystem::exists(system)) r.failure = "no system file";
        else if (StoredDisplayMode(system) != (series.where == kFullScreen ? 1 : 0))
          r.failure = "stored display mode " + std::to_string(StoredDisplayMode(system));
      }
      if (code < 0) {
        kill(pid, SIGKILL);
        WaitFor(pid, std::chrono::seconds(5));
      }
      series.runs.push_back(r);
    }
  };
  std::vector<std::thread> servers;
  for (size_t n = 0; n < all.size(); ++n) servers.emplace_back(serve, n);
  for (std::thread& t : servers) t.join();
  for (const Series& series : all) {
    const std::string what = std::string(names[series.where]) + (series.openbox ? ", openbox" : ", no window manager");
    EXPECT_EQ(series.setup, "") << what;
    int ended = 0;
    double slowest = 0;
    for (const Run& r : series.runs) {
      EXPECT_EQ(r.failure, "") << what;
      ended += r.failure.empty();
      slowest = std::max(slowest, r.seconds);
    }
    std::printf("window destroyed %s: %d of %zu runs ended with 1 within %.1f s, the slowest in %.2f s\n",
                what.c_str(), ended, series.runs.size(), kLimit, slowest);
  }
}

}  // namespace
