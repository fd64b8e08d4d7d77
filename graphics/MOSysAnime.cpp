#include "graphics/MOSysAnime.h"

#include <algorithm>
#include <cstring>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxTexture.h"
#include "platform/Random.h"
#include "platform/SjisText.h"


namespace {

constexpr int32_t kLowBandFirst = 503;
constexpr int32_t kSlotLayerFirst = 2200;
constexpr int32_t kSystemSlotLayerFirst = 3000;
constexpr int32_t kSystemSlotFirst = 90;
constexpr int32_t kCellGap = 2;
constexpr uint32_t kFirstFadeMs = 120;

// A texel position held to what a source rectangle can hold.
uint32_t TexelPosition(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX));
}

// A size times the scale, truncated, held to 0 and up.
uint32_t ScaledSize(int32_t size, double scale) {
  const double v = static_cast<double>(size) * scale;
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// The grid cell of frame value f: cells of the given size lie side by side
// with a 2-texel gap, as many to a row as fit the sheet's width.
void GridCell(int32_t f, int32_t sheetX, int32_t sheetY, int32_t cellWidth, int32_t cellHeight, uint32_t sheetWidth,
              uint32_t* sx, uint32_t* sy) {
  const int64_t perRow = std::max<int64_t>(1, cellWidth > 0 ? sheetWidth / static_cast<uint32_t>(cellWidth) : 1);
  *sx = TexelPosition(f % perRow * (cellWidth + kCellGap) + sheetX);
  *sy = TexelPosition(f / perRow * (cellHeight + kCellGap) + sheetY);
}

// Whole-time comparison on the wrapping millisecond clock: a before b.
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

MOSysAnime::MOSysAnime() { ResetForTests(); }

MOSysAnime::~MOSysAnime() = default;

void MOSysAnime::ResetForTests() {
  for (Slot& s : slots_) s = Slot{};
  definitionCount_ = 0;
  deferred_ = Deferred{};
}

bool MOSysAnime::AddDefinition(const MOAnimeDef* def) {
  if (!def || definitionCount_ >= kDefinitionCount) return false;
  MOAnimeDef& d = definitions_[definitionCount_++];
  d = *def;
  // Names are looked up as strings: one without its NUL ends at the field.
  d.name[MOAnimeDef::kNameSize - 1] = '\0';
  d.picture[MOAnimeDef::kPictureSize - 1] = '\0';
  return true;
}

const MOAnimeDef* MOSysAnime::Find(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < definitionCount_; ++i)
    if (plat::StrCmpI(definitions_[i].name, name) == 0) return &definitions_[i];
  return nullptr;
}

uint32_t MOSysAnime::Pause(const Slot& s) const {
  uint32_t pause = s.pause;
  if (s.randomPause != 0) pause += static_cast<uint32_t>(plat::Random()) % s.randomPause;
  return pause;
}

void MOSysAnime::Start(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot,
                       uint8_t lowBand, double scale) {
  if (!ValidSlot(slot)) return;
  const MOAnimeDef* def = Find(name);
  if (!def) return;
  if (slots_[slot].active) Stop(slot);
  Slot& s = slots_[slot];
  s = Slot{};

  const int32_t n = std::clamp<int32_t>(def->frameCount, 0, MOAnimeDef::kMaxFrames);
  if (n == 0) return;  // nothing to show
  s.sheetX = def->sheetX;
  s.sheetY = def->sheetY;
  s.cellWidth = def->cellWidth;
  s.cellHeight = def->cellHeight;
  s.pause = def->pause;
  s.randomPause = def->randomPause;
  s.frameInterval = def->frameInterval;
  s.loopLimit = def->loopLimit;
  s.frameCount = n;
  std::copy(def->frames, def->frames + n, s.frames);
  s.frames[n] = -1;  // the cycle always ends
  s.layout = def->layout;
  s.x = x;
  s.y = y;
  s.width = width;
  s.height = height;
  s.scale = scale;

  s.texture = g_textureControl.Load(nullptr, def->picture, 0, 1);
  const plat::gfx::Texture* sheet = g_textureControl.GetTexture(s.texture);
  if (!sheet) {
    s = Slot{};  // no sheet, no animation
    return;
  }
  // A cell is at least one texel and no larger than the sheet.
  s.cellWidth = std::clamp<int32_t>(s.cellWidth, 1, static_cast<int32_t>(std::min<uint32_t>(sheet->Width(), INT32_MAX)));
  s.cellHeight =
      std::clamp<int32_t>(s.cellHeight, 1, static_cast<int32_t>(std::min<uint32_t>(sheet->Height(), INT32_MAX)));
  s.active = 1;
  s.nextStepTime = plat::TimeMs() + Pause(s);
  s.layerId = lowBand == 1 ? kLowBandFirst + slot
                           : (slot < kSystemSlotFirst ? kSlotLayerFirst : kSystemSlotLayerFirst) + slot;
  CreateLayer(slot);
}

void MOSysAnime::CreateLayer(int32_t slot) {
  const Slot& s = slots_[slot];
  const plat::gfx::Texture* sheet = g_textureControl.GetTexture(s.texture);
  MOLayer l;
  l.id = s.layerId;
  l.group = kGroupAnimation;
  l.x = s.x;
  l.y = s.y;
  l.width = ScaledSize(s.width, s.scale);
  l.height = ScaledSize(s.height, s.scale);
  l.texture = s.texture;
  GridCell(s.frames[0], s.sheetX, s.sheetY, s.cellWidth, s.cellHeight, sheet ? sheet->Width() : 0, &l.sourceX,
           &l.sourceY);
  l.sourceWidth = static_cast<uint32_t>(s.cellWidth);
  l.sourceHeight = static_cast<uint32_t>(s.cellHeight);
  l.visible = 1;
  l.alpha = 1;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255;
  l.flags = kLayerFading | kLayerDelayedStart | kLayerFadeIn;  // shows at once
  l.targetAlpha = 1;
  l.duration = kFirstFadeMs;
  g_layerControl.SetLayer(&l);
}

