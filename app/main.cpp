// Program entry. Until the window and the screens exist it reports the version
// and the development-mode number it read from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"

namespace {

const char kTitle[] = "morvelin " MORVELIN_VERSION;

void PrintHelp() {
  std::printf(
      "usage: morvelin [number]\n"
      "\n"
      "Plays the game in the current directory. The number chooses a development mode:\n"
      "  0 or none  play\n"
      "  1          play with the flag window\n"
      "  2          compile the definitions and the scenario, then quit\n"
      "  3          compile both, then play\n"
      "  4          compile the definitions, then quit\n"
      "  5          play with the scenario window\n"
      "  6          play with both windows\n"
      "\n"
      "  --help     show this text\n"
      "  --version  show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  plat::SeedRandom(plat::TimeMs());
  plat::InstallOutOfMemoryHandler(kTitle);

  // The command line is one text, read as a decimal number.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", kTitle);
      return 0;
    }
    if (!line.empty()) line.push_back(' ');
    line += argv[i];
  }
  int debugMode = std::atoi(line.c_str());
  std::printf("%s\ndevelopment mode: %d\n", kTitle, debugMode);
  return 0;
}
