// Group keys of layers: the sets that are faded, moved, shown, hidden or freed
// together. A group is not an id; a record never used since start-up has
// group -1.
#pragma once

#include <cstdint>

enum MOLayerGroup : int32_t {
  kGroupNone = -1,
  kGroupMessageText = 0,    // glyphs of text slot 0
  kGroupRuby = 1,           // glyphs of text slot 1
  kGroupMasks = 52,         // transition masks
  kGroupTextFirst = 70,     // text slots 70 to 94: backlog and screen texts
  kGroupTextLast = 94,
  kGroupScene = 100,        // background, characters, cut-ins
  kGroupOutgoing = 101,     // the outgoing scene during a transition, and the colour fill
  kGroupOutgoingCharacters = 102,
  kGroupAnimation = 103,    // sprite-sheet animations and the movie
  kGroupMessageWindow = 104,
  kGroupBase = 105,         // black base and side panels
  kGroupModeCurtain = 106,  // display-mode switch curtain
  kGroupUserInterface = 107,
  kGroupMenuPicture = 109,  // each menu screen's picture, and the screen-change curtain
  kGroupBlur = 110,         // blur copies of the background, movement afterimages
  kGroupBacklog = 111,
  kGroupChoices = 112,      // glyphs of text slot 112
  kGroupYesNo = 113,
  kGroupPanelFirst = 114,   // panels of the menu screens and the gallery viewer
  kGroupPanelLast = 123,
  kGroupWeather = 180,
};