void MOSysAnime::SetCell(int32_t slot) {
  const Slot& s = slots_[slot];
  MOLayer* l = g_layerControl.GetLayer(s.layerId);
  // Only the slot's own layer: another user may have taken the id since.
  if (!l || !l->inUse || !s.texture || l->texture != s.texture) return;
  const plat::gfx::Texture* sheet = g_textureControl.GetTexture(s.texture);
  if (!sheet) return;
  const int32_t f = s.frames[s.frameIndex];
  switch (s.layout) {
    case kAnimeGrid:
      GridCell(f, s.sheetX, s.sheetY, s.cellWidth, s.cellHeight, sheet->Width(), &l->sourceX, &l->sourceY);
      break;
    case kAnimeStripX:
      l->sourceX = TexelPosition(static_cast<int64_t>(s.sheetX) + f);
      l->sourceY = TexelPosition(s.sheetY);
      break;
    case kAnimeStripY:
      l->sourceX = TexelPosition(s.sheetX);
      l->sourceY = TexelPosition(static_cast<int64_t>(s.sheetY) + f);
      break;
    default: break;
  }
  const float tw = static_cast<float>(sheet->Width()), th = static_cast<float>(sheet->Height());
  const float u0 = static_cast<float>(l->sourceX) / tw, v0 = static_cast<float>(l->sourceY) / th;
  const float u1 = static_cast<float>(l->sourceWidth) / (tw + 1) + u0;
  const float v1 = static_cast<float>(l->sourceHeight) / (th + 1) + v0;
  plat::gfx::Vertex* v = l->vertices;
  v[0].u = u0, v[0].v = v0;
  v[1].u = u1, v[1].v = v0;
  v[2].u = u1, v[2].v = v1;
  v[3].u = u0, v[3].v = v1;
}

void MOSysAnime::Stop(int32_t slot) {
  if (!ValidSlot(slot)) return;
  Slot& s = slots_[slot];
  const MOLayer* l = g_layerControl.GetLayer(s.layerId);
  if (s.texture && l) {
    if (l->texture == s.texture) {
      g_layerControl.FreeLayer(s.layerId);
      g_textureControl.Release(s.texture);
    } else if (l->texture || l->group != kGroupAnimation) {
      // Another user has taken the id since (what its layer holds is its
      // own): its layer stays, the sheet goes back.
      g_textureControl.Release(s.texture);
    }
    // A layer of the group left without a picture was freed with its group,
    // which gave the sheet back already.
  }
  s.texture = MOTextureHandle{};
  s.active = 0;
}

void MOSysAnime::Update() {
  ProcessDeferred();
  const uint32_t now = plat::TimeMs();
  for (int32_t slot = 0; slot < kSlotCount; ++slot) {
    Slot& s = slots_[slot];
    if (!s.active || !Before(s.nextStepTime, now)) continue;
    // One step, scheduled from the last one: a late frame catches up one
    // step per frame. frames[frameCount] is -1, so the index stays in range.
    ++s.frameIndex;
    if (s.frames[s.frameIndex] == -1) {
      s.frameIndex = 0;
      if (s.loopLimit >= 0) ++s.loopsDone;
      s.nextStepTime += Pause(s);
    } else {
      s.nextStepTime += static_cast<uint32_t>(s.frameInterval);
    }
    if (s.loopLimit < 0 || s.loopsDone < s.loopLimit) SetCell(slot);
    else if (s.loopLimit != 1) Stop(slot);
    // Loop limit 1: the last frame stays and the slot stays active.
  }
}

void MOSysAnime::RequestDeferred(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot,
                                 uint8_t lowBand) {
  deferred_ = Deferred{};
  if (!name || std::strlen(name) >= sizeof deferred_.name) return;
  std::strcpy(deferred_.name, name);
  deferred_.x = x;
  deferred_.y = y;
  deferred_.width = width;
  deferred_.height = height;
  deferred_.slot = slot;
  deferred_.lowBand = lowBand;
  deferred_.pending = 1;
}

void MOSysAnime::ProcessDeferred() {
  if (!deferred_.pending || g_layerControl.IsGroupBusy(kGroupMessageText)) return;
  deferred_.pending = 0;
  Start(deferred_.name, deferred_.x, deferred_.y, deferred_.width, deferred_.height, deferred_.slot,
        deferred_.lowBand, 1.0);
}

void MOSysAnime::CancelDeferred() { deferred_.pending = 0; }

bool MOSysAnime::IsActive(int32_t slot) const { return ValidSlot(slot) && slots_[slot].active; }
int32_t MOSysAnime::GetLayerId(int32_t slot) const { return ValidSlot(slot) ? slots_[slot].layerId : -1; }
int32_t MOSysAnime::GetFrameIndex(int32_t slot) const { return ValidSlot(slot) ? slots_[slot].frameIndex : -1; }
int32_t MOSysAnime::GetLoopsDone(int32_t slot) const { return ValidSlot(slot) ? slots_[slot].loopsDone : 0; }
MOTextureHandle MOSysAnime::GetTexture(int32_t slot) const {
  return ValidSlot(slot) ? slots_[slot].texture : MOTextureHandle{};
}
