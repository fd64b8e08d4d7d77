// The entry of every test program. It sets the environment the tests run
// in itself, so that a program started by hand runs as under ctest:
// headless, with SDL's dummy video and sound drivers, whatever display the
// shell has. A run of the real-window tests (MORVELIN_REAL_WINDOW=1) keeps
// the display and the drivers it was given and only fills in what is unset.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

int main(int argc, char** argv) {
  const char* real = getenv("MORVELIN_REAL_WINDOW");
  const int replace = real && std::strcmp(real, "1") == 0 ? 0 : 1;
  setenv("MORVELIN_HEADLESS", "1", replace);
  setenv("SDL_AUDIODRIVER", "dummy", replace);
  setenv("SDL_VIDEODRIVER", "dummy", replace);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
