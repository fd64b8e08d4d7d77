#include "game/MOWinMain.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/MODisplayMode.h"
#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "game/MOAppGraphicsHost.h"
#include "game/MOCompileProgressDisplay.h"
#include "game/MOGameHost.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/DisplayLoss.h"
#include "platform/FileSystem.h"
#include "platform/Headless.h"
#include "platform/InstanceLock.h"
#include "platform/PeriodicTimer.h"
#include "platform/Random.h"
#include "platform/ShutdownGuard.h"
#include "platform/Window.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysFlagWindow.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"

namespace {

std::unique_ptr<plat::Window> g_window;
plat::InstanceLock g_instanceLock;
uint32_t g_headlessFrameMs = 0;
plat::WindowHandle g_flagDialog = nullptr;
plat::WindowHandle g_sceDialog = nullptr;
// The system file was read: from here on every end writes it.
bool g_systemLoaded = false;

// A file the game writes in its folder (the system and save files, the
// compile's outputs), in any letter case.
bool IsGameFile(const std::string& name) {
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string folded = lower(name);
  for (const std::string& own : {std::string(MOSysConfig::kFileName), std::string(MOSysSave::kFileName),
                                 std::string(kDefineBaseName) + ".dat", std::string(kScenarioBaseName) + ".dat",
                                 std::string("modebug.bin")})
    if (folded == lower(own)) return true;
  return false;
}

bool LoadDefineDefault(const char* base, int32_t mode) { return g_sceSystem.LoadDefine(base, mode); }
bool LoadScenarioDefault(const char* base, int32_t mode) { return g_sceMain.LoadScenario(base, mode); }
MOGameLoader g_loadDefine = LoadDefineDefault;
MOGameLoader g_loadScenario = LoadScenarioDefault;

// A cleared layer of the permanent group, shown.
MOLayer PermanentLayer(int32_t id, float x, uint32_t width, uint32_t height) {
  MOLayer layer;
  layer.id = id;
  layer.x = x;
  layer.width = width;
  layer.height = height;
  layer.alpha = 1.0f;
  layer.group = kGroupBase;
  layer.inUse = 1;
  layer.visible = 1;
  layer.color[3] = 255.0f;
  return layer;
}

void SubmitPermanentLayers() {
  MOLayer base = PermanentLayer(kLayerBlackBase, 0.0f, MOSysMain::kCanvasWidth, MOSysMain::kCanvasHeight);
  base.sourceWidth = MOSysMain::kCanvasWidth;
  base.sourceHeight = MOSysMain::kCanvasHeight;
  g_layerControl.SetLayer(&base);
  const int32_t ids[2] = {kLayerSidePanelLeft, kLayerSidePanelRight};
  const float xs[2] = {-128.0f, 1024.0f};
  for (int i = 0; i < 2; ++i) {
    MOLayer wall = PermanentLayer(ids[i], xs[i], 128, MOSysMain::kCanvasHeight);
    wall.texture = g_textureControl.Load(g_graSystem.GetDevice(), "pWall", 0, 1);
    std::snprintf(wall.name, sizeof(wall.name), "pWall");
    wall.sourceWidth = 128;
    wall.sourceHeight = 128;
    wall.repeatU = 1;
    wall.repeatV = 6;
    for (float& c : wall.color) c = 255.0f;
    g_layerControl.SetLayer(&wall);
  }
}

// Stops the music timers and the sound device: no thread of theirs may run
// on while the globals they reach go.
void StopSound() { g_sysMain.GetSound().Shutdown(); }

// How long a shutdown may run, its writes included, and how long a close
// signal may wait for the loop to begin one.
constexpr uint32_t kShutdownLimitMs = 3000;

// Ends the run from the start-up sequence: the window goes, nothing is saved.
bool EndStartUp(int* exitCode, int code) {
  g_sysMain.Release();
  // Releasing the sounds stops the music timers, so no tick outlives the window.
  StopSound();
  g_graSystem.Release();  // it presents into the window
  g_window.reset();
  g_sysMain.SetWindow(nullptr);
  plat::CloseDisplay();
  g_instanceLock.Release();
  *exitCode = code;
  return false;
}

// The display went away under the game: what a close keeps is kept (the
// system file, the lock, the sound device shut down) without a call into the
// window system, and the process ends.
int EndOnDisplayLost() {
  std::fprintf(stderr, "morvelin: the display was lost; the game ends\n");
  plat::BeginShutdown(kExitFailure, kShutdownLimitMs);
  StopSound();
  if (g_systemLoaded) {
    g_sysConfig.EndCoalescedSaves();
    g_sysConfig.Save();
    g_sysMain.DeleteThumbnailFile();
  }
  plat::EndKeptWrites();
  g_instanceLock.Release();
  return kExitFailure;
}

// Once per process: a lost display ends the game as above, and whatever ends
// the process by exit() (a library, a fatal device error) stops the sound
// before the globals go.
void InstallEndHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  plat::SetDisplayLostHandler(EndOnDisplayLost);
  std::atexit(StopSound);
}

