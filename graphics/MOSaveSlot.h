// One game state: the running game's record, and each of the 200 save slots.
// The layout is the save file's: 18,952 bytes, little-endian, a zeroed record
// being an empty slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/MOTransition.h"

#pragma pack(push, 1)
struct MOSaveSlot {
  uint8_t used;                    // 1 when the slot holds a save
  uint8_t unused1;
  uint16_t year;                   // local time of saving
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  char caption[1003];              // last status text or label comment
  int32_t cardResumeOffset;        // takes priority over resumeOffset when non-zero
  int32_t resumeOffset;            // code position the scenario continues at
  uint8_t musicTrack;              // 0 for none
  uint8_t gosubDepth;
  uint8_t unused1022[2];
  int32_t gosubReturn[10];
  char background[260];            // background picture name
  int32_t backgroundX;
  int32_t backgroundY;
  int32_t characterX[10];          // centre x by position (0..4 used)
  int32_t characterY[10];
  uint8_t unused1412[4];
  double characterZoom[10];
  char character[10][260];         // picture names by position
  int32_t weather;                 // 0 none, 1 rain, 2 snow
  uint8_t unused4100[260];
  uint8_t fill[4];                 // last colour fill: red, green, blue, final opacity
  char anime[10][260];             // animation definition names by slot (empty: none)
  int32_t animeX[10];
  int32_t animeY[10];
  int32_t animeWidth[10];
  int32_t animeHeight[10];
  uint8_t animeLowBand;            // animations drawn in the low layer band
  char movie[260];                 // movie playing in the scene, empty for none
  uint8_t unused7385[3];
  int32_t movieLayerMode;
  int32_t movieLoops;
  char ambient[21][260];           // loop channel c (1..21) at index c - 1
  uint8_t unused12856[2340];
  int32_t localFlags[800];
  int32_t replayScene;             // 0 in a normal game
  int32_t flowNodes[100];
  int32_t flowNodeCount;
  uint8_t unused18804[4];
  MOTransition shake;              // persistent shake, zeroed when it stops
  uint8_t cameraZoomActive;
  uint8_t unused18845[3];
  float cameraFocusX;
  float cameraFocusY;
  int32_t cameraScale1000;         // camera scale x 1000
  int32_t cameraZoomMs;
  int32_t choiceSwitch[10];        // 1: choice i is offered
  uint8_t unused18904[40];
  uint32_t scenarioIndex;          // 0..2, chosen at a new game
  uint8_t unused18948[4];
};
#pragma pack(pop)

static_assert(sizeof(MOSaveSlot) == 18952);
static_assert(offsetof(MOSaveSlot, used) == 0);
static_assert(offsetof(MOSaveSlot, unused1) == 1);
static_assert(offsetof(MOSaveSlot, year) == 2);
static_assert(offsetof(MOSaveSlot, month) == 4);
static_assert(offsetof(MOSaveSlot, day) == 5);
static_assert(offsetof(MOSaveSlot, hour) == 6);
static_assert(offsetof(MOSaveSlot, minute) == 7);
static_assert(offsetof(MOSaveSlot, second) == 8);
static_assert(offsetof(MOSaveSlot, caption) == 9);
static_assert(offsetof(MOSaveSlot, cardResumeOffset) == 1012);
static_assert(offsetof(MOSaveSlot, resumeOffset) == 1016);
static_assert(offsetof(MOSaveSlot, musicTrack) == 1020);
static_assert(offsetof(MOSaveSlot, gosubDepth) == 1021);
static_assert(offsetof(MOSaveSlot, unused1022) == 1022);
static_assert(offsetof(MOSaveSlot, gosubReturn) == 1024);
static_assert(offsetof(MOSaveSlot, background) == 1064);
static_assert(offsetof(MOSaveSlot, backgroundX) == 1324);
static_assert(offsetof(MOSaveSlot, backgroundY) == 1328);
static_assert(offsetof(MOSaveSlot, characterX) == 1332);
static_assert(offsetof(MOSaveSlot, characterY) == 1372);
static_assert(offsetof(MOSaveSlot, unused1412) == 1412);
static_assert(offsetof(MOSaveSlot, characterZoom) == 1416);
static_assert(offsetof(MOSaveSlot, character) == 1496);
static_assert(offsetof(MOSaveSlot, weather) == 4096);
static_assert(offsetof(MOSaveSlot, unused4100) == 4100);
static_assert(offsetof(MOSaveSlot, fill) == 4360);
static_assert(offsetof(MOSaveSlot, anime) == 4364);
static_assert(offsetof(MOSaveSlot, animeX) == 6964);
static_assert(offsetof(MOSaveSlot, animeY) == 7004);
static_assert(offsetof(MOSaveSlot, animeWidth) == 7044);
static_assert(offsetof(MOSaveSlot, animeHeight) == 7084);
static_assert(offsetof(MOSaveSlot, animeLowBand) == 7124);
static_assert(offsetof(MOSaveSlot, movie) == 7125);
static_assert(offsetof(MOSaveSlot, unused7385) == 7385);
static_assert(offsetof(MOSaveSlot, movieLayerMode) == 7388);
static_assert(offsetof(MOSaveSlot, movieLoops) == 7392);
static_assert(offsetof(MOSaveSlot, ambient) == 7396);
static_assert(offsetof(MOSaveSlot, unused12856) == 12856);
static_assert(offsetof(MOSaveSlot, localFlags) == 15196);
static_assert(offsetof(MOSaveSlot, replayScene) == 18396);
static_assert(offsetof(MOSaveSlot, flowNodes) == 18400);
static_assert(offsetof(MOSaveSlot, flowNodeCount) == 18800);
static_assert(offsetof(MOSaveSlot, unused18804) == 18804);
static_assert(offsetof(MOSaveSlot, shake) == 18808);
static_assert(offsetof(MOSaveSlot, cameraZoomActive) == 18844);
static_assert(offsetof(MOSaveSlot, unused18845) == 18845);
static_assert(offsetof(MOSaveSlot, cameraFocusX) == 18848);
static_assert(offsetof(MOSaveSlot, cameraFocusY) == 18852);
static_assert(offsetof(MOSaveSlot, cameraScale1000) == 18856);
static_assert(offsetof(MOSaveSlot, cameraZoomMs) == 18860);
static_assert(offsetof(MOSaveSlot, choiceSwitch) == 18864);
static_assert(offsetof(MOSaveSlot, unused18904) == 18904);
static_assert(offsetof(MOSaveSlot, scenarioIndex) == 18944);
static_assert(offsetof(MOSaveSlot, unused18948) == 18948);
