// The interpreter's picture calls, forwarded to scene composition, the layer
// table, weather and the animation service.
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "scenario/MOSceHost.h"

// The blur pointer, null included, goes on unchanged; this layer neither copies nor reads what it
// points to.
void MOSceHost::SetBackground(const char* name, bool noSave, const MOBlurParams* blur) {
  g_sysDrawEffect.SetBackground(name, noSave, blur);
}
void MOSceHost::ReplaceBackground(const char* name) { g_sysDrawEffect.ReplaceBackground(name); }
void MOSceHost::MoveBackground(int32_t n, float x, float y, uint8_t atOnce, int32_t ms) {
  g_sysDrawEffect.MoveBackground(n, x, y, atOnce, ms);
}
void MOSceHost::SetCharacter(const char* name, int32_t position, bool noSave) {
  g_sysDrawEffect.SetCharacter(name, position, noSave);
}
// The slot comes before the position here, while SetCharacter has the position directly after the
// name; both are int32_t, so a mix-up compiles.
void MOSceHost::ReplaceCharacter(const char* name, int32_t slot, int32_t position) {
  g_sysDrawEffect.ReplaceCharacter(name, slot, position);
}
// atOnce precedes ms, and afterimages ends the list. Integers convert silently, so swapping the
// two would compile, and a time of 2000 cut to uint8_t would become 208.
void MOSceHost::MoveCharacter(int32_t position, float x, float y, uint8_t atOnce, int32_t ms, uint8_t afterimages) {
  g_sysDrawEffect.MoveCharacter(position, x, y, atOnce, ms, afterimages);
}
void MOSceHost::ZoomScene(float zoom, int32_t ms) { g_sysDrawEffect.ZoomScene(zoom, ms); }
void MOSceHost::ZoomSceneAt(float fx, float fy, float zoom, int32_t ms) { g_sysDrawEffect.ZoomSceneAt(fx, fy, zoom, ms); }
void MOSceHost::ZoomCharacter(int32_t position, float fx, float fy, float zoom, int32_t ms) {
  g_sysDrawEffect.ZoomCharacter(position, fx, fy, zoom, ms);
}
void MOSceHost::CutIn(MOLayer* record, const char* name) { g_sysDrawEffect.CutIn(record, name); }
void MOSceHost::CutOut(const MOLayer* record) { g_sysDrawEffect.CutOut(record); }
void MOSceHost::RunTransition(const MOTransition* transition) { g_sysDrawEffect.RunTransition(transition); }
// Goes to the layer table directly, not through scene composition as the picture calls above do.
void MOSceHost::FadeOutLayer(int32_t id, uint32_t ms, uint8_t releaseTexture) {
  g_layerControl.FadeOutLayer(id, ms, releaseTexture);
}
void MOSceHost::StopWeather() { g_otherEffect.StopAll(); }
void MOSceHost::StartAnime(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot,
                           uint8_t backBand, double scale) {
  g_sysAnime.Start(name, x, y, width, height, slot, backBand, scale);
}
// MOStopAllAnimations calls this for every slot from 0 to kSlotCount - 1, whether started or not,
// so an idle slot must be accepted.
void MOSceHost::StopAnime(int32_t slot) { g_sysAnime.Stop(slot); }
