// Whether the process runs without a display (tests, CI, servers).
#pragma once

namespace plat {

// True when MORVELIN_HEADLESS is set to a non-empty value other than "0",
// or when neither DISPLAY nor WAYLAND_DISPLAY is set.
bool IsHeadless();
// Forces the answer (tests); -1 goes back to the environment's.
void SetHeadless(int forced);

}  // namespace plat