// The program directory in messages: by its own bytes, as the user named it.
const char* Shown() { return g_sysMain.GetBaseDirectory().c_str(); }

bool IsRelease(uint32_t id) {
  return id == plat::kMsgKeyUp || id == plat::kMsgLButtonUp || id == plat::kMsgRButtonUp ||
         id == plat::kMsgMButtonUp;
}
bool IsPress(uint32_t id) {
  return id == plat::kMsgKeyDown || id == plat::kMsgLButtonDown || id == plat::kMsgRButtonDown;
}

// The waiting messages, up to a release that follows a press taken here: it
// waits for the next pass, so that the frame between sees the press even
// when both came at once (quick clicks, taps, remote desktops).
void DispatchPass() {
  bool pressed = false;
  plat::Message m;
  while (g_window && g_window->PeekMessage(&m, false)) {
    if (pressed && IsRelease(m.id)) return;
    g_window->PeekMessage(&m, true);
    pressed = pressed || IsPress(m.id);
    MainWndProc(g_window->Handle(), m.id, m.wparam, m.lparam);
  }
}

}  // namespace

plat::Window* MOGetWindow() { return g_window.get(); }

void MOSetGameLoaders(MOGameLoader loadDefine, MOGameLoader loadScenario) {
  g_loadDefine = loadDefine ? loadDefine : LoadDefineDefault;
  g_loadScenario = loadScenario ? loadScenario : LoadScenarioDefault;
}

void MOSetHeadlessFrameTime(uint32_t ms) {
  g_headlessFrameMs = ms;
  if (g_window) g_window->SetFrameTimeMs(ms);
}

void MODispatchWaiting() {
  plat::Message m;
  while (g_window && g_window->PeekMessage(&m, true)) MainWndProc(g_window->Handle(), m.id, m.wparam, m.lparam);
}

