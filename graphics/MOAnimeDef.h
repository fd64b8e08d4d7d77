// One sprite-sheet animation as the definitions file stores it: 2,812 bytes,
// little-endian, written raw and kept unchanged in memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum MOAnimeLayout : int32_t {
  kAnimeGrid = 0,    // frame values are cell numbers on a grid with a 2-texel gap
  kAnimeStripX = 1,  // frame values are x offsets in texels
  kAnimeStripY = 2,  // frame values are y offsets in texels
};

#pragma pack(push, 1)
struct MOAnimeDef {
  static constexpr int kNameSize = 512;
  static constexpr int kPictureSize = 260;
  static constexpr int kMaxFrames = 499;   // the frame values, then -1
  static constexpr int kFrameSlots = 500;

  char name[kNameSize] = {};        // looked up without regard to letter case
  char picture[kPictureSize] = {};  // the sheet, through the texture cache
  int32_t sheetX = 0;               // top-left of the first cell, texels
  int32_t sheetY = 0;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  uint32_t pause = 0;               // ms of the first frame, at the start and every new cycle
  uint32_t randomPause = 0;         // not 0: a random 0 to randomPause - 1 ms more at every pause
  int32_t frameInterval = 0;        // ms of every further frame
  int32_t loopLimit = 0;            // below 0 endless; 0 stop at the first step; 1 once, holding the last frame; n cycles
  int32_t frameCount = 0;
  int32_t frames[kFrameSlots] = {}; // frameCount values, then -1
  int32_t layout = 0;               // MOAnimeLayout
};
#pragma pack(pop)

static_assert(sizeof(MOAnimeDef) == 2812);
static_assert(offsetof(MOAnimeDef, picture) == 512);
static_assert(offsetof(MOAnimeDef, sheetX) == 772);
static_assert(offsetof(MOAnimeDef, cellWidth) == 780);
static_assert(offsetof(MOAnimeDef, pause) == 788);
static_assert(offsetof(MOAnimeDef, randomPause) == 792);
static_assert(offsetof(MOAnimeDef, frameInterval) == 796);
static_assert(offsetof(MOAnimeDef, loopLimit) == 800);
static_assert(offsetof(MOAnimeDef, frameCount) == 804);
static_assert(offsetof(MOAnimeDef, frames) == 808);
static_assert(offsetof(MOAnimeDef, layout) == 2808);
