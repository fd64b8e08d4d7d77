// The entry point headless: start-up to a placeholder screen, the window
// procedure's table, the backlog loop, display modes at start-up and on
// request, a second instance, a small desktop, a missing game and shutdown.
#include "game/MOWinMain.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "app/MODisplayMode.h"
#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "game/MOAppGraphicsHost.h"
#include "graphics/MOSystemData.h"
#include "platform/Dialog.h"
#include "platform/Headless.h"
#include "platform/InstanceLock.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/PeriodicTimer.h"
#include "platform/Window.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysFlagWindow.h"
#include "support/MOStagePlaceholder.h"
#include "tests/app/RecordFileSupport.h"
#include "tests/app/StageTestSupport.h"

namespace stagetest {
namespace {

bool Loaded(const char*, int32_t) { return true; }

class WinMainTest : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    setenv("MORVELIN_LOCK_DIR", dir.path().c_str(), 1);
    plat::SetHeadless(1);
    plat::headless::ResetDisplay();
    plat::PeriodicTimer::SetDriven(true);
    g_dshow.ResetForTests();
    g_sysMain.SetBasePath(dir.path().c_str());
    Host().SetBasePath((dir.path() + "/").c_str());
    MOSetGameLoaders(Loaded, Loaded);
    MOSetHeadlessFrameTime(16);
    SetDisplayModeState(0, false);
  }
  void TearDown() override {
    if (MOGetWindow()) MOShutDown();
    MOSetGameLoaders(nullptr, nullptr);
    MOSetHeadlessFrameTime(0);
    g_sysMain.SetStageNo(0);
    plat::MessageQueue::Main().Clear();
    plat::PeriodicTimer::SetDriven(false);
    plat::headless::ResetDisplay();
    plat::SetHeadless(-1);
    unsetenv("MORVELIN_LOCK_DIR");
    g_graSystem.ResetForTests();
    GraphicsTest::TearDown();
  }
  bool Start(const char* commandLine = "") {
    exitCode = -1;
    return MOStartUp(nullptr, nullptr, commandLine, 1, &exitCode);
  }
  // Writes a system file holding the display mode.
  void StoreDisplayMode(uint8_t mode) {
    g_sysConfig.SetDefaults();
    g_sysConfig.GetData()->displayMode = mode;
    ASSERT_TRUE(g_sysConfig.Save());
    g_sysConfig.SetDefaults();
  }
  RecStage* InstallCurrent() {
    auto* s = new RecStage();
    g_sysMain.SetStage(g_sysMain.GetStageNo(), s);
    return s;
  }

  testing_support::TempDir dir;
  int exitCode = -1;
};

TEST_F(WinMainTest, StartsOnTheLogoPlaceholderAndShutsDownInOrder) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(&MOGraphicsHost::Get(), &g_appGraphicsHost);
  ASSERT_NE(MOGetWindow(), nullptr);
  EXPECT_EQ(g_sysMain.GetWindow(), MOGetWindow()->Handle());
  EXPECT_EQ(g_sysMain.GetStageNo(), 0);
  // The core's protocol against placeholders in place of the real logo and title.
  for (int32_t id : {kStageLogo, kStageTitle}) {
    g_sysMain.SetStage(id, new MOStagePlaceholder(id));
    g_sysMain.GetStage(id)->Reset();
  }
  const MOLayer& base = *g_layerControl.GetLayer(kLayerBlackBase);
  EXPECT_TRUE(base.inUse);
  EXPECT_EQ(base.group, kGroupBase);
  EXPECT_EQ(base.width, 1024u);
  EXPECT_EQ(g_layerControl.GetLayer(kLayerSidePanelLeft)->x, -128.0f);
  EXPECT_EQ(g_layerControl.GetLayer(kLayerSidePanelRight)->x, 1024.0f);
  EXPECT_EQ(g_layerControl.GetLayer(kLayerSidePanelRight)->repeatV, 6u);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(MOLoopPass());
  auto* logo = dynamic_cast<MOStagePlaceholder*>(g_sysMain.GetStage(0));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->GetUpdateCount(), 3);
  EXPECT_TRUE(g_layerControl.GetLayer(2301)->inUse);
  EXPECT_EQ(MOGetWindow()->Picture().PresentCount(), 3);
  EXPECT_EQ(MOGetWindow()->Picture().Width(), 1024u);

  // A click goes to the title behind the curtain.
  plat::headless::InjectButtonDown(1, 10, 10);
  plat::headless::InjectButtonUp(1, 10, 10);
  for (int i = 0; i < 40 && g_sysMain.GetStageNo() == 0; ++i) MOLoopPass();
  EXPECT_EQ(g_sysMain.GetStageNo(), 1);

  dir.Write("cg/pSaveThumbChange.png", "x");
  plat::headless::InjectKeyDown(plat::kVkEscape);  // the title quits
  EXPECT_FALSE(MOLoopPass());
  EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
  EXPECT_EQ(MOShutDown(), kExitOk);
  EXPECT_TRUE(dir.Exists(MOSysConfig::kFileName));
  EXPECT_FALSE(dir.Exists("cg/pSaveThumbChange.png"));
  EXPECT_FALSE(g_layerControl.GetLayer(kLayerBlackBase)->inUse);
  EXPECT_EQ(g_textureControl.GetTextureCount(), 0);
  for (int32_t id = 0; id < kStageCount; ++id) EXPECT_EQ(g_sysMain.GetStage(id), nullptr);
  EXPECT_EQ(g_graSystem.GetDevice(), nullptr);
  EXPECT_EQ(MOGetWindow(), nullptr);
}

