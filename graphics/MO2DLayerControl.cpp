/*
 * Keeps a fixed table of screen layers, steps their animations by frame ticks and draws them as
 * textured quads. A submitted record gets its quad and its step sizes once; after that each frame
 * changes the vertices themselves, and the record's position follows only when a move arrives.
 * Scans read a small copy of the key fields, so a change to a record takes effect for them only
 * when it is copied over. Update must run before Draw, because it builds the list of ids that Draw
 * walks. Freed layers hand back their texture in a later Update, not at the moment they end.
 */
#include "graphics/MO2DLayerControl.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/Random.h"

using namespace plat::gfx;


namespace {

// Length of one animation tick: a duration of 400 ms is 50 steps.
constexpr uint32_t kTickMs = 8;
constexpr uint32_t kMovieWaitMs = 100;
// (1280 - 1024) / 2 = 128 pixels on each side.
constexpr float kWideOffset = 128.0f;  // centres the 1024 canvas on a 1280 back buffer
constexpr float kCanvasCentreX = 512.0f, kCanvasCentreY = 384.0f;
constexpr int kDisplayModeWide = 2;

// A colour component packed into a byte: truncated, held to 0..255.
uint32_t Channel(float v) {
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

uint32_t PackArgb(float a, float r, float g, float b) {
  return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

// Truncation to an int, held to the int range.
int32_t TruncInt(float v) {
  // Only NaN differs from itself; converting it to an int would be undefined.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31, so anything past it cannot be converted. The lower
  // end stops at INT32_MIN + 1 so that ShakeRange can negate the result without overflow.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483520.0f) return INT32_MIN + 1;
  return static_cast<int32_t>(v);
}

// Range of a shake's offsets: the truncated amplitude, its sign dropped.
int32_t ShakeRange(float amplitude) {
  const int32_t a = TruncInt(amplitude);
  return a < 0 ? -a : a;
}

// Sets the corners clockwise from the top left, the order Draw's triangle fan needs. Only
// positions change: colour and texture coordinates stay, and any turn the quad had is lost.
void PlaceQuad(MOLayer& l, float left, float top, float w, float h) {
  Vertex* v = l.vertices;
  v[0].x = left, v[0].y = top;
  v[1].x = left + w, v[1].y = top;
  v[2].x = left + w, v[2].y = top + h;
  v[3].x = left, v[3].y = top + h;
}

// Turns the quad by `degrees` about (cx, cy), clockwise on the screen for a
// positive angle.
void TurnBy(MOLayer& l, float degrees, float cx, float cy) {
  const float theta = degrees * 0.017453292f;
  const float c = std::cos(theta), s = std::sin(theta);
  for (Vertex& v : l.vertices) {
    const float dx = v.x - cx, dy = v.y - cy;
    v.x = cx + c * dx - s * dy;
    v.y = cy + s * dx + c * dy;
  }
}

// Turns the quad by half the rotation angle about (cx, cy).
void Turn(MOLayer& l, float cx, float cy) { TurnBy(l, l.rotationAngle / 2, cx, cy); }

// The colour ramp at level l (1 at the start, 0 at the end): from the colour
// through keys 1, 2, 3 to key 4 in four equal quarters.
void Ramp(MOLayer& l, float level) {
  float out[4];
  const float* c = l.color;
  const float(*k)[4] = l.colorKeys;
  // Within a quarter the distance from its lower bound, times 4, runs from 0 to 1. At level 0.875
  // with colour 200 and key 1 at 100: 100 + 0.125 * 4 * 100 = 150, halfway between them.
  for (int i = 0; i < 4; ++i) {
    if (level > 0.75f) out[i] = k[0][i] + (level - 0.75f) * 4 * (c[i] - k[0][i]);
    else if (level > 0.5f) out[i] = k[1][i] + (level - 0.5f) * 4 * (k[0][i] - k[1][i]);
    else if (level > 0.25f) out[i] = k[2][i] + (level - 0.25f) * 4 * (k[1][i] - k[2][i]);
    else out[i] = k[3][i] + level * 4 * (k[2][i] - k[3][i]);
  }
  const uint32_t argb = PackArgb(out[3], out[0], out[1], out[2]);
  for (Vertex& v : l.vertices) v.color = argb;
}

// Where a ramp stands: (end - now) / (end - start); below 0 when the time is
// up, and a ramp of no length is up at once.
float RampLevel(const MOLayer& l, uint32_t now) {
  // StartAnimation has by now turned duration into an end time, so this is end minus start. The
  // signed difference stays right when the millisecond clock wraps.
  const int32_t span = static_cast<int32_t>(l.duration - l.startTime);
  if (span <= 0) return -1.0f;
  return static_cast<float>(static_cast<int32_t>(l.duration - now)) / static_cast<float>(span);
}

// The signed difference survives a wrap of the clock: now 5 and time 0xFFFFFFFB give 10, so it is
// due. It holds while the two times are less than 2^31 ms apart.
bool IsDue(uint32_t now, uint32_t time) { return static_cast<int32_t>(now - time) >= 0; }

}  // namespace

MO2DLayerControl::MO2DLayerControl() { ResetForTests(); }

MO2DLayerControl::~MO2DLayerControl() = default;

void MO2DLayerControl::ResetForTests() {
  for (int id = 0; id < kLayerCount; ++id) {
    layers_[id] = MOLayer{};
    layers_[id].group = kGroupNone;
    Publish(id);
    drawList_[id] = -1;
  }
  // A frame signalled before the reset must not satisfy the first wait after it.
  movieFrame_.Lower();
}

// Copies the fields that scans test out of the record. Every change to group, flags, in use,
// visible or releaseTexture has to end here, or the scans go on with the old values.
void MO2DLayerControl::Publish(int id) {
  const MOLayer& l = layers_[id];
  hot_[id] = Hot{l.group, l.flags, l.inUse, l.visible, l.releaseTexture, 0};
}

// ---- submission ---------------------------------------------------------------

void MO2DLayerControl::SetLayer(MOLayer* layer) {
  if (!layer || !ValidId(layer->id)) return;
  int id = layer->id;
  // Without auto-allocation a taken id is simply overwritten. With it, the search starts just
  // above, and the caller's record learns the new id, even when that is -1.
  if (layer->autoAllocate && hot_[id].inUse) {
    id = FindFreeLayer(id + 1);
    layer->id = id;
    if (id < 0) return;
  }
  MOLayer& l = layers_[id];
  // The caller may pass the table's own record from GetLayer; then there is nothing to copy.
  if (&l != layer) l = *layer;
  l.id = id;
  Resubmit(id);
}

MOLayer* MO2DLayerControl::GetLayer(int id) { return ValidId(id) ? &layers_[id] : nullptr; }

void MO2DLayerControl::BuildVertices(MOLayer& l) {
  // A scale of 0, as in a zero-filled record, counts as full size.
  const float s = l.scale == 0.0f ? 1.0f : l.scale;
  const float w = static_cast<float>(l.width) * s, h = static_cast<float>(l.height) * s;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // Without a texture the coordinates stay 0 and the quad is plain colour.
  if (const Texture* tex = g_textureControl.GetTexture(l.texture)) {
    const float tw = static_cast<float>(tex->Width()), th = static_cast<float>(tex->Height());
    const float ru = static_cast<float>(l.repeatU ? l.repeatU : 1), rv = static_cast<float>(l.repeatV ? l.repeatV : 1);
    u0 = static_cast<float>(l.sourceX) / tw;
    v0 = static_cast<float>(l.sourceY) / th;
    // Repeats stretch the far edge past 1 so that the texture tiles: a source from 0 over the full
    // width with repeatU 2 gives u1 = 2.
    u1 = (static_cast<float>(l.sourceWidth) / tw + u0) * ru;
    v1 = (static_cast<float>(l.sourceHeight) / th + v0) * rv;
  }
  const uint32_t argb = PackArgb(l.color[3], l.color[0], l.color[1], l.color[2]);
  // The quad sits half a pixel up and left of the layer's position. Code that places the quad
  // again or compares a corner with a target has to subtract the same 0.5.
  const float left = l.x - 0.5f, top = l.y - 0.5f;
  // The new quad is unturned; an old angle kept here would make AnimateLayer turn it back by a
  // turn it never had.
  l.rotationTurned = 0;
  l.vertices[0] = Vertex{left, top, 0, 1, argb, u0, v0};
  l.vertices[1] = Vertex{left + w, top, 0, 1, argb, u1, v0};
  l.vertices[2] = Vertex{left + w, top + h, 0, 1, argb, u1, v1};
  l.vertices[3] = Vertex{left, top + h, 0, 1, argb, u0, v1};
}

// Expects duration as a length in ms and leaves it as an end time, so callers set it afresh before
// each call. With a delayed start it stays a length until the delay is over.
void MO2DLayerControl::StartAnimation(MOLayer* layer) {
  if (!layer || !ValidId(layer->id)) return;
  MOLayer& l = layers_[layer->id];
  // Steps are per tick: alpha 0 to 1 in 400 ms is 50 ticks of 0.02. Below 8 ms n is 0, and the
  // whole distance becomes one step, which avoids a division by zero.
  const uint32_t n = l.duration / kTickMs;
  const float ticks = static_cast<float>(n);
  if (l.flags & kLayerMove) {
    const float dx = l.targetX - l.x, dy = l.targetY - l.y;
    l.moveStepX = n ? dx / ticks : dx;
    l.moveStepY = n ? dy / ticks : dy;
  }
  if (l.flags & kLayerFading) {
    const float d = l.targetAlpha - l.alpha;
    l.alphaStep = d == 0.0f ? 0.0f : n ? d / ticks : d;
  }
  if (l.flags & kLayerZooming) {
    const float d = l.zoomTarget - l.zoomNow;
    l.zoomStep = n ? d / ticks : d;
  }
  const uint32_t now = plat::TimeMs();
  if (l.flags & kLayerDelayedStart) {
    // The delay turns from a length into the clock time at which AnimateLayer lets the layer
    // start.
    l.delay += now;
  } else if (l.flags) {
    l.startTime = now;
    l.duration += now;
  } else {
    l.startTime = l.duration = l.delay = 0;
  }
  Publish(l.id);
}

// Rebuilding puts the quad back at the record's x and y with the record's colour, so a move under
// way begins again from there. Callers that must leave the quad where it is use StartAnimation
// alone.
void MO2DLayerControl::Resubmit(int id) {
  MOLayer& l = layers_[id];
  l.inUse = 1;
  BuildVertices(l);
  StartAnimation(&l);
}

int MO2DLayerControl::FindFreeLayer(int start) {
  for (int id = start < 0 ? 0 : start; id < kLayerAutoAllocateEnd; ++id)
    if (!hot_[id].inUse) return id;
  // Nothing is free from start upwards, so the search comes down from the top. It can return an id
  // below start, which is then drawn earlier than the caller's first choice.
  for (int id = kLayerAutoAllocateEnd - 1; id >= 0; --id)
    if (!hot_[id].inUse) return id;
  return -1;
}

// Leaves releaseTexture as it is: if it is set, the next Update gives the texture back for ids in
// the range it scans.
void MO2DLayerControl::FreeLayer(int id) {
  if (!ValidId(id)) return;
  MOLayer& l = layers_[id];
  l.inUse = 0;
  l.visible = 0;
  l.flags = 0;
  Publish(id);
}

// Needs no Publish, since the scan copy does not hold the texture.
void MO2DLayerControl::DetachTexture(int id) {
  if (ValidId(id)) layers_[id].texture = MOTextureHandle{};
}

void MO2DLayerControl::FreeAllLayers() {
  for (int id = 0; id < kLayerCount; ++id) FreeLayer(id);
}

void MO2DLayerControl::ReleaseLayerTexture(MOLayer& l) {
  g_textureControl.Release(l.texture);
  // Cleared so that freeing the layer again does not release the same handle twice.
  l.texture = MOTextureHandle{};
}

// ---- one layer and groups -------------------------------------------------------

void MO2DLayerControl::FadeOutLayer(int id, uint32_t ms, uint8_t releaseTexture) {
  if (!ValidId(id) || !hot_[id].inUse) return;
  MOLayer& l = layers_[id];
  l.visible = 1;
  l.flags = (l.flags & ~kLayerFadeIn) | kLayerFading | kLayerFadeOut;
  l.targetAlpha = 0;
  l.startTime = plat::TimeMs();
  l.duration = ms;
  l.releaseTexture = releaseTexture;
  // Not Resubmit: the quad keeps the place, size and turn it has reached while it fades.
  StartAnimation(&l);
}

void MO2DLayerControl::FadeInLayer(int id, uint32_t ms) {
  if (!ValidId(id) || !hot_[id].inUse) return;
  MOLayer& l = layers_[id];
  l.visible = 1;
  l.flags = (l.flags & ~kLayerFadeOut) | kLayerFading | kLayerFadeIn;
  // The fade goes on from the alpha the record has now, so a fade-out cut short turns round
  // without a jump to 0.
  l.targetAlpha = 1;
  l.startTime = plat::TimeMs();
  l.duration = ms;
  Resubmit(id);
}

void MO2DLayerControl::SetGroupAlpha(int32_t group, float alpha) {
  // An exact marker value, not an alpha; this branch does not ask whether the record is in use.
  if (alpha == -1.0f) {
    for (int id = 0; id < kLayerCount; ++id)
      if (hot_[id].group == group) {
        layers_[id].visible = 1;
        Publish(id);
      }
    return;
  }
  const uint32_t byte = Channel(alpha * 255.0f) << 24;
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group || !hot_[id].inUse) continue;
    MOLayer& l = layers_[id];
    l.visible = 1;
    l.alpha = alpha;
    l.color[3] = alpha * 255.0f;
    // Replaces only the top byte, so a colour set by a ramp stays.
    for (Vertex& v : l.vertices) v.color = byte | (v.color & 0x00FFFFFFu);
    l.flags &= ~kLayerDelayedStart;
    // A fade-in that has reached its target by this alpha ends here; otherwise it continues from
    // the new alpha with its old step.
    if ((l.flags & kLayerFadeIn) && l.targetAlpha <= alpha) l.flags &= ~(kLayerFadeIn | kLayerFading);
    Publish(id);
  }
}

