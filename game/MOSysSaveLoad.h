// Restoring a save slot as the running game (MOSysSave::LoadSlot).
#pragma once

#include <cstdint>

// Rebuilds the game from slot n of the saves and resumes the scenario. False,
// with nothing cleared, when slot n is not in use or resumes outside the code.
bool MOLoadSaveSlot(int32_t n);