// The window closed, or destroyed by another program (on X11 a DestroyNotify
// or an error naming it): the loop ends and the shutdown saves the system
// file; a destroyed window ends the game as a lost display does, with a line
// and exit code 1.
TEST_F(WinMainTest, ClosingTheWindowEndsTheLoopAndSavesTheSystemFile) {
  struct Case {
    const char* what;
    void (*end)();
    int code;
    const char* said;
  };
  const Case cases[] = {
      {"closed", plat::headless::InjectClose, kExitOk, ""},
      {"destroyed by another program", plat::headless::InjectWindowGone, kExitFailure,
       "morvelin: the game window was destroyed; the game ends\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / MOSysConfig::kFileName);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(MOLoopPass());
    EXPECT_FALSE(dir.Exists(MOSysConfig::kFileName));
    c.end();
    EXPECT_FALSE(MOLoopPass());
    EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MOShutDown(), c.code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_TRUE(dir.Exists(MOSysConfig::kFileName));
  }
}

// The system file is written before any window is taken down: the box of a
// system file that cannot be written comes while the game window and both
// debug windows still stand, and the debug windows still store their
// positions as they close.
TEST_F(WinMainTest, TheSystemFileIsWrittenBeforeAnyWindowIsTakenDown) {
  ASSERT_TRUE(Start("6"));
  ASSERT_TRUE(MOLoopPass());
  const plat::WindowHandle flag = g_sysFlagWindow.GetDialog();
  const auto sce = static_cast<plat::WindowHandle>(g_sceMain.GetDebugDialog());
  // No file can take the place of a folder.
  std::filesystem::create_directory(dir / MOSysConfig::kFileName);
  int boxes = 0;
  bool standing = false;
  plat::SetMessageBoxSink([&](const std::string&, const std::string&, unsigned) {
    ++boxes;
    standing = MOGetWindow() && plat::IsDialogVisible(flag) && plat::IsDialogVisible(sce);
    return plat::kAnswerOk;
  });
  plat::headless::InjectClose();
  EXPECT_FALSE(MOLoopPass());
  testing::internal::CaptureStderr();
  EXPECT_EQ(MOShutDown(), kExitOk);
  testing::internal::GetCapturedStderr();
  plat::SetMessageBoxSink(nullptr);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(standing);
  EXPECT_TRUE(dir.Exists("FlagDebugWindowSetting.ini"));
  EXPECT_TRUE(dir.Exists("SceDebugWindowSetting.ini"));
}

using WinMainDeathTest = WinMainTest;

// A close signal while the game shuts down ends the process, with the exit
// code of what ended the game, once the system file is written. The box of a
// system file that cannot be written stands for a write that waits; the
// signal comes during it.
TEST_F(WinMainDeathTest, ACloseSignalDuringTheShutdownEndsTheProcessWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*end)();
    int code;
  } const cases[] = {
      {"closed", plat::headless::InjectClose, kExitOk},
      {"destroyed by another program", plat::headless::InjectWindowGone, kExitFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          if (!Start()) std::_Exit(8);
          std::filesystem::create_directory(dir / MOSysConfig::kFileName);
          plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) {
            raise(SIGTERM);
            return plat::kAnswerOk;
          });
          c.end();
          MOLoopPass();
          MOShutDown();
          std::_Exit(9);
        },
        ::testing::ExitedWithCode(c.code), "");
  }
}

