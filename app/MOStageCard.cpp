// The card-select target.
#include "app/MOStageCard.h"

void MOStageCard::Reset() { state_ = 0; }
bool MOStageCard::Update() { return false; }