void MO2DLayerControl::MoveGroup(int32_t group, uint32_t ms, float dx, float dy) {
  const uint32_t now = plat::TimeMs();
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group || !hot_[id].inUse) continue;
    MOLayer& l = layers_[id];
    l.visible = 1;
    l.flags |= kLayerMove;
    // x and y do not follow a running move, so the offset counts from where that move began, not
    // from where the quad is seen now.
    l.targetX = l.x + dx;
    l.targetY = l.y + dy;
    l.startTime = now;
    l.duration = ms;
    Resubmit(id);
  }
}

void MO2DLayerControl::FadeInGroup(int32_t group, uint32_t ms) {
  const uint32_t now = plat::TimeMs();
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group || !hot_[id].inUse || (hot_[id].flags & kLayerFadeOut)) continue;
    MOLayer& l = layers_[id];
    l.visible = 1;
    l.flags |= kLayerFading | kLayerFadeIn;
    l.alpha = 0;
    l.targetAlpha = 1;
    l.startTime = now;
    l.duration = ms;
    Resubmit(id);
  }
}

void MO2DLayerControl::FadeOutGroup(int32_t group, uint32_t ms, uint8_t releaseTexture, uint32_t) {
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group || !hot_[id].inUse) continue;
    MOLayer& l = layers_[id];
    l.visible = 1;
    // A fade-in still running gives way, as in FadeOutLayer: with both bits
    // the fade would end at alpha 0 with the fade-out bit left on.
    l.flags = (l.flags & ~kLayerFadeIn) | kLayerFading | kLayerFadeOut;
    l.targetAlpha = 0;
    l.duration = ms;
    // Used once the fade has freed the layer: the Update after that finds it out of use with this
    // set and releases the texture.
    l.releaseTexture = releaseTexture;
    StartAnimation(&l);
  }
}