// Close signals every 50 µs from the close on, as a desktop that logs out
// sends them: the exit's system file is written whole, no temporary is
// left, and the process ends with 0. The child writes into the parent's
// folder, named in the environment.
TEST_F(WinMainDeathTest, CloseSignalsDuringTheExitsWriteWaitForIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!getenv("MORVELIN_TEST_SHARED_DIR")) setenv("MORVELIN_TEST_SHARED_DIR", dir.path().c_str(), 1);
  const std::string shared = getenv("MORVELIN_TEST_SHARED_DIR");
  EXPECT_EXIT(
      {
        g_sysMain.SetBasePath(shared.c_str());
        Host().SetBasePath((shared + "/").c_str());
        if (!Start()) std::_Exit(8);
        MOLoopPass();
        std::atomic<bool> stop{false};
        std::thread storm([&] {
          while (!stop.load()) {
            kill(getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        });
        while (MOLoopPass()) {
        }
        MOShutDown();
        stop.store(true);
        storm.join();
        std::_Exit(9);
      },
      ::testing::ExitedWithCode(kExitOk), "");
  unsetenv("MORVELIN_TEST_SHARED_DIR");
  EXPECT_TRUE(dir.Exists(MOSysConfig::kFileName));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  g_sysConfig.SetDefaults();
  EXPECT_TRUE(g_sysConfig.Load());
}

// The game's two limits, 3 s each: a shutdown whose write hangs (the box of
// a system file that cannot be written, never answered) ends with 1, and so
// does a close signal that the loop does not act on.
TEST_F(WinMainDeathTest, AHungExitWriteOrAnUnheardCloseEndsTheProcessAfter3s) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto hang = [] { std::this_thread::sleep_for(std::chrono::seconds(10)); };
  struct Case {
    const char* what;
    bool writeHangs;
    const char* said;
  } const cases[] = {
      {"the write hangs", true, "morvelin: the shutdown hung for 3\\.0 s; the game ends now\n$"},
      {"the close goes unheard", false, "^morvelin: a close signal went unheard for 3\\.0 s; the game ends now\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          if (!Start()) std::_Exit(8);
          MOLoopPass();
          if (c.writeHangs) {
            std::filesystem::create_directory(dir / MOSysConfig::kFileName);
            plat::SetMessageBoxSink([&](const std::string&, const std::string&, unsigned) {
              hang();
              return plat::kAnswerOk;
            });
            plat::headless::InjectClose();
            MOLoopPass();
            MOShutDown();
          } else {
            raise(SIGTERM);
            hang();
          }
          std::_Exit(9);
        },
        ::testing::ExitedWithCode(kExitFailure), c.said);
  }
}

