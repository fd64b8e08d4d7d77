/*
 * Maps stage ids to screen classes in two switches: one answers whether an id has a screen, the
 * other builds it. They list the same thirteen ids and must change together, or the check would
 * promise a screen that creation returns as null.
 */
#include "game/MOStageFactory.h"

#include "app/MOStageCard.h"
#include "screens/MOStageArt.h"
#include "screens/MOStageConfig.h"
#include "screens/MOStageEnding.h"
#include "screens/MOStageFlow.h"
#include "screens/MOStageLoad.h"
#include "screens/MOStageLogo.h"
#include "screens/MOStageMemory.h"
#include "screens/MOStageMusic.h"
#include "screens/MOStagePlay.h"
#include "screens/MOStageSave.h"
#include "screens/MOStageSound.h"
#include "screens/MOStageTitle.h"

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

// Each call constructs a fresh object, so asking twice for one id gives two independent screens,
// each to be deleted by its receiver.
MOStage* MOCreateStage(int32_t id) {
  switch (id) {
    case kStageLogo: return new MOStageLogo();
    case kStageTitle: return new MOStageTitle();
    case kStageArt: return new MOStageArt();
    case kStageMemory: return new MOStageMemory();
    case kStageMusic: return new MOStageMusic();
    case kStagePlay: return new MOStagePlay();
    case kStageSave: return new MOStageSave();
    case kStageLoad: return new MOStageLoad();
    case kStageConfig: return new MOStageConfig();
    case kStageSound: return new MOStageSound();
    case kStageFlow: return new MOStageFlow();
    case kStageCard: return new MOStageCard();
    case kStageEnding: return new MOStageEnding();
    default: return nullptr;  // an id without a screen
  }
}