void MO2DLayerControl::FadeOutGroupDelayed(int32_t group, uint32_t delay, uint8_t releaseTexture) {
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group || !hot_[id].inUse) continue;
    MOLayer& l = layers_[id];
    l.visible = 1;
    // Assigned, not added: all other animations are dropped, so when the fade ends no flag is left
    // and AnimateLayer frees the layer.
    l.flags = kLayerDelayedStart | kLayerFading | kLayerFadeOut;
    l.delay = delay;
    l.targetAlpha = 0;
    // One tick long, so alphaStep is the whole way to 0.
    l.duration = kTickMs;
    l.releaseTexture = releaseTexture;
    Resubmit(id);
  }
}

void MO2DLayerControl::RotateGroup(int32_t group, uint32_t ms, float degrees) {
  const uint32_t now = plat::TimeMs();
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group || !hot_[id].inUse) continue;
    MOLayer& l = layers_[id];
    l.visible = 1;
    l.flags |= kLayerRotateCanvas;
    l.targetAlpha = 1;
    l.startTime = now;
    l.duration = ms;
    // AnimateLayer turns by half of this on each call, so it sets a speed and not the final angle;
    // ms says how long the turning lasts.
    l.rotationAngle = degrees;
    Resubmit(id);
  }
}

void MO2DLayerControl::FreeGroup(int32_t group) {
  for (int id = 0; id < kLayerCount; ++id) {
    if (hot_[id].group != group) continue;
    MOLayer& l = layers_[id];
    if (l.inUse) {
      l.inUse = 0;
      l.flags = 0;
      ReleaseLayerTexture(l);
    } else if (group == kGroupOutgoing && l.texture) {
      // The transitions fade the outgoing scene out without giving its
      // textures back; freeing the group does.
      l.flags = 0;
      ReleaseLayerTexture(l);
    }
    Publish(id);
  }
}