TEST_F(WinMainTest, WindowProcedureTurnsMessagesIntoInputCodes) {
  ASSERT_TRUE(Start());
  RecStage* s = InstallCurrent();
  struct Case {
    const char* what;
    std::function<void()> send;
    std::vector<std::string> calls;
  };
  auto proc = [](uint32_t id, uintptr_t w) { return [id, w] { MainWndProc(MOGetWindow()->Handle(), id, w, 0); }; };
  const std::vector<Case> cases = {
      {"wheel up", [] { plat::headless::InjectWheel(120); }, {"input 275"}},
      {"wheel down", [] { plat::headless::InjectWheel(-240); }, {"input 276"}},
      {"wheel step 0", proc(plat::kMsgMouseWheel, plat::MakeWheelParam(0, 0)), {"input 276"}},
      {"drag", [] { plat::headless::InjectMouseMove(5, 5, plat::kMouseLeft); }, {"move", "input 277"}},
      {"move", [] { plat::headless::InjectMouseMove(6, 6, 0); }, {"move", "release 277"}},
      {"key down and up",
       [] {
         plat::headless::InjectKeyDown('A');
         plat::headless::InjectKeyUp('A');
       },
       {"input 65", "release 0"}},
      {"clicks",
       [] {
         plat::headless::InjectButtonDown(1, 1, 1);
         plat::headless::InjectButtonUp(1, 1, 1);
         plat::headless::InjectButtonDown(2, 1, 1);
         plat::headless::InjectButtonUp(2, 1, 1);
       },
       {"input 1", "release 0", "input 2", "release 0"}},
      {"middle button", [] { plat::headless::InjectButtonDown(3, 1, 1); }, {}},
      {"middle release clears", [] { plat::headless::InjectButtonUp(3, 1, 1); }, {"release 0"}},
      {"Alt alone",
       [] {
         plat::headless::InjectKeyDown(plat::kVkMenu);
         plat::headless::InjectKeyUp(plat::kVkMenu);
       },
       {}},
      {"F10", [] { plat::headless::InjectKeyDown(plat::kVkF10); plat::headless::InjectKeyUp(plat::kVkF10); }, {}},
      {"paint, movie notice, tick", [] {
         MainWndProc(MOGetWindow()->Handle(), plat::kMsgPaint, 0, 0);
         MainWndProc(MOGetWindow()->Handle(), plat::kMsgMciNotify, 0, 0);
         MainWndProc(MOGetWindow()->Handle(), plat::kMsgTimerTick, 0, 0);
       }, {}},
  };
  for (const Case& c : cases) {
    s->calls.clear();
    c.send();
    MODispatchWaiting();
    EXPECT_EQ(s->calls, c.calls) << c.what;
  }
  EXPECT_EQ(MainWndProc(MOGetWindow()->Handle(), plat::kMsgSysCommand, plat::kSysCommandKeyMenu, 0), 1);
  EXPECT_EQ(g_sysMain.GetStageNo(), 0);  // Alt and F10 stop nothing
  MainWndProc(MOGetWindow()->Handle(), plat::kMsgDestroy, 0, 0);
  EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
  EXPECT_TRUE(plat::MessageQueue::Main().Size() == 0);  // no quit message posted
}

TEST_F(WinMainTest, BacklogListRunsOneFramePerMessage) {
  ASSERT_TRUE(Start());
  RecStage* s = InstallCurrent();
  s->subState = kSubBacklogListLoop;
  for (int i = 0; i < 5; ++i) plat::headless::InjectWheel(-120);
  ASSERT_TRUE(MOLoopPass());
  EXPECT_EQ(s->updates, 5);
  EXPECT_EQ(s->calls.size(), 5u);
  ASSERT_TRUE(MOLoopPass());  // none waiting: one frame
  EXPECT_EQ(s->updates, 6);
  s->subState = -1;
  for (int i = 0; i < 5; ++i) plat::headless::InjectWheel(-120);
  ASSERT_TRUE(MOLoopPass());  // otherwise the burst goes before one frame
  EXPECT_EQ(s->updates, 7);
  EXPECT_EQ(s->calls.size(), 10u);
}

TEST_F(WinMainTest, StoredDisplayModeIsReappliedAtStartUp) {
  struct Case {
    uint8_t stored;
    bool wideListed;
    int32_t mode;
    uint32_t width;
  };
  const Case cases[] = {{0, true, 0, 1024}, {1, true, 1, 1024}, {2, true, 2, 1280}, {2, false, 1, 1024},
                        {7, true, 0, 1024}};
  for (const Case& c : cases) {
    std::vector<plat::ScreenMode> modes = {{1920, 1080, 32, "headless"}, {1024, 768, 32, "headless"}};
    if (c.wideListed) modes.push_back({1280, 768, 32, "headless"});
    plat::headless::SetDesktop({1920, 1080, 32, "headless"}, modes);
    StoreDisplayMode(c.stored);
    ASSERT_TRUE(Start()) << int(c.stored);
    EXPECT_EQ(GetDisplayMode(), c.mode) << int(c.stored);
    EXPECT_EQ(g_sysConfig.GetData()->displayMode, c.mode) << int(c.stored);
    EXPECT_EQ(MOGetWindow()->Picture().Windowed(), c.mode == 0) << int(c.stored);
    EXPECT_EQ(g_graSystem.GetPresentParams()->backBufferWidth, c.width) << int(c.stored);
    EXPECT_EQ(g_layerControl.GetLayer(kLayerModeCurtain)->inUse, c.mode != 0) << int(c.stored);
    MOShutDown();
  }
}

