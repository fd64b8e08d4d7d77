/*
 * Clears both game loaders and zeroes the headless frame time.
 */
#include "game/MOWinMain.h"
#include "support/GlobalDefaults.h"

namespace testing_support {

void ResetGameGlobals() {
  MOSetGameLoaders(nullptr, nullptr);
  MOSetHeadlessFrameTime(0);
}

}  // namespace testing_support