void MO2DLayerControl::SetGroupVisible(int32_t group, uint8_t visible) {
  for (int id = 0; id < kLayerCount; ++id)
    if (hot_[id].group == group) {
      layers_[id].visible = visible;
      Publish(id);
    }
}

bool MO2DLayerControl::IsGroupAnimating(int32_t group) const {
  for (int id = 0; id < kLayerCount; ++id)
    if (hot_[id].group == group && hot_[id].inUse && hot_[id].flags) return true;
  return false;
}

// Each layer that does not count is skipped, and the first one left answers true. A shaking layer
// without a move is skipped even if it also fades; an endless rotation is skipped only when no
// flag but rotation flags is set.
bool MO2DLayerControl::IsGroupBusy(int32_t group) const {
  constexpr uint32_t kRotation = kLayerRotateCanvas | kLayerRotateSelf | kLayerRotateEndless;
  for (int id = 0; id < kLayerCount; ++id) {
    const Hot& h = hot_[id];
    if (h.group != group || !h.inUse || !h.flags) continue;
    if ((h.flags & kLayerShaking) && !(h.flags & kLayerMove)) continue;
    if ((h.flags & kLayerRotateEndless) && !(h.flags & ~kRotation)) continue;
    return true;
  }
  return false;
}

// ---- per frame ------------------------------------------------------------------