TEST_F(WinMainTest, DisplayModeSwitchesFromAScreen) {
  ASSERT_TRUE(Start());
  RecStage* s = InstallCurrent();
  g_sysMain.SetWindowed(false);  // already windowed: nothing at all
  EXPECT_FALSE(g_layerControl.GetLayer(kLayerModeCurtain)->inUse);
  EXPECT_EQ(s->modeChanges, 0);
  g_sysMain.SetWideFullScreen(false);  // the default desktop lists 1280x768
  EXPECT_EQ(g_sysConfig.GetData()->displayMode, 2);
  EXPECT_EQ(g_graSystem.GetPresentParams()->backBufferWidth, 1280u);
  EXPECT_EQ(CanvasToScreenX(0.0f), 128.0f);
  EXPECT_EQ(ScreenToCanvasX(128.0f), 0.0f);
  EXPECT_EQ(s->modeChanges, 1);
  g_sysMain.SetFullScreen(false);
  EXPECT_EQ(g_sysConfig.GetData()->displayMode, 1);
  EXPECT_EQ(CanvasToScreenX(0.0f), 0.0f);
  SetDisplayModeState(GetDisplayMode(), false);  // no wide mode any more
  g_sysMain.SetWideFullScreen(false);
  EXPECT_EQ(g_sysConfig.GetData()->displayMode, 1);
  EXPECT_EQ(g_graSystem.GetPresentParams()->backBufferWidth, 1024u);
  g_sysMain.SetWindowed(false);
  EXPECT_TRUE(MOGetWindow()->Picture().Windowed());
  EXPECT_EQ(s->modeChanges, 4);
  EXPECT_TRUE(MOLoopPass());  // the begun frame left by the switch is harmless
}

TEST_F(WinMainTest, ASecondInstanceOfTheGameEndsUntouchedAndSaysSo) {
  static int loads;
  loads = 0;
  const MOGameLoader counted = [](const char*, int32_t) { return ++loads > 0; };
  MOSetGameLoaders(counted, counted);
  plat::InstanceLock other;
  ASSERT_TRUE(other.Acquire(g_sysMain.GetBasePath()));
  StoreDisplayMode(0);
  const std::string before = dir.Read(MOSysConfig::kFileName);
  // Playing ends quietly; a compile that could not run is a failure.
  const struct {
    const char* line;
    int code;
  } cases[] = {{"", kExitOk}, {"1", kExitOk}, {"2", kExitFailure}, {"3", kExitFailure}, {"4", kExitFailure}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start(c.line));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, c.code) << c.line;
    EXPECT_NE(err.find("morvelin: the game in " + dir.path()), std::string::npos) << err;
    EXPECT_NE(err.find("is already running"), std::string::npos) << err;
    EXPECT_EQ(err.find("compiled") != std::string::npos, c.code != kExitOk) << err;
  }
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(MOGetWindow(), nullptr);
  EXPECT_EQ(g_graSystem.GetDevice(), nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dir.Read(MOSysConfig::kFileName), before);

  // The lock is the game folder's: another game runs beside this one.
  other.Release();
  dir.Write("other/x", "");
  ASSERT_TRUE(other.Acquire((dir / "other").c_str()));
  ASSERT_TRUE(other.IsHeld());
  EXPECT_TRUE(Start());
  EXPECT_EQ(loads, 2);
}

TEST_F(WinMainTest, ASmallDesktopEndsWithItsMessageAndAFailure) {
  plat::headless::SetDesktop({1024, 767, 32, "small"}, {{1024, 767, 32, "small"}});
  EXPECT_FALSE(Start());
  EXPECT_EQ(exitCode, kExitFailure);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, g_sysMain.GetTitle());
  EXPECT_NE(boxes[0].text.find("1024x768"), std::string::npos);
  EXPECT_EQ(MOGetWindow(), nullptr);
}

