// Program entry: reads the options, sets the program directory and runs the
// game (WinMain).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/MOSysMain.h"
#include "game/MOWinMain.h"
#include "platform/MessageBox.h"

namespace {

// The version macro is joined on as a neighbouring literal, so it has to expand to a quoted
// string.
const char kTitle[] = "morvelin " MORVELIN_VERSION;

void PrintHelp() {
  std::printf(
      "usage: morvelin [--game-dir DIR] [number]\n"
      "\n"
      "Plays the game in the program directory: DIR, else $MORVELIN_GAME_DIR, else the\n"
      "folder of this executable. The number chooses a development mode:\n"
      "  0 or none  play\n"
      "  1          play with the flag window\n"
      "  2          compile the definitions and the scenario, then quit\n"
      "  3          compile both, then play\n"
      "  4          compile the definitions, then quit\n"
      "  5          play with the scenario window\n"
      "  6          play with both windows\n"
      "\n"
      "  --help     show this text\n"
      "  --version  show the version\n"
      "\n"
      "A display is needed (X11, or Wayland in a Wayland session); MORVELIN_HEADLESS=1\n"
      "runs without a window. One copy runs per game folder, which it locks; where\n"
      "the folder takes no lock, a lock file is kept in MORVELIN_LOCK_DIR (default\n"
      "$XDG_RUNTIME_DIR).\n");
}

}  // namespace

// Returns 0 after the help or version text, 2 for an option without its folder, otherwise what
// WinMain returns.
int main(int argc, char** argv) {
  plat::InstallOutOfMemoryHandler(kTitle);

  // The rest of the command line is one text, read as a decimal number.
  std::string line;
  // Only a starting value: --game-dir replaces it, and the last one given wins.
  const char* gameDir = std::getenv("MORVELIN_GAME_DIR");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", kTitle);
      return 0;
    }
    if (std::strcmp(argv[i], "--game-dir") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "morvelin: --game-dir needs a folder\n");
        return 2;
      }
      // Takes the next argument whatever it is and steps over it, so the folder stays out of the
      // number text: "--game-dir g 3" leaves just "3".
      gameDir = argv[++i];
      continue;
    }
    // Whatever is no known option lands here, joined by single spaces: arguments 1 and 2 become "1
    // 2".
    if (!line.empty()) line.push_back(' ');
    line += argv[i];
  }
  // An empty value counts as unset. The folder must be set before WinMain, whose start-up reads
  // it.
  if (gameDir && *gameDir) g_sysMain.SetBasePath(gameDir);
  return WinMain(nullptr, nullptr, line.c_str(), 1);
}