void MO2DLayerControl::UpdateAndDraw() {
  Update();
  Draw();
}

void MO2DLayerControl::Update() {
  int n = 0;
  for (int id = kLayerFirstDrawn; id < kLayerCount; ++id) {
    // A reference, not a copy: AnimateLayer publishes into it, so the second inUse test sees a
    // layer that has just ended and leaves it out of the list.
    const Hot& h = hot_[id];
    if (h.inUse) {
      if (h.flags) AnimateLayer(id);
      if (h.inUse && h.visible) drawList_[n++] = id;
    } else if (h.releaseTexture) {
      MOLayer& l = layers_[id];
      ReleaseLayerTexture(l);
      l.visible = 0;
      l.releaseTexture = 0;
      Publish(id);
    }
  }
  // Ids below kLayerFirstDrawn are never listed, so there is room for the end mark even when all
  // the others are.
  drawList_[n] = -1;
}

// Steps one layer in a fixed order: the delay, then move, colour ramps, fade, zoom, turns and
// shake. Later steps build on the vertices the earlier ones left, and the record is published once
// at the end.
void MO2DLayerControl::AnimateLayer(int id) {
  if (!ValidId(id)) return;
  MOLayer& l = layers_[id];
  const float t = g_graSystem.GetFrameTicks();
  const uint32_t now = plat::TimeMs();
  Vertex* v = l.vertices;

  if (l.flags & kLayerDelayedStart) {
    if (!IsDue(now, l.delay)) return;
    l.startTime = plat::TimeMs();
    // Only now does the length become an end time, so the time spent waiting does not shorten the
    // animation.
    l.duration += l.startTime;
    l.flags &= ~kLayerDelayedStart;
    l.visible = 1;
  }

  // A quad turning about the canvas centre moves, zooms and shakes unturned:
  // it is turned back here and by the whole angle again below, so that a
  // move ends where its target is and its end or a zoom keeps the turn.
  if ((l.flags & kLayerRotateCanvas) && l.rotationTurned != 0)
    TurnBy(l, -l.rotationTurned, kCanvasCentreX, kCanvasCentreY);

  if (l.flags & kLayerMove) {
    const float mx = l.moveStepX * t, my = l.moveStepY * t;
    for (int i = 0; i < 4; ++i) v[i].x += mx, v[i].y += my;
    l.elapsedTicks += t;
    // With no fixed tick count the move ends when the top left corner passes the target. From x
    // 100 to 200 the corner starts at 99.5 and has arrived beyond 199.5. One axis arriving ends
    // both, and the quad is put exactly on the target.
    if (l.fixedTickCount == 0.0f) {
      const bool arrivedX = (l.targetX > l.x && v[0].x > l.targetX - 0.5f) ||
                            (l.targetX < l.x && v[0].x < l.targetX - 0.5f);
      const bool arrivedY = (l.targetY > l.y && v[0].y > l.targetY - 0.5f) ||
                            (l.targetY < l.y && v[0].y < l.targetY - 0.5f);
      if (arrivedX || arrivedY || (l.targetX == l.x && l.targetY == l.y)) {
        const float z = l.zoomNow == 0.0f ? 1.0f : l.zoomNow;
        PlaceQuad(l, l.targetX - 0.5f, l.targetY - 0.5f, static_cast<float>(l.width) * z,
                  static_cast<float>(l.height) * z);
        l.x = l.targetX;
        l.y = l.targetY;
        l.flags &= ~kLayerMove;
      }
    } else if (l.elapsedTicks >= l.fixedTickCount) {
      PlaceQuad(l, l.targetX - 0.5f, l.targetY - 0.5f, static_cast<float>(l.width), static_cast<float>(l.height));
      l.flags &= ~kLayerMove;
      l.fixedTickCount = 0;
    }
  }

  if (l.flags & kLayerColorRampOnce) {
    float level = RampLevel(l, now);
    if (level < 0) {
      // The end is the starting colour again, not key 4.
      level = 1;
      l.flags &= ~kLayerColorRampOnce;
    }
    Ramp(l, level);
  }

  if (l.flags & kLayerColorRampRepeat) {
    float level = RampLevel(l, now);
    if (level < 0) {
      // The record holds only start and end, so the period is taken from them: 1000 and 3000 give
      // 2000, and the next round ends at now + 2000.
      const uint32_t period = l.duration - l.startTime;
      l.startTime = now;
      l.duration = now + period;
      level = 1;  // (end - now) / period at the new start
    }
    Ramp(l, level);
  }

  if (l.flags & kLayerFading) {
    l.alpha += l.alphaStep * t;
    if (l.flags & kLayerFadeIn) {
      if (l.alpha >= l.targetAlpha) {
        l.alpha = l.targetAlpha;
        l.flags &= ~(kLayerFadeIn | kLayerFading);
      }
    } else if (l.alpha <= l.targetAlpha) {
      l.alpha = l.targetAlpha;
      l.flags &= ~(kLayerFadeOut | kLayerFading);
      // With another animation still running, the layer stays in use at its target alpha.
      if (!l.flags) {
        l.inUse = 0;
        l.visible = 0;
      }
    }
    // Takes the colour from the vertices, so a ramp's colour of this frame is kept while its alpha
    // is replaced by the fade's.
    const uint32_t a = Channel(l.alpha * 255.0f) << 24, rgb = v[0].color & 0x00FFFFFFu;
    for (int i = 0; i < 4; ++i) v[i].color = a | rgb;
  }

  if (l.flags & kLayerZooming) {
    l.zoomNow += l.zoomStep * t;
    l.elapsedTicks += t;
    bool grow = l.flags & kLayerZoomGrow, shrink = l.flags & kLayerZoomShrink;
    if (!grow && !shrink) {
      // No direction given: the one the step goes.
      grow = l.zoomStep >= 0;
      shrink = !grow;
    }
    // A long frame can step past the target; the clamp makes the zoom end exactly on it.
    if (grow && l.zoomNow > l.zoomTarget) l.zoomNow = l.zoomTarget;
    if (shrink && l.zoomNow < l.zoomTarget) l.zoomNow = l.zoomTarget;
    // The top left corner stays fixed, and the quad grows or shrinks to the right and downwards.
    v[1].x = v[2].x = v[0].x + static_cast<float>(l.width) * l.zoomNow;
    v[2].y = v[3].y = v[0].y + static_cast<float>(l.height) * l.zoomNow;
    if (grow && l.zoomNow >= l.zoomTarget) l.flags &= ~(kLayerZoomGrow | kLayerZooming);
    if (shrink && l.zoomNow <= l.zoomTarget) l.flags &= ~(kLayerZoomShrink | kLayerZooming);
  }

  if (l.flags & kLayerRotateCanvas) {
    // The flag is cleared before the turn below, so the last frame still turns once more and the
    // quad keeps that angle.
    if (IsDue(now, l.duration) && !(l.flags & kLayerRotateEndless)) l.flags &= ~kLayerRotateCanvas;
    // Half the angle per call, whatever the frame ticks: an angle of 2 has turned the quad 3
    // degrees after three frames.
    l.rotationTurned += l.rotationAngle / 2;
    TurnBy(l, l.rotationTurned, kCanvasCentreX, kCanvasCentreY);
  }

  if (l.flags & kLayerRotateSelf) {
    if (IsDue(now, l.duration) && !(l.flags & kLayerRotateEndless)) l.flags &= ~kLayerRotateSelf;
    // Adds to the turn already in the vertices, about the middle of the unscaled layer at its
    // recorded position.
    Turn(l, l.x + static_cast<float>(l.width) / 2, l.y + static_cast<float>(l.height) / 2);
  }

  if (l.flags & kLayerShaking) {
    l.shakeElapsed += t;
    if (l.shakeElapsed > l.shakeDuration) {
      PlaceQuad(l, l.shakeBaseX - 0.5f, l.shakeBaseY - 0.5f, static_cast<float>(l.width),
                static_cast<float>(l.height));
      l.flags &= ~(kLayerShaking | kLayerShakeX | kLayerShakeY);
      l.shakeDuration = 0;
      // The shake is over, so the game record no longer holds one either.
      if (MOSaveSlot* record = MOGraphicsHost::Get().GetGameRecord()) record->shake = MOTransition{};
    } else {
      // An interval of 0 or less counts as 1.
      const int32_t perStep = l.shakeTicksPerStep > 0 ? l.shakeTicksPerStep : 1;
      // Number of the step that is due: 10 ticks elapsed at 4 per step give 2. As shakeStepsDone
      // starts the comparison at 0, the first step comes at once, and later ones at most once a
      // frame.
      const int32_t k = TruncInt(l.shakeElapsed) / perStep;
      bool stepped = false;
      if ((l.flags & kLayerShakeX) && k >= l.shakeStepsDone) {
        // Seeding again and skipping k numbers makes the offset depend only on the seed and the
        // step, so layers with the same seed and amplitude shake together. With seed 0 the running
        // sequence is used.
        if (l.shakeSeed != 0) {
          plat::SeedRandom(static_cast<uint32_t>(l.shakeSeed));
          for (int32_t i = 0; i < k; ++i) plat::Random();
        }
        // An amplitude of 0 is left out, as the remainder below would divide by it. With amplitude
        // 8 and a remainder of 6 the offset is 6 - 0.5 - 4 = 1.5, which already includes the half
        // pixel.
        if (const int32_t a = ShakeRange(l.shakeAmplitudeX)) {
          const float o = static_cast<float>(plat::Random() % a) - 0.5f - static_cast<float>(a / 2);
          v[0].x = v[3].x = l.shakeBaseX + o;
          v[1].x = v[2].x = l.shakeBaseX + o + static_cast<float>(l.width);
        }
        stepped = true;
      }
      if ((l.flags & kLayerShakeY) && k >= l.shakeStepsDone) {
        if (const int32_t a = ShakeRange(l.shakeAmplitudeY)) {
          const float o = static_cast<float>(plat::Random() % a) - 0.5f - static_cast<float>(a / 2);
          v[0].y = v[1].y = l.shakeBaseY + o;
          v[2].y = v[3].y = l.shakeBaseY + o + static_cast<float>(l.height);
        }
        stepped = true;
      }
      // Counted once for both axes, so that x and y stay on the same step.
      if (stepped) ++l.shakeStepsDone;
    }
  }
  Publish(id);
}