TEST_F(WinMainTest, AMissingGameIsReportedWithAFailure) {
  MOSetGameLoaders(nullptr, nullptr);  // the scenario engine's own loaders, on an empty folder
  for (const char* mode : {"", "2", "4"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start(mode)) << mode;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, kExitNoGame) << mode;
    EXPECT_NE(err.find("morvelin: the "), std::string::npos) << mode << ": " << err;
    EXPECT_EQ(MOGetWindow(), nullptr);
    EXPECT_FALSE(dir.Exists(MOSysConfig::kFileName));  // no shutdown steps
  }
}

TEST_F(WinMainTest, ALongProgramDirectoryIsKeptWhole) {
  std::string deep = dir.path();
  for (int i = 0; i < 12; ++i) deep += "/a-rather-long-folder-name-" + std::to_string(i);
  g_sysMain.SetBasePath(deep.c_str());
  ASSERT_TRUE(Start());
  EXPECT_EQ(std::string(g_sysMain.GetBasePath()), deep + "/");
  EXPECT_GT(deep.size(), 260u);
}

// ".damaged-YYYYMMDD-HHMMSS" of the instant, in local time.
std::string DamagedSuffix(time_t t) {
  struct tm lt {};
  localtime_r(&t, &lt);
  char text[40];
  strftime(text, sizeof text, ".damaged-%Y%m%d-%H%M%S", &lt);
  return text;
}

// 「name」 in Shift-JIS.
std::string Quoted(const std::string& name) { return "\x81\x75" + name + "\x81\x76"; }

// The texts of the boxes about the system and save files (start-up also
// tells of the pictures this folder lacks).
std::vector<std::string> FileBoxes(const std::vector<gfxtest::Box>& boxes) {
  std::vector<std::string> texts;
  for (const auto& b : boxes)
    if (b.text.find(".dat") != std::string::npos) texts.push_back(b.text);
  return texts;
}

