// Whether the process runs without a display (tests, CI, servers).
#pragma once

namespace plat {

// True when MORVELIN_HEADLESS is set to a non-empty value other than "0":
// the one way to run without a display (no display otherwise is an error
// for whoever needs one).
bool IsHeadless();
// Forces the answer (tests); -1 goes back to the environment's.
void SetHeadless(int forced);

}  // namespace plat
