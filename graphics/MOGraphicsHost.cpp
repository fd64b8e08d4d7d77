/*
 * Resolves the host at each call from one unowned pointer, so a registered host must stay alive
 * until another, or null, takes its place. Deferred animation requests go to g_sysAnime unless a
 * host overrides them.
 */
#include "graphics/MOGraphicsHost.h"

#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOSysAnime.h"

namespace {
MOGraphicsHost* registered = nullptr;
}

MOGraphicsHost& MOGraphicsHost::Get() {
  return registered ? *registered : MODefaultGraphicsHost::Instance();
}

void MOGraphicsHost::Register(MOGraphicsHost* host) { registered = host; }

void MOGraphicsHost::RequestDeferredAnimation(const char* name, float x, float y, int32_t width, int32_t height,
                                              int32_t slot, uint8_t lowBand) {
  g_sysAnime.RequestDeferred(name, x, y, width, height, slot, lowBand);
}