void MO2DLayerControl::Draw() {
  Device* device = g_graSystem.GetDevice();
  if (!device) return;
  MOGraphicsHost& host = MOGraphicsHost::Get();
  const MOSystemData* system = host.GetSystemData();
  const bool wide = system && system->displayMode == kDisplayModeWide;
  // No id is -1, so without an open movie no layer waits.
  const int movieLayer = host.IsMovieOpen() ? host.GetMovieLayerId() : -1;
  bool inTestBand = false;
  for (const int32_t* p = drawList_; *p >= 0; ++p) {
    const int id = *p;
    // Tested again because a layer can be freed or hidden between Update and Draw.
    if (!hot_[id].inUse || !hot_[id].visible) continue;
    const MOLayer& l = layers_[id];
    Texture* texture = nullptr;
    if (l.texture) {
      texture = g_textureControl.GetTexture(l.texture);
      if (!texture) continue;  // its texture is gone: nothing to draw
    }
    // The wide shift goes into a copy; in the table it would add up by 128 every frame.
    Vertex v[4];
    std::memcpy(v, l.vertices, sizeof v);
    if (wide)
      for (Vertex& q : v) q.x += kWideOffset;

    if (id >= kLayerOutgoingFirst && id <= kLayerOutgoingLast) {
      // Set once for a run of outgoing layers. Any other layer changes the stencil states and
      // lowers inTestBand, so the next outgoing one sets them again.
      if (!inTestBand) {
        device->SetRenderState(RenderState::StencilEnable, 1u);
        device->SetRenderState(RenderState::StencilFunc, Compare::Equal);
        device->SetRenderState(RenderState::StencilRef, 0u);
        device->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
        device->SetRenderState(RenderState::StencilZFail, StencilOp::Keep);
        inTestBand = true;
      }
    } else {
      inTestBand = false;
      // Masks have lower ids than the outgoing scene, so their 1s are in the stencil before its
      // test for 0 runs.
      if (id >= kLayerMaskFirst && id <= kLayerMaskLast) {
        device->SetRenderState(RenderState::StencilEnable, 1u);
        device->SetRenderState(RenderState::StencilFunc, Compare::Always);
        device->SetRenderState(RenderState::StencilRef, 1u);
        device->SetRenderState(RenderState::StencilPass, StencilOp::Replace);
        device->SetRenderState(RenderState::StencilZFail, StencilOp::Replace);
        device->SetRenderState(RenderState::StencilMask, 255u);
      } else {
        device->SetRenderState(RenderState::StencilEnable, 0u);
      }
    }

    // Lowering the flag uses the frame up: the next Draw waits for a newer one, or goes on with
    // the old picture after the time limit.
    if (id == movieLayer) movieFrame_.WaitAndLower(kMovieWaitMs);
    device->SetTexture(0, texture);
    device->DrawTriangleFan(2, v);
  }
  // Leaves no layer's texture bound to the device after the frame.
  device->SetTexture(0, nullptr);
}

// The flag stays up until Draw takes it, so a frame that arrives before the wait is not lost.
void MO2DLayerControl::SignalMovieFrame() { movieFrame_.Raise(); }
