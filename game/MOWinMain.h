// The process entry of the game and its window procedure. WinMain brings the
// services up in a fixed order, refuses a second instance, opens the one game
// window, runs the loop that alternates window messages with frames until the
// current screen is the quit id 25, and tears everything down in order. The
// three phases are reachable one by one for tests.
#pragma once

#include <cstdint>

#include "platform/MessageQueue.h"

namespace plat {
class Window;
}

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // no window, the desktop too small, no memory
constexpr int kExitNoGame = 2;   // definitions or scenario not loaded, a compile failed

// Base names of the compiled definitions and scenario in the program folder.
constexpr const char* kDefineBaseName = "morvelin_define";
constexpr const char* kScenarioBaseName = "morvelin_sce";

// The whole run: start-up, the loop, shutdown. The program directory is the
// stage manager's (MOSysMain::SetBasePath before, else the executable's).
int WinMain(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand);

// Start-up. True when the loop may run; false with *exitCode set when the
// program ends here (without the shutdown steps).
bool MOStartUp(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand,
               int* exitCode);
// One pass of the loop: the waiting messages (in the backlog list, each with
// its own frame) and a frame. False once the current screen is 25.
bool MOLoopPass();
// Shutdown after the loop, the system file written before any window is
// taken down; returns the exit code: 0, or 1 when another program destroyed
// the window. While it runs, a close signal ends the process at once with
// that code, and so does a shutdown still running 3 s after the system file
// was written (in WinMain to the end of the process).
int MOShutDown();

// The window procedure.
intptr_t MainWndProc(plat::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Removes and dispatches every waiting message.
void MODispatchWaiting();

// The definitions and scenario loaders start-up calls (defaults: the
// scenario engine's LoadDefine and LoadScenario); null restores a default.
using MOGameLoader = bool (*)(const char* baseName, int32_t debugMode);
void MOSetGameLoaders(MOGameLoader loadDefine, MOGameLoader loadScenario);

// The game window while the program runs, else null.
plat::Window* MOGetWindow();
// Headless runs: every present advances a driven clock by this many ms
// (0: the clock is not moved by presenting).
void MOSetHeadlessFrameTime(uint32_t ms);