bool MOStartUp(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand,
               int* exitCode) {
  plat::SeedRandom(plat::TimeMs());
  MOAppHost::Register(&g_gameHost);
  if (!g_sysMain.Init(instance, previousInstance, commandLine, showCommand)) {
    *exitCode = kExitFailure;
    return false;
  }
  MOGraphicsHost::Register(&g_appGraphicsHost);
  InstallEndHandlers();
  g_systemLoaded = false;
  const char* title = g_sysMain.GetTitle();
  const MODebugMode mode = std::atoi(commandLine ? commandLine : "");
  if (!g_instanceLock.Acquire(g_sysMain.GetBasePath())) {
    // A compile refused here compiled nothing: its caller must not go on.
    const bool compiles = mode == kDebugCompileOnly || mode == kDebugCompilePlay || mode == kDebugCompileDefine;
    std::fprintf(stderr, "morvelin: the game in %s is already running%s\n", Shown(),
                 compiles ? "; nothing was compiled" : "");
    return EndStartUp(exitCode, compiles ? kExitFailure : kExitOk);
  }
  if (!g_instanceLock.IsHeld())
    std::fprintf(stderr, "morvelin: no lock could be made for the game in %s (%s); a second start of it is not "
                 "refused\n", Shown(), g_instanceLock.Failure().c_str());
  // What a killed copy was writing is gone with it.
  plat::RemoveStaleTemporaries(g_sysMain.GetBasePath(), IsGameFile);
  g_sysMain.RemoveStaleThumbnailTemporaries();
  std::string error;
  if (!plat::OpenDisplay(&error)) {
    std::fprintf(stderr, "morvelin: no display: %s\n", error.c_str());
    return EndStartUp(exitCode, kExitFailure);
  }
  if (!CheckDisplayResolution(title)) return EndStartUp(exitCode, kExitFailure);
  g_sceMain.Reset();

  g_window = plat::Window::Create(title, MOSysMain::kCanvasWidth, MOSysMain::kCanvasHeight, plat::IsHeadless(),
                                  &error);
  if (!g_window) {
    std::fprintf(stderr, "morvelin: cannot open the window: %s\n", error.c_str());
    return EndStartUp(exitCode, kExitFailure);
  }
  g_window->SetFrameTimeMs(g_headlessFrameMs);
  plat::LimitUnheardClose(kShutdownLimitMs);
  plat::InstallCloseSignals();
  g_window->Show();
  g_sysMain.SetWindow(g_window->Handle());

  g_sysMain.InitVoicePack();
  if (const plat::SoundDevice* device = g_sysMain.GetSound().Device(); device && !device->SilentReason().empty())
    std::fprintf(stderr, "morvelin: no sound device (%s); the game runs without sound\n",
                 device->SilentReason().c_str());
  g_sysMain.FindMovieDir();
  g_graSystem.Create(g_window.get(), 0, MOSysMain::kCanvasWidth, MOSysMain::kCanvasHeight);
  g_sysMain.ApplyScreenMode(false);

  g_sysSave.Load();
  g_sysConfig.SetDefaults();
  g_sysConfig.Load();
  g_sysSave.ContinueAutoSaveRing(g_sysConfig.GetData());
  g_systemLoaded = true;
  MOSystemData* data = g_sysConfig.GetData();
  const uint8_t stored = data->displayMode;
  data->displayMode = kDisplayWindow;
  if (stored == kDisplayWindow) g_sysMain.SetWindowed(false);
  else if (stored == kDisplayFull) g_sysMain.SetFullScreen(false);
  else if (stored == kDisplayWide) g_sysMain.SetWideFullScreen(false);

  auto progress = std::make_unique<MOCompileProgressDisplay>(g_sysMain.GetTitle());
  if (!g_loadDefine(kDefineBaseName, mode)) {
    const bool compiled = mode == kDebugCompileDefine && g_sceSystem.GetCompileResult() == 1;
    if (!compiled)
      std::fprintf(stderr, "morvelin: the definitions \"%s\" could not be %s in %s\n", kDefineBaseName,
                   g_sceSystem.GetCompileResult() == 0 ? "compiled" : "loaded", Shown());
    return EndStartUp(exitCode, compiled ? kExitOk : kExitNoGame);
  }
  if (!g_loadScenario(kScenarioBaseName, mode)) {
    const bool compiled = mode == kDebugCompileOnly && g_sceMain.GetCompileResult() == 1 &&
                          g_sceSystem.GetCompileResult() != 0;
    // Mode 2 compiles only: a scenario it could not read could not be compiled.
    const std::string& reason = g_sceMain.GetLoadFailure();
    if (!compiled)
      std::fprintf(stderr, "morvelin: the scenario \"%s\" could not be %s in %s%s%s\n", kScenarioBaseName,
                   g_sceMain.GetCompileResult() == 0 || mode == kDebugCompileOnly ? "compiled" : "loaded",
                   Shown(), reason.empty() ? "" : ": ", reason.c_str());
    return EndStartUp(exitCode, compiled ? kExitOk : kExitNoGame);
  }

  progress.reset();

  if (mode == kDebugFlagWindow || mode == kDebugBothWindows) {
    g_flagDialog = plat::CreateDialog(MOSysFlagWindow::FlagDialogTemplate(), MOSysFlagWindow::FlagDialogProc,
                                      plat::IsHeadless());
    g_sysFlagWindow.Init(g_flagDialog);
    g_sysFlagWindow.Refresh();
  }
  if (mode == kDebugScenarioWindow || mode == kDebugBothWindows) {
    g_sceDialog = plat::CreateDialog(MOSysFlagWindow::ScenarioDialogTemplate(), MOSysFlagWindow::ScenarioDialogProc,
                                     plat::IsHeadless());
    g_sceMain.SetDebugDialog(g_sceDialog);
  }

  g_sysMessage.Init();
  g_otherEffect.Init();
  g_userInterface.Init();
  g_sysConfig.ValidateFontName();
  SubmitPermanentLayers();
  plat::BeginTimerPeriod(1);
  MODispatchWaiting();
  return true;
}

bool MOLoopPass() {
  if (g_sysMain.GetStageNo() == kStageQuit || !g_window) return false;
  // A pass that changes many global flags writes the system file once.
  g_sysConfig.BeginCoalescedSaves();
  MOStage* stage = g_sysMain.GetCurrentStage();
  const int32_t subState = stage ? stage->GetSubState() : -1;
  plat::Message m;
  if (subState == kSubBacklogListLoop) {
    if (g_window->PeekMessage(&m, false)) {
      // Every message is followed by its own frame.
      while (g_window->PeekMessage(&m, true)) {
        MainWndProc(g_window->Handle(), m.id, m.wparam, m.lparam);
        g_sysMain.RunFrame();
      }
    } else {
      g_sysMain.RunFrame();
    }
  } else {
    DispatchPass();
    g_sysMain.RunFrame();
  }
  g_sysConfig.EndCoalescedSaves();
  return g_sysMain.GetStageNo() != kStageQuit;
}

