/*
 * Maps a screen id to a newly allocated screen that the caller owns. The id is tested first, so
 * the quit id 25 and unassigned numbers such as 8 give null; an accepted id without a class of its
 * own here gets a placeholder that remembers the id.
 */
#include "app/MOStageFactory.h"

#include "app/MOStageCard.h"
#include "app/MOStagePlaceholder.h"
#include "screens/MOStageArt.h"
#include "screens/MOStageConfig.h"
#include "screens/MOStageMemory.h"
#include "screens/MOStagePlay.h"
#include "screens/MOStageSound.h"

bool MOStageIdHasScreen(int32_t id) {
  switch (id) {
    case kStageLogo: case kStageTitle: case kStageArt: case kStageMemory: case kStageMusic: case kStagePlay:
    case kStageSave: case kStageLoad: case kStageConfig: case kStageSound: case kStageFlow: case kStageCard:
    case kStageEnding:
      return true;
    default:
      return false;
  }
}

MOStage* MOCreateStage(int32_t id) {
  if (!MOStageIdHasScreen(id)) return nullptr;
  if (id == kStageCard) return new MOStageCard();
  if (id == kStagePlay) return new MOStagePlay();
  if (id == kStageConfig) return new MOStageConfig();
  if (id == kStageArt) return new MOStageArt();
  if (id == kStageMemory) return new MOStageMemory();
  if (id == kStageSound) return new MOStageSound();
  return new MOStagePlaceholder(id);
}
