// The screen of each id that MOSysMain::Init builds (through MOGameHost): the
// game's screens, the card-select screen for 23, and none for the other ids.
#pragma once

#include <cstdint>

class MOStage;

// A new screen for the id (owned by the caller), or null for an id that
// holds no screen.
MOStage* MOCreateStage(int32_t id);
// Whether the id holds a screen: 0, 1, 3, 4, 5, 6, 7, 10, 13, 16, 19, 23, 24.
bool MOStageIdHasScreen(int32_t id);