// The system and the save file as the game wrote them, then damaged in each
// way a file can be: the game starts, says so once in a box naming the file
// kept aside, keeps that file byte for byte, and its next save writes a new
// file and leaves the kept one alone.
TEST_F(WinMainTest, DamagedFilesAreKeptAsideAndToldOnce) {
  const std::string system = MOSysConfig::kFileName, save = MOSysSave::kFileName;
  g_sysConfig.GetData()->textSpeed = 77;
  ASSERT_TRUE(g_sysConfig.Save());
  g_sysSave.ResetCurrent();
  g_sysSave.GetGameData()->localFlags[3] = 33;
  ASSERT_TRUE(g_sysSave.SaveSlot(4));
  ASSERT_TRUE(g_sysSave.ClearSlot(4));

  std::mt19937 random(31);
  time_t now = 1780000000;
  for (const std::string& name : {system, save}) {
    const std::string good = dir.Read(name);
    const std::string plain = record_support::DecodeFile(good, true);
    ASSERT_FALSE(plain.empty());
    auto flip = [&](size_t at) {
      std::string s = good;
      s[at] = static_cast<char>(s[at] ^ 0x08);
      return s;
    };
    std::string noise(good.size(), '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
      const char* what;
      std::string bytes;
    };
    const Case cases[] = {
        {"0 bytes", ""},
        {"1 byte", good.substr(0, 1)},
        {"19 bytes", good.substr(0, 19)},
        {"20 bytes", good.substr(0, 20)},
        {"half", good.substr(0, good.size() / 2)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"1 MiB more", good + std::string(1 << 20, '\x5A')},
        {"a wrong tag", flip(3)},
        {"a bit of the key block", flip(11)},
        {"a bit of the body", flip(good.size() / 2)},
        {"random bytes", noise},
        {"zeros", std::string(good.size(), '\0')},
        {"unscrambled", plain},
        {"a directory", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.what);
      std::filesystem::remove_all(dir / system);
      std::filesystem::remove_all(dir / save);
      const bool directory = std::string(c.what) == "a directory";
      if (directory)
        dir.Write(name + "/inside.txt", "kept");
      else
        dir.Write(name, c.bytes);
      plat::DriveLocalTime(++now);
      const std::string aside = name + DamagedSuffix(now);
      boxes.clear();
      ASSERT_TRUE(Start());
      const std::vector<std::string> told = FileBoxes(boxes);
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(boxes[0].caption, g_sysMain.GetTitle());
      EXPECT_NE(told[0].find(Quoted(name)), std::string::npos) << told[0];
      EXPECT_NE(told[0].find(Quoted(aside)), std::string::npos) << told[0];
      EXPECT_FALSE(std::filesystem::exists(dir / name)) << "nothing in its place yet";
      // As without a file: the defaults, no slot (both held by the good files).
      EXPECT_EQ(g_sysConfig.GetData()->textSpeed, 30u);
      EXPECT_FALSE(g_sysSave.IsSlotUsed(4));

      ASSERT_TRUE(g_sysSave.SaveSlot(0));
      EXPECT_EQ(MOShutDown(), kExitOk);
      EXPECT_EQ(FileBoxes(boxes).size(), 1u);
      EXPECT_FALSE(record_support::DecodeFile(dir.Read(name), true).empty()) << "a new file";
      if (directory)
        EXPECT_EQ(dir.Read(aside + "/inside.txt"), "kept");
      else
        EXPECT_EQ(dir.Read(aside), c.bytes);
      std::filesystem::remove_all(dir / aside);
    }
  }

  // Two damaged files within one second: the second is kept beside the first.
  plat::DriveLocalTime(++now);
  for (const std::string& kept : {save + DamagedSuffix(now), save + DamagedSuffix(now) + "-2"}) {
    dir.Write(save, "damaged: " + kept);
    auto reader = std::make_unique<MOSysSave>();
    boxes.clear();
    EXPECT_FALSE(reader->Load());
    EXPECT_EQ(dir.Read(kept), "damaged: " + kept);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(Quoted(kept)), std::string::npos) << boxes[0].text;
  }
  EXPECT_EQ(dir.Read(save + DamagedSuffix(now)), "damaged: " + save + DamagedSuffix(now));
  plat::ReleaseLocalTime();
  g_sysSave.ClearSlot(0);
}

// Files that cannot be read at all (here a link to itself; as root no
// permission keeps the game out) stay as they are: each is told once, and
// nothing is written to them in this run.
TEST_F(WinMainTest, AnUnreadableFileIsLeftAloneForTheRun) {
  const std::string system = MOSysConfig::kFileName, save = MOSysSave::kFileName;
  g_sysSave.ClearSlot(0);
  for (const std::string& name : {system, save}) ASSERT_EQ(symlink(name.c_str(), (dir / name).c_str()), 0);
  ASSERT_TRUE(Start());
  const std::vector<std::string> told = FileBoxes(boxes);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find(Quoted(save)), std::string::npos) << told[0];
  EXPECT_NE(told[1].find(Quoted(system)), std::string::npos) << told[1];
  testing::internal::CaptureStderr();
  EXPECT_FALSE(g_sysSave.SaveSlot(0));
  EXPECT_FALSE(g_sysSave.IsSlotUsed(0));
  EXPECT_FALSE(std::make_unique<MOSysSave>()->Load()) << "another reader, untold";
  EXPECT_EQ(MOShutDown(), kExitOk);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not write the system file"), std::string::npos) << err;
  EXPECT_EQ(FileBoxes(boxes).size(), 2u);
  for (const std::string& name : {system, save})
    EXPECT_EQ(std::filesystem::read_symlink(dir / name), name) << name;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
}


// Every file below a folder: its name and its bytes (the count of a long one).
std::string FilesBelow(const testing_support::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().string().substr(dir.path().size() + 1);
    const std::string bytes = dir.Read(name);
    files[name] = bytes.size() <= 40 ? "\"" + bytes + "\"" : std::to_string(bytes.size()) + " bytes";
  }
  std::string out;
  for (const auto& [name, bytes] : files) out += name + ": " + bytes + "; ";
  return out;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A link planted in the game folder in place of each file the game writes,
