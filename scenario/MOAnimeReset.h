// Ends every sprite-sheet animation, then frees the animation layer group
// (103). Stopping first lets each slot give its sheet back once, before the
// group's layers go. A new game, a replay start and a load all begin with it.
#pragma once

void MOStopAllAnimations();
