/*
 * Puts the graphics globals back to their starting state between tests, in one function that
 * unregisters the graphics host and then resets each global in a fixed order.
 */
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"
#include "support/GlobalDefaults.h"

namespace testing_support {

void ResetGraphicsGlobals() {
  // What holds textures first, the device last.
  MOGraphicsHost::Register(nullptr);
  // The default host is one shared instance, so unregistering it would not by itself clear its
  // state.
  MODefaultGraphicsHost::Instance().Reset();
  g_dshow.ResetForTests();
  g_sysAnime.ResetForTests();
  g_otherEffect.ResetForTests();
  g_sysDrawEffect.ResetForTests();
  g_layerControl.ResetForTests();
  g_textureControl.ResetForTests();
  g_fontControl.ResetForTests();
  g_graSystem.ResetForTests();
}

}  // namespace testing_support