// to a file outside it (the parked picture's once the picture it parks is
// captured, as a display-mode change on the save screen meets it), then a
// start, a save with its picture, a display-mode change and the exit: the
// outside file keeps its bytes and its name.
TEST_F(WinMainTest, ALinkInPlaceOfAFileOfTheGameIsNeverWrittenThrough) {
  const std::string system = MOSysConfig::kFileName, save = MOSysSave::kFileName;
  const std::string dead = std::to_string(EndedProcess());
  const struct {
    std::string planted;
    bool afterCapture;
  } cases[] = {
      {system, false},
      {save, false},
      {"cg/pSaveThumb001.png", false},
      {"cg/pSaveThumbChange.png", true},
      {system + ".tmp-" + dead + "-0", false},
      {save + ".tmp-" + dead + "-2", false},
      {"cg/pSaveThumb001.png.tmp-" + dead + "-1", false},
      {"cg/pSaveThumbChange.png.tmp-" + dead + "-4", false},
      {system + ".tmp-1-0", false},  // of a process that runs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    for (const char* name : {MOSysConfig::kFileName, MOSysSave::kFileName, "cg"})
      std::filesystem::remove_all(dir / name);
    std::filesystem::create_directory(dir / "cg");
    testing_support::TempDir outside;
    outside.Write("victim.txt", "the player's diary");
    const auto before = FilesBelow(outside);
    auto plant = [&] { ASSERT_EQ(symlink((outside / "victim.txt").c_str(), (dir / c.planted).c_str()), 0); };
    if (!c.afterCapture) plant();

    ASSERT_TRUE(Start());
    g_sysSave.ResetCurrent();
    ASSERT_TRUE(g_sysSave.SaveSlot(1));
    g_sysConfig.Save();
    ASSERT_TRUE(MOLoopPass());
    g_sysMain.CaptureThumbnail();
    if (c.afterCapture) plant();
    g_sysMain.SetFullScreen(false);
    g_sysMain.SaveThumbnail(1);
    g_sysMain.SetWindowed(false);
    EXPECT_EQ(MOShutDown(), kExitOk);
    EXPECT_EQ(FilesBelow(outside), before);
    g_sysSave.ClearSlot(1);
  }
}


// The temporaries a killed copy left of the files the game writes (its
// folder's and its pictures') are gone once the game has started, before it
// writes any of those files again; those of a copy that runs, of this one,
// and of other files stay.
TEST_F(WinMainTest, TemporariesAKilledCopyLeftAreRemovedAtStart) {
  const std::string dead = std::to_string(EndedProcess()), self = std::to_string(getpid());
  const std::string left[] = {
      std::string(MOSysConfig::kFileName) + ".tmp-" + dead + "-0",
      std::string(MOSysSave::kFileName) + ".tmp-" + dead + "-7",
      "MORVELIN_SAVE.DAT.tmp-" + dead + "-8",
      "morvelin_sce.dat.tmp-" + dead + "-1",
      "morvelin_define.dat.tmp-" + dead + "-2",
      "modebug.bin.tmp-" + dead + "-3",
      "cg/pSaveThumb001.png.tmp-" + dead + "-4",
      "cg/pSaveThumb105.png.tmp-" + dead + "-5",
      "cg/pSaveThumbChange.png.tmp-" + dead + "-6",
  };
  const std::string kept[] = {
      std::string(MOSysConfig::kFileName) + ".tmp-1-0",            // a copy that runs
      std::string(MOSysConfig::kFileName) + ".tmp-" + self + "-0",  // this one's
      "notes.txt.tmp-" + dead + "-0",                               // not the game's
      "cg/pSaveThumb1.png.tmp-" + dead + "-0",
      "cg/picture.png.tmp-" + dead + "-0",
      std::string(MOSysSave::kFileName) + ".tmp-" + dead + "-x",
      "morvelin_save.dat.tmp",
  };
  for (const std::string& name : left) dir.Write(name, "left by a kill");
  for (const std::string& name : kept) dir.Write(name, "kept");
  ASSERT_TRUE(Start());
  for (const std::string& name : left) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(dir.Read(name), "kept") << name;
  EXPECT_EQ(MOShutDown(), kExitOk);
}

}  // namespace
}  // namespace stagetest
