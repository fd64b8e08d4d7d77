/*
 * Stops the slots through the host in use, so a registered host receives those calls, but frees
 * the group directly.
 */
#include "scenario/MOAnimeReset.h"

#include "graphics/MO2DLayerControl.h"
#include "graphics/MOSysAnime.h"
#include "scenario/MOSceHost.h"

namespace {
constexpr int32_t kAnimeGroup = 103;
}  // namespace

void MOStopAllAnimations() {
  MOSceHost& host = MOSceHost::Get();
  for (int32_t slot = 0; slot < MOSysAnime::kSlotCount; ++slot) host.StopAnime(slot);
  g_layerControl.FreeGroup(kAnimeGroup);
}
