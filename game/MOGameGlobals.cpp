// The game's hosts, the answers of the assembled game to the application core
// and to the graphics services; start-up registers them.
#include "game/MOAppGraphicsHost.h"
#include "game/MOGameHost.h"

MOGameHost g_gameHost;
MOAppGraphicsHost g_appGraphicsHost;