namespace {

// The shutdown, its last line (ShutdownGuard) left on: a close signal waits
// for the system file and the thumbnail's removal and then ends the process
// at once, and a shutdown still running kShutdownLimitMs after its start
// ends it too, with the code this returns (1 while those writes ran).
int ShutDown() {
  // Another program destroyed the window: the close runs as any other, and
  // the game ends as on a lost display, with a line and exit code 1.
  const bool windowGone = g_window && g_window->IsGone();
  if (windowGone) std::fprintf(stderr, "morvelin: the game window was destroyed; the game ends\n");
  const int code = windowGone ? kExitFailure : kExitOk;
  plat::BeginShutdown(code, kShutdownLimitMs);
  plat::EndTimerPeriod(1);
  // Written before any window is taken down.
  g_sysConfig.Save();
  g_sysMain.DeleteThumbnailFile();
  plat::EndKeptWrites();
  // The debug windows store their positions (files of their own) as they close.
  plat::SendDialogMessage(g_flagDialog, plat::kMsgClose, 0, 0);
  plat::SendDialogMessage(g_sceDialog, plat::kMsgClose, 0, 0);
  g_sysFlagWindow.Init(nullptr);
  g_sceMain.SetDebugDialog(nullptr);
  plat::DestroyDialog(g_flagDialog);
  plat::DestroyDialog(g_sceDialog);
  g_flagDialog = g_sceDialog = nullptr;
  g_textureControl.ReleaseAll();
  g_layerControl.FreeAllLayers();
  g_sysMain.Release();
  // The choice list's hit rectangles go with the screens, while the input
  // control is still there.
  g_sysSelect.Release();
  StopSound();
  g_graSystem.Release();
  g_window.reset();
  g_sysMain.SetWindow(nullptr);
  plat::CloseDisplay();
  g_systemLoaded = false;
  g_instanceLock.Release();
  return code;
}

}  // namespace

int MOShutDown() {
  const int code = ShutDown();
  plat::EndShutdown();
  return code;
}

int WinMain(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand) {
  int exitCode = kExitOk;
  if (!MOStartUp(instance, previousInstance, commandLine, showCommand, &exitCode)) return exitCode;
  while (MOLoopPass()) {
  }
  // The last line stays on to the end of the process (its exit handlers).
  return ShutDown();
}

intptr_t MainWndProc(plat::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // The current screen is read anew for every call: a handler may switch.
  auto stage = [] { return g_sysMain.GetCurrentStage(); };
  switch (message) {
    case plat::kMsgDestroy:
      g_sysMain.SetStageNo(kStageQuit);
      return 0;
    case plat::kMsgPaint:
    case plat::kMsgMciNotify:
    case plat::kMsgMButtonDown:
      return 0;
    case plat::kMsgKeyDown:
      if (MOStage* s = stage()) s->OnInput(static_cast<int32_t>(wparam));
      return 0;
    case plat::kMsgKeyUp:
    case plat::kMsgLButtonUp:
    case plat::kMsgRButtonUp:
    case plat::kMsgMButtonUp:
      g_inputControl.EndPress();
      if (MOStage* s = stage()) s->OnRelease();
      return 0;
    case plat::kMsgMouseMove:
      if (MOStage* s = stage()) s->OnMouseMove();
      if (MOStage* s = stage()) {
        if (wparam & plat::kMouseLeft) s->OnInput(kInputDrag);
        else s->OnRelease();
      }
      return 0;
    case plat::kMsgLButtonDown:
      if (MOStage* s = stage()) s->OnInput(kInputLeft);
      return 0;
    case plat::kMsgRButtonDown:
      if (MOStage* s = stage()) s->OnInput(kInputRight);
      return 0;
    case plat::kMsgMouseWheel:
      if (MOStage* s = stage()) s->OnInput(plat::WheelParamDelta(wparam) > 0 ? kInputWheelUp : kInputWheelDown);
      return 0;
    case plat::kMsgSysCommand:
      if ((wparam & 0xFFF0) == plat::kSysCommandKeyMenu) return 1;  // Alt or F10: no menu
      return plat::DefWindowProc(window, message, wparam, lparam);
    case plat::kMsgTimerTick:
      g_sysMain.OnSoundTimer();
      return 0;
    default:
      return plat::DefWindowProc(window, message, wparam, lparam);
  }
}
