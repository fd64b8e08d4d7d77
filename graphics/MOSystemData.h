// The settings and progress that outlive a game, stored whole in the system
// file: 66,300 bytes, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// Sound channels: volume at volume[c], mute at mute[c].
enum MOVolumeChannel : int {
  kVolumeMaster = 0,
  kVolumeMusic = 1,  // also the movie's volume
  kVolumeVoice = 2,
  kVolumeEffect = 3,
  kVolumeAmbient1 = 4,
  kVolumeAmbient2 = 5,
  kVolumeAmbient3 = 6,
  kVolumeAmbient4 = 7,
  kVolumeChannelCount = 19,
};

#pragma pack(push, 1)
struct MOSystemData {
  uint8_t displayMode;          // a display mode: 0 window, 1 full 1024x768, 2 full 1280x768
  uint8_t effectSpeed;          // 2: effects and moves take no time
  uint8_t skipUnread;           // skipping also passes unread lines
  uint8_t skipAfterChoice;      // skipping goes on after a choice
  uint8_t reserved4;
  uint8_t confirmations;        // confirmation boxes on
  uint8_t movies;               // the recorded movie plays again on resume
  uint8_t unused7;
  int32_t lastSaveSlot;         // -1 for none
  int32_t lastAutoSaveSlot;     // -1 for none
  uint8_t volume[19];           // 0..100 by channel
  uint8_t unused35[81];
  uint8_t mute[19];             // 1 muted
  uint8_t unused135[85];
  uint8_t storedVolumes[204];   // copy of bytes 16..219; its last 4 bytes hold the stored keep-voice
  uint8_t unused424[204];
  uint32_t textSpeed;           // 0..200, larger is slower
  uint32_t autoWait;            // 0..50, in steps of 40 ms
  uint8_t defaultsPattern[20];
  uint8_t windowOpacity;        // 0..255
  uint8_t reserved657[3];
  uint32_t reserved660;
  uint8_t unused664[5000];
  int32_t globalFlags[1000];
  int32_t pictureSeen[800];     // by picture index; non-zero is seen
  int32_t sceneUnlocked[200];   // by scene number
  int32_t movieSeen[200];       // by movie index
  uint8_t readMarks[50000];     // bit 0 of byte s: message serial s was shown
  uint32_t autoSaveRing;        // 0..9
  uint32_t reserved64468[4];
  char fontFace[508];
  uint32_t backlogStyle;        // 0 list, 1 page
  uint32_t keepVoice;           // keep the voice playing when the text advances
  int32_t choiceMarks[300];     // -1 never taken, 1 taken
  uint8_t unused66200[100];
};
#pragma pack(pop)

static_assert(sizeof(MOSystemData) == 66300);
static_assert(offsetof(MOSystemData, displayMode) == 0);
static_assert(offsetof(MOSystemData, effectSpeed) == 1);
static_assert(offsetof(MOSystemData, skipUnread) == 2);
static_assert(offsetof(MOSystemData, skipAfterChoice) == 3);
static_assert(offsetof(MOSystemData, reserved4) == 4);
static_assert(offsetof(MOSystemData, confirmations) == 5);
static_assert(offsetof(MOSystemData, movies) == 6);
static_assert(offsetof(MOSystemData, unused7) == 7);
static_assert(offsetof(MOSystemData, lastSaveSlot) == 8);
static_assert(offsetof(MOSystemData, lastAutoSaveSlot) == 12);
static_assert(offsetof(MOSystemData, volume) == 16);
static_assert(offsetof(MOSystemData, unused35) == 35);
static_assert(offsetof(MOSystemData, mute) == 116);
static_assert(offsetof(MOSystemData, unused135) == 135);
static_assert(offsetof(MOSystemData, storedVolumes) == 220);
static_assert(offsetof(MOSystemData, unused424) == 424);
static_assert(offsetof(MOSystemData, textSpeed) == 628);
static_assert(offsetof(MOSystemData, autoWait) == 632);
static_assert(offsetof(MOSystemData, defaultsPattern) == 636);
static_assert(offsetof(MOSystemData, windowOpacity) == 656);
static_assert(offsetof(MOSystemData, reserved657) == 657);
static_assert(offsetof(MOSystemData, reserved660) == 660);
static_assert(offsetof(MOSystemData, unused664) == 664);
static_assert(offsetof(MOSystemData, globalFlags) == 5664);
static_assert(offsetof(MOSystemData, pictureSeen) == 9664);
static_assert(offsetof(MOSystemData, sceneUnlocked) == 12864);
static_assert(offsetof(MOSystemData, movieSeen) == 13664);
static_assert(offsetof(MOSystemData, readMarks) == 14464);
static_assert(offsetof(MOSystemData, autoSaveRing) == 64464);
static_assert(offsetof(MOSystemData, reserved64468) == 64468);
static_assert(offsetof(MOSystemData, fontFace) == 64484);
static_assert(offsetof(MOSystemData, backlogStyle) == 64992);
static_assert(offsetof(MOSystemData, keepVoice) == 64996);
static_assert(offsetof(MOSystemData, choiceMarks) == 65000);
static_assert(offsetof(MOSystemData, unused66200) == 66200);
