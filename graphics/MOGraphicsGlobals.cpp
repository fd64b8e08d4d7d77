// The graphics services' single instances, defined together so that they are
// constructed in start-up order and destroyed in the reverse: the movie
// player, the composer and the weather go before the layer table they free
// layers in, the layer table before the texture cache, the device last.
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"

MOGraSystem g_graSystem;
MOTextureControl g_textureControl;
MO2DLayerControl g_layerControl;
MOFontControl g_fontControl;
MOSysAnime g_sysAnime;
MOOtherEffect g_otherEffect;
MOSysDrawEffect g_sysDrawEffect;
GDShow g_dshow;
