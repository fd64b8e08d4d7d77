/*
 * Builds the visible scene as records in the shared layer table: a background, characters in five
 * slots, cut-ins, and the masks, fades and shakes that change one scene into the next. Setting a
 * picture loads it into a current handle, while the picture it replaces moves to a "previous"
 * handle and an outgoing layer, so old and new stand in the table together. SetBackground leaves
 * the new picture invisible, so a transition must follow to fade the scene group in and the
 * outgoing group out. Handles and layers must agree on who gives a picture back, which is why
 * handing over, detaching and freeing follow a strict order. Most changes are also written to the
 * game record, where running moves are stored by their targets.
 */
#include "graphics/MOSysDrawEffect.h"

#include <cstring>

#include "graphics/MOSaveSlot.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOLayerFlag.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOPlayMode.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxTexture.h"
#include "platform/Random.h"
#include "platform/SjisText.h"


namespace {

// Indexed by slot, while callers pass positions, so a position goes through kSlotByPosition first.
// Position 1 is slot 4, centred at x 328; positions 0 to 4 stand at 128, 328, 512, 738 and 896,
// left to right.
constexpr float kCentreX[MOSysDrawEffect::kPositionCount] = {128, 896, 512, 738, 328};
constexpr int kSlotByPosition[MOSysDrawEffect::kPositionCount] = {0, 4, 2, 3, 1};

// The two id series interleave with a stride of 4, so they never collide: slot 0 has 640 and 641,
// slot 4 has 656 and 657.
constexpr int kCharacterCopyFirst = 640;   // copy or first afterimage of slot m: 640 + 4m
constexpr int kAfterimageFirst = 641;      // second afterimage: 641 + 4m
constexpr int kBlurCopies = 3;
constexpr uint32_t kCharacterFadeMs = 200;
constexpr uint32_t kSceneFadeInMs = 10;
constexpr int32_t kCutMs = 10;
constexpr float kCanvasWidth = 1024, kCanvasHeight = 768;
constexpr float kCanvasCentreX = 512;

constexpr uint32_t kBlurFlags = kLayerZooming | kLayerFading | kLayerZoomGrow | kLayerDelayedStart | kLayerFadeIn |
                                kLayerMove;                                    // 0x50001083
constexpr uint32_t kBlurTurningFlags = kBlurFlags | kLayerRotateEndless | kLayerRotateCanvas;  // 0x70001183
constexpr uint32_t kShakeFlags = kLayerShaking | kLayerShakeY | kLayerShakeX | kLayerDelayedStart;  // 0x80030080
constexpr uint32_t kMaskZoomFlags = kLayerZooming | kLayerZoomGrow | kLayerDelayedStart;          // 0x40001080

bool IsCharacterSlot(int slot) { return slot >= 0 && slot < MOSysDrawEffect::kPositionCount; }
int CopyId(int slot) { return kCharacterCopyFirst + 4 * slot; }
int AfterimageId(int slot) { return kAfterimageFirst + 4 * slot; }
int OutgoingId(int slot) { return kLayerOldCharacterFirst + slot; }

// Can be null, so callers test it before writing.
MOSaveSlot* Record() { return MOGraphicsHost::Get().GetGameRecord(); }

bool Skipping() { return MOGraphicsHost::Get().GetPlayMode() == kPlaySkip; }

// Dereferences without a test, so pass only ids that the layer table has. Code that takes an id or
// an offset from a caller uses GetLayer and checks for null instead.
MOLayer& LiveLayer(int id) { return *g_layerControl.GetLayer(id); }

// Truncation toward zero, held to the int range.
int32_t Trunc(double v) {
  // Only NaN differs from itself. It and the two range ends must be caught before the cast,
  // because converting a double that does not fit an int is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A picture name into a record field of `size` bytes: cut to fit, never
// inside a double-byte character.
void CopyName(char* dst, size_t size, const char* src) {
  // A null name gives an empty field.
  size_t n = 0;
  if (src) {
    const size_t len = std::strlen(src);
    while (n < len) {
      const size_t c = plat::SjisCharLen(src, n, len);
      // One byte is kept for the NUL. In a 260-byte field, 258 bytes followed by a double-byte
      // character stop at 258, since 258 + 2 is more than 259.
      if (n + c > size - 1) break;
      n += c;
    }
    std::memcpy(dst, src, n);
  }
  // Clearing the whole rest ends the string and leaves no bytes of a longer earlier name in the
  // saved record.
  std::memset(dst + n, 0, size - n);
}

// The record's entry of a character position: centre x and top y.
void SetEntryPosition(int position, double x, double y) {
  // Indexed by position, not by slot, and not range-checked here: callers have validated the
  // position through SlotOfPosition or loop over valid ones.
  MOSaveSlot* record = Record();
  if (!record) return;
  record->characterX[position] = Trunc(x);
  record->characterY[position] = Trunc(y);
}

void SetEntry(int position, const char* name, double x, double y) {
  MOSaveSlot* record = Record();
  if (!record) return;
  CopyName(record->character[position], sizeof record->character[position], name);
  SetEntryPosition(position, x, y);
}

// The null name empties the entry's text, which marks the position as having no character.
void ClearEntry(int position) { SetEntry(position, nullptr, 0, 0); }

uint32_t TextureWidth(MOTextureHandle texture) {
  const plat::gfx::Texture* t = g_textureControl.GetTexture(texture);
  return t ? t->Width() : 0;
}

// The layer shows the whole picture at its own size.
void ShowPicture(MOLayer& l, MOTextureHandle texture) {
  // Touches only the picture fields, so it can also be laid over a copy of a live record without
  // disturbing its place, group or animation. A handle without a texture gives size 0.
  const plat::gfx::Texture* t = g_textureControl.GetTexture(texture);
  l.texture = texture;
  l.width = l.sourceWidth = t ? t->Width() : 0;
  l.height = l.sourceHeight = t ? t->Height() : 0;
  l.sourceX = l.sourceY = 0;
  l.visible = 1;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255;
}

// A cleared record showing the picture: full size, visible, opaque white,
// zoom now 1.
MOLayer PictureLayer(int id, MOTextureHandle texture) {
  // The caller still has to set group, position and alpha before submitting it.
  MOLayer l;
  l.id = id;
  ShowPicture(l, texture);
  l.zoomNow = 1;
  return l;
}

// Half the picture's width, as the positions count it.
int32_t Half(MOTextureHandle texture) { return static_cast<int32_t>(TextureWidth(texture) / 2); }

// A live record about to be submitted again: a delayed start that is not yet
// due keeps only the time still to wait (submitting adds the clock to it).
void KeepWaitLeft(MOLayer& l) {
  if (!(l.flags & kLayerDelayedStart)) return;
  // The signed difference stays right when the millisecond clock wraps. A start due at 5000 has
  // 200 ms left at 4800; at 5100 the difference is -100, which becomes 0, a start at once.
  const int32_t left = static_cast<int32_t>(l.delay - plat::TimeMs());
  l.delay = left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Zoom now of a layer, 0 counting as 1.
float ZoomOf(const MOLayer& l) { return l.zoomNow == 0 ? 1.0f : l.zoomNow; }

// Changes a live layer in place to move to (tx, ty) while zooming to `zoom`
// over ms, and submits it. Grows when the zoom is above the current one.
void StartZoom(MOLayer& l, float zoom, int32_t ms, float tx, float ty) {
  // A stored 0 is made a real 1 first, because the grow-or-shrink choice below compares against
  // it.
  l.zoomNow = ZoomOf(l);
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255;
  l.startTime = 0;
  l.duration = static_cast<uint32_t>(ms);
  l.delay = 0;
  // Assigned, not added: a fade, shake or earlier move on this layer ends here. An unchanged zoom
  // takes the shrink flag. With the delay at 0, the delayed start is due at once.
  l.flags = kLayerZooming | (l.zoomNow < zoom ? kLayerZoomGrow : kLayerZoomShrink) | kLayerDelayedStart | kLayerMove;
  l.zoomTarget = zoom;
  l.targetX = tx;
  l.targetY = ty;
  g_layerControl.SetLayer(&l);
}

// Clockwise from the top-left, ring by ring inwards: the order of each of
// the 16 x 16 tiles.
struct Spiral {
  int order[16][16];
  // The top row gets 0 to 15, the right column 16 to 30, the bottom row 31 to 45 and the left
  // column 46 to 59; the next ring starts with 60 at row 1, column 1. The last number, 255, falls
  // on row 8, column 7.
  Spiral() {
    int top = 0, bottom = 15, left = 0, right = 15, i = 0;
    while (top <= bottom && left <= right) {
      for (int c = left; c <= right; ++c) order[top][c] = i++;
      ++top;
      for (int r = top; r <= bottom; ++r) order[r][right] = i++;
      --right;
      // The bounds have moved since the loop test, so both remaining sides are checked again;
      // otherwise a last single row or column would be numbered twice.
      if (top <= bottom) {
        for (int c = right; c >= left; --c) order[bottom][c] = i++;
        --bottom;
      }
      if (left <= right) {
        for (int r = bottom; r >= top; --r) order[r][left] = i++;
        ++left;
      }
    }
  }
};

// A mask of the stencil-writing band: hidden until its delay has passed,
// then it hides the old scene over its rectangle. A zoom target above 0
// makes it grow from its top-left corner to that zoom over `duration`.
void SubmitMask(int id, float x, float y, uint32_t w, uint32_t h, int32_t delay, float zoomTarget = 0,
                int32_t duration = 0) {
  MOLayer m;
  m.id = id;
  m.group = kGroupMasks;
  m.x = x;
  m.y = y;
  m.width = w;
  m.height = h;
  m.alpha = 1;
  m.targetAlpha = 1;
  m.color[0] = m.color[1] = m.color[2] = m.color[3] = 255;
  // The delay is stored unsigned, so it must not be negative.
  m.flags = zoomTarget > 0 ? kMaskZoomFlags : kLayerDelayedStart;
  m.delay = static_cast<uint32_t>(delay);
  m.duration = static_cast<uint32_t>(duration);
  if (zoomTarget > 0) {
    // Growth starts from the mask's own size: width 10 with target 4 ends at 40.
    m.zoomNow = 1;
    m.zoomTarget = zoomTarget;
  }
  g_layerControl.SetLayer(&m);
}

// A grid of columns x rows mask tiles over the canvas, id 100 + columns x row
// + column, submitted row by row from the top, left to right; the delay of
// each tile is delay(row, column).
template <typename Delay>
void SubmitTiles(int columns, int rows, Delay delay) {
  // Integer division, so columns and rows must divide 1024 and 768 or a strip stays uncovered. 8 x
  // 8 gives tiles of 128 x 96, 16 x 16 gives 64 x 48 with the last id at 100 + 255 = 355.
  const uint32_t w = static_cast<uint32_t>(kCanvasWidth) / columns, h = static_cast<uint32_t>(kCanvasHeight) / rows;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col)
      SubmitMask(kLayerMaskFirst + columns * row + col, static_cast<float>(w * col), static_cast<float>(h * row), w,
                 h, delay(row, col));
}

// The old scene slides away by (dx, dy) while fading.
void Slide(int32_t ms, float dx, float dy) {
  // Move and fade share one duration, so the old scene is fully faded just as it reaches its
  // offset; the new one is already whole beneath it after 10 ms.
  g_layerControl.MoveGroup(kGroupOutgoing, static_cast<uint32_t>(ms), dx, dy);
  g_layerControl.FadeOutGroup(kGroupOutgoing, static_cast<uint32_t>(ms), 0, 0);
  g_layerControl.FadeInGroup(kGroupScene, kSceneFadeInMs);
}

}  // namespace

MOSysDrawEffect::MOSysDrawEffect() = default;

// Clear works on the global layer and texture controls, so both must still exist when this object
// is destroyed.
MOSysDrawEffect::~MOSysDrawEffect() { Clear(); }

// Positions outside 0 to 4 give -1, which the callers treat as "do nothing".
int MOSysDrawEffect::SlotOfPosition(int position) {
  return position >= 0 && position < kPositionCount ? kSlotByPosition[position] : -1;
}

float MOSysDrawEffect::CentreX(int slot) { return IsCharacterSlot(slot) ? kCentreX[slot] : 0.0f; }

MOTextureHandle MOSysDrawEffect::GetCharacterTexture(int slot) const {
  return IsCharacterSlot(slot) ? character_[slot] : MOTextureHandle{};
}

MOTextureHandle MOSysDrawEffect::GetPreviousCharacterTexture(int slot) const {
  return IsCharacterSlot(slot) ? previousCharacter_[slot] : MOTextureHandle{};
}

// Drops the handles without releasing them. Clear relies on this as its last step, once the
// pictures have been dealt with.
void MOSysDrawEffect::ResetForTests() {
  background_ = previousBackground_ = MOTextureHandle{};
  for (int m = 0; m < kPositionCount; ++m) character_[m] = previousCharacter_[m] = MOTextureHandle{};
}

// ---- state of the live layers -------------------------------------------------------

void MOSysDrawEffect::SyncLayerState(MOLayer* record) {
  // Treats a running move as finished: the record takes its target, not the place reached so far.
  // The record may be the live layer itself, which then jumps to its target.
  const MOLayer* live = g_layerControl.GetLayer(record->id);
  if (!live) return;
  if (live->flags & kLayerMove) {
    record->x = live->targetX;
    record->y = live->targetY;
  }
  SyncLayerZoom(record);
}

void MOSysDrawEffect::SyncLayerZoom(MOLayer* record) {
  MOLayer* live = g_layerControl.GetLayer(record->id);
  if (!live || !(live->flags & kLayerZooming)) return;
  // Also changes the live layer, so a caller that reads its zoomNow afterwards sees the finished
  // zoom.
  live->zoomNow = live->zoomTarget;
  record->scale = live->zoomTarget;
}

// ---- clearing -------------------------------------------------------------------

void MOSysDrawEffect::Clear() {
  // A picture whose layer no longer holds it went back with that layer
  // already. One still held goes back with the groups freed below, unless
  // its layer is one those groups skip.
  auto giveBack = [](MOTextureHandle held, int id) {
    // The result tells whether this layer held the picture, which lets the caller try another
    // layer when it did not.
    const MOLayer& l = LiveLayer(id);
    if (!held || l.texture != held) return false;
    const bool freedBelow = l.group == kGroupOutgoing || (l.inUse && (l.group == kGroupScene || l.group == kGroupBlur));
    if (!freedBelow) g_textureControl.Release(held);
    return true;
  };
  giveBack(background_, kLayerBackground);
  giveBack(previousBackground_, kLayerOldBackground);
  for (int m = 0; m < kPositionCount; ++m) {
    giveBack(character_[m], CharacterLayerId(m));
    // A previous character picture sits on one of two layers: PrepareCharacterTransition puts it
    // on the outgoing one, SetCharacter and ReplaceCharacter on the copy.
    if (!giveBack(previousCharacter_[m], OutgoingId(m))) giveBack(previousCharacter_[m], CopyId(m));
  }
  // Blur copies and afterimages repeat pictures held above; they give back
  // nothing of their own.
  auto detachRepeat = [](int id) {
    // The group test matters because a copy id can also hold an outgoing character picture, which
    // is no repeat and was handled above.
    if (LiveLayer(id).group == kGroupBlur) g_layerControl.DetachTexture(id);
  };
  for (int k = 0; k < kBlurCopies; ++k) detachRepeat(kLayerBlurFirst + k);
  for (int m = 0; m < kPositionCount; ++m) detachRepeat(CopyId(m)), detachRepeat(AfterimageId(m));

  // Comes after the detaching, since freeing the blur group would otherwise give back pictures
  // that the scene and outgoing layers also hold.
  g_layerControl.FreeGroup(kGroupOutgoing);
  g_layerControl.FreeGroup(kGroupScene);
  g_layerControl.FreeGroup(kGroupBlur);
  ResetForTests();
}

// ---- background -------------------------------------------------------------------

void MOSysDrawEffect::SetBackground(const char* name, bool noSave, const MOBlurParams* blur) {
  MOSaveSlot* record = Record();
  // Done even with noSave: a new background ends the recorded camera zoom.
  if (record) record->cameraZoomActive = 0;

  // With a background standing, the whole old scene is first moved to the outgoing group. Without
  // one, the new picture is just placed, and characters already standing stay.
  if (background_) {
    g_textureControl.Release(previousBackground_);
    previousBackground_ = background_;
    background_ = MOTextureHandle{};
    // The characters leave together with the old background. This also empties their record
    // entries, even with noSave.
    for (int p = 0; p < kPositionCount; ++p) PrepareCharacterTransition(p);
    const MOLayer& live = LiveLayer(kLayerBackground);
    MOLayer old = PictureLayer(kLayerOldBackground, previousBackground_);
    old.group = kGroupOutgoing;
    // The outgoing copy takes the background's present place and zoom; unlike the characters, it
    // is not brought forward to the target of a running move.
    old.x = live.x;
    old.y = live.y;
    old.alpha = 1;
    old.scale = live.zoomNow;
    // Detached before the copy is submitted, so that one layer alone answers for giving the old
    // picture back.
    g_layerControl.DetachTexture(kLayerBackground);
    g_layerControl.SetLayer(&old);
    // Masks left from an earlier transition would hide the old scene at once.
    g_layerControl.FreeGroup(kGroupMasks);
  }

  background_ = g_textureControl.Load(nullptr, name, 0, 1);
  if (background_) {
    MOLayer bg = PictureLayer(kLayerBackground, background_);
    bg.group = kGroupScene;
    bg.alpha = 0;
    bg.color[3] = 0;  // present, invisible until a transition fades the scene in
    g_layerControl.SetLayer(&bg);
    if (blur) {
      static constexpr float kZoom[kBlurCopies] = {1.05f, 1.1f, 1.2f};
      const float w = static_cast<float>(TextureWidth(background_));
      for (int k = 0; k < kBlurCopies; ++k) {
        // The layers grow from their top-left corner, so the target shifts back by half the
        // growth. For a 1024-wide picture at 1.1, targetX is -(1126.4 - 1024) / 2 = -51.2 and
        // targetY -(844.8 - 768) / 2 = -38.4, each plus the copy's offset.
        const float z = kZoom[k];
        MOLayer copy = PictureLayer(kLayerBlurFirst + k, background_);
        copy.group = kGroupBlur;
        copy.alpha = 0;
        copy.color[3] = 0;
        copy.zoomTarget = z;
        // Grows about the canvas centre and drifts by its offset.
        copy.targetX = static_cast<float>(-(w * z - w) / 2 + blur->offsets[k].dx);
        copy.targetY = static_cast<float>(-(kCanvasHeight * z - kCanvasHeight) / 2 + blur->offsets[k].dy);
        copy.targetAlpha = 0.3f;
        copy.duration = static_cast<uint32_t>(blur->durations[k]);
        if (blur->rotate == 1) {
          copy.flags = kBlurTurningFlags;
          copy.rotationAngle = blur->degrees;
        } else {
          copy.flags = kBlurFlags;
        }
        g_layerControl.SetLayer(&copy);
      }
    }
  } else {
    // No picture: the layer would draw as a plain white quad.
    g_layerControl.FreeLayer(kLayerBackground);
  }

  // The name is recorded whether or not the picture loaded.
  if (!noSave && record) {
    CopyName(record->background, sizeof record->background, name);
    record->backgroundX = record->backgroundY = 0;
  }
}

// Swaps the picture in place, with no outgoing copy and no transition. Place, size, source
// rectangle and running animations stay, so a picture of another size is shown through the old
// one's rectangle.
void MOSysDrawEffect::ReplaceBackground(const char* name) {
  g_textureControl.Release(background_);
  background_ = g_textureControl.Load(nullptr, name, 0, 1);
  if (background_) LiveLayer(kLayerBackground).texture = background_;
  else g_layerControl.FreeLayer(kLayerBackground);
  if (MOSaveSlot* record = Record()) CopyName(record->background, sizeof record->background, name);
}

void MOSysDrawEffect::MoveBackground(int n, float x, float y, uint8_t atOnce, int32_t ms) {
  if (!background_) return;
  // n is an offset from the background's layer id and comes from the caller, hence the null test.
  const MOLayer* live = g_layerControl.GetLayer(kLayerBackground + n);
  if (!live) return;
  if (Skipping()) ms = 0;
  MOLayer l = PictureLayer(kLayerBackground + n, background_);
  l.group = kGroupScene;
  l.alpha = 1;
  if (atOnce == 1) {
    // Placed where asked: of a running move or zoom only the zoom is kept.
    l.x = x;
    l.y = y;
    SyncLayerZoom(&l);
  } else {
    l.x = live->x;
    l.y = live->y;
    // A new move starts where a running one was going: with a move from 0 to 100 now at 40, a move
    // to 200 starts at 100. The target fields must therefore be set after this call.
    SyncLayerState(&l);
    l.targetX = x;
    l.targetY = y;
    l.duration = static_cast<uint32_t>(ms);
    l.flags = kLayerMove;
  }
  g_layerControl.SetLayer(&l);
  // The destination is recorded at once, so a save made during the move restores the finished
  // place.
  if (MOSaveSlot* record = Record()) {
    record->backgroundX = Trunc(x);
    record->backgroundY = Trunc(y);
  }
}

void MOSysDrawEffect::ZoomScene(float zoom, int32_t ms) {
  MOLayer& bg = LiveLayer(kLayerBackground);
  if (!background_ || !bg.inUse) return;
  const float w = static_cast<float>(bg.width), h = static_cast<float>(bg.height);
  // Growth is shared equally left and right, but only a quarter of it goes above the top edge. At
  // 1024 x 768 and zoom 1.5, tx is -256, ty -96 and the bottom edge lands at 1152 - 96 = 1056.
  const float tx = -(zoom * w - w) / 2, ty = -(zoom * h - h) / 4;
  const float bottom = h * (zoom / ZoomOf(bg)) + ty;
  StartZoom(bg, zoom, ms, tx, ty);
  for (int m = 0; m < kPositionCount; ++m) {
    MOLayer& c = LiveLayer(CharacterLayerId(m));
    if (!character_[m] || !c.inUse) continue;
    const float r = zoom / ZoomOf(c);
    // Characters spread from the canvas centre and keep their feet on the background's bottom
    // edge. From the numbers above, one at x 312 goes to 512 - 200 x 1.5 = 212, and one 700 high
    // goes to y 1056 - 1050 = 6.
    StartZoom(c, zoom, ms, kCanvasCentreX - (kCanvasCentreX - c.x) * r, bottom - static_cast<float>(c.height) * r);
  }
}

void MOSysDrawEffect::ZoomSceneAt(float fx, float fy, float zoom, int32_t ms) {
  MOLayer& bg = LiveLayer(kLayerBackground);
  if (!background_ || !bg.inUse) return;
  // Each target is the offset plus the layer's place scaled by the ratio of new to present zoom:
  // from zoom 1 to 2 with fx -100, a layer at x 50 goes to 0. Sharing the offset keeps layers of
  // equal zoom aligned.
  StartZoom(bg, zoom, ms, fx + zoom / ZoomOf(bg) * bg.x, fy + zoom / ZoomOf(bg) * bg.y);
  for (int m = 0; m < kPositionCount; ++m) {
    MOLayer& c = LiveLayer(CharacterLayerId(m));
    if (!character_[m] || !c.inUse) continue;
    StartZoom(c, zoom, ms, fx + zoom / ZoomOf(c) * c.x, fy + zoom / ZoomOf(c) * c.y);
  }
}

// ---- characters -------------------------------------------------------------------

void MOSysDrawEffect::PrepareCharacterTransition(int position) {
  const int m = SlotOfPosition(position);
  if (m < 0 || !character_[m]) return;
  g_textureControl.Release(previousCharacter_[m]);
  previousCharacter_[m] = character_[m];
  character_[m] = MOTextureHandle{};
  // The copy layer may still show a fading picture or an afterimage of this slot; neither may
  // outlast the hand-over.
  g_layerControl.FreeLayer(CopyId(m));
  MOLayer& live = LiveLayer(CharacterLayerId(m));
  // Finishes a running move and zoom on the live layer itself, so that the position and zoom read
  // from it below are the final ones.
  SyncLayerState(&live);
  MOLayer old = PictureLayer(OutgoingId(m), previousCharacter_[m]);
  old.group = kGroupOutgoing;
  old.x = live.x;
  old.y = live.y;
  old.alpha = 1;
  old.scale = live.zoomNow;
  g_layerControl.SetLayer(&old);
  g_layerControl.FreeLayer(CharacterLayerId(m));
  // Both layers hold the picture at this point. Detaching the freed one leaves the outgoing layer
  // to give it back, and so it goes back once.
  g_layerControl.DetachTexture(CharacterLayerId(m));
  g_layerControl.FreeGroup(kGroupMasks);
  ClearEntry(position);
}

// A null name removes the character. A name over a standing character is a replacement, and over
// an empty slot a 200 ms fade-in.
void MOSysDrawEffect::SetCharacter(const char* name, int position, bool noSave) {
  const int m = SlotOfPosition(position);
  if (m < 0) return;
  const int id = CharacterLayerId(m);
  if (name) {
    if (character_[m]) {
      ReplaceCharacter(name, m, position);
      return;
    }
    character_[m] = g_textureControl.Load(nullptr, name, 0, 1);
    // A failed load leaves the slot empty and the record as it was.
    if (!character_[m]) return;
    const int32_t half = Half(character_[m]);
    MOLayer l = PictureLayer(id, character_[m]);
    // The record keeps the centre, the layer the left edge. In slot 0 a picture 400 wide stands at
    // 128 - 200 = -72, and -72 + 200 = 128 is recorded.
    l.x = kCentreX[m] - static_cast<float>(half);
    l.y = 0;
    l.alpha = 0;
    l.group = kGroupScene;
    l.color[3] = 0;
    l.flags = kLayerFading | kLayerFadeIn;
    l.targetAlpha = 1;
    l.duration = kCharacterFadeMs;
    g_layerControl.SetLayer(&l);
    if (!noSave) SetEntry(position, name, static_cast<double>(l.x) + half, l.y);
    return;
  }

  if (character_[m]) {
    g_textureControl.Release(previousCharacter_[m]);
    previousCharacter_[m] = character_[m];
    const MOLayer& live = LiveLayer(id);
    // The picture moves to a copy layer in a group of its own, which can fade out without a scene
    // transition.
    MOLayer copy = PictureLayer(CopyId(m), previousCharacter_[m]);
    copy.group = kGroupOutgoingCharacters;
    copy.x = live.x;
    copy.y = live.y;
    copy.alpha = 1;
    g_layerControl.SetLayer(&copy);
    g_layerControl.FreeGroup(kGroupMasks);
    character_[m] = MOTextureHandle{};
    // Must come before the layer is freed below, as the copy now holds the picture.
    g_layerControl.DetachTexture(id);
  }
  // From here on the steps also run for an empty slot, which makes sure that its layer and record
  // entry are cleared.
  g_layerControl.FadeOutLayer(CopyId(m), kCharacterFadeMs, 0);
  g_layerControl.FreeLayer(id);
  ClearEntry(position);
}

void MOSysDrawEffect::ReplaceCharacter(const char* name, int slot, int position) {
  const int m = slot;
  if (!IsCharacterSlot(m) || SlotOfPosition(position) < 0) return;
  const int id = CharacterLayerId(m);
  bool wasShown = false;
  MOLayer old;
  if (character_[m]) {
    g_textureControl.Release(previousCharacter_[m]);
    previousCharacter_[m] = MOTextureHandle{};
    const MOLayer& live = LiveLayer(id);
    if (live.inUse) {
      wasShown = true;
      // Taken by value before the table changes: the new picture inherits place and animations
      // from it.
      old = live;
      previousCharacter_[m] = character_[m];
      MOLayer copy = live;
      copy.id = CopyId(m);
      copy.group = kGroupOutgoingCharacters;
      copy.alpha = 1;
      ShowPicture(copy, previousCharacter_[m]);
      // The copy stands still at zoom 1 while it fades; the running animations pass to the new
      // picture instead.
      copy.zoomNow = 1;
      copy.flags = 0;
      g_layerControl.SetLayer(&copy);
      g_layerControl.FreeGroup(kGroupMasks);
      g_layerControl.FadeOutLayer(CopyId(m), kCharacterFadeMs, 0);
    } else {
      g_textureControl.Release(character_[m]);  // not shown: nothing fades out
    }
    character_[m] = MOTextureHandle{};
  }

  character_[m] = g_textureControl.Load(nullptr, name, 0, 1);
  if (!character_[m]) {
    g_layerControl.FreeLayer(id);
    ClearEntry(position);  // the record describes the composed scene: no one stands there
    return;
  }
  const int32_t half = Half(character_[m]);
  MOLayer l;
  if (wasShown) {
    l = old;
    // Running animations go on with their duration less startTime, and a layer without any gets
    // 200 ms. A delayed start keeps its full duration, and KeepWaitLeft shortens its wait.
    if (!(l.flags & kLayerDelayedStart)) l.duration = l.flags ? l.duration - l.startTime : kCharacterFadeMs;
    KeepWaitLeft(l);
    // The centre stays: widths are unsigned, the difference is not.
    const int32_t grow = static_cast<int32_t>(TextureWidth(character_[m])) - static_cast<int32_t>(old.width);
    // An old picture 400 wide at x 312 is centred on 512. For one 500 wide, grow is 100 and x
    // becomes 262, and 262 + 250 is 512 again.
    l.x -= static_cast<float>(grow / 2);
  } else {
    l.x = kCentreX[m] - static_cast<float>(half);
    l.y = 0;
  }
  l.id = id;
  l.group = kGroupScene;
  l.alpha = 1;
  ShowPicture(l, character_[m]);
  l.zoomNow = 1;
  g_layerControl.SetLayer(&l);
  SetEntry(position, name, static_cast<double>(l.x) + half, l.y);
}

// x is the wanted centre and y the top. Nothing happens for an empty slot, and while the game
// skips, the move takes no time.
void MOSysDrawEffect::MoveCharacter(int position, float x, float y, uint8_t atOnce, int32_t ms,
                                    uint8_t afterimages) {
  const int m = SlotOfPosition(position);
  if (m < 0 || !character_[m]) return;
  if (Skipping()) ms = 0;
  const int id = CharacterLayerId(m);
  const int32_t half = Half(character_[m]);
  const float left = x - static_cast<float>(half);

  if (atOnce == 1) {
    // Starts from a cleared record, so fades, shakes and waits of the live layer are dropped.
    MOLayer l = PictureLayer(id, character_[m]);
    l.group = kGroupScene;
    l.alpha = 1;
    // Placed where asked: of a running move or zoom only the zoom is kept.
    l.x = left;
    l.y = y;
    SyncLayerZoom(&l);
    g_layerControl.SetLayer(&l);
    SetEntryPosition(position, static_cast<double>(l.x) + half, l.y);
    return;
  }

  // From where it stands, keeping its other animations.
  MOLayer l = LiveLayer(id);
  l.group = kGroupScene;
  l.alpha = 1;
  ShowPicture(l, character_[m]);
  KeepWaitLeft(l);
  SyncLayerState(&l);
  // The target of a running zoom was put into scale by the call above, so zoomNow starts again
  // from 1.
  l.zoomNow = 1;
  l.targetX = left;
  l.targetY = y;
  l.duration = static_cast<uint32_t>(ms);
  l.targetAlpha = 1;
  // Added to the flags rather than assigned, so a fade or wait already running goes on beside the
  // move.
  l.flags |= kLayerMove;
  // Copied before submitting, because SetLayer turns the delay into a clock time; the afterimages
  // need the record as it was.
  const MOLayer start = l;
  g_layerControl.SetLayer(&l);
  SetEntryPosition(position, static_cast<double>(left) + half, y);
  if (afterimages != 1) return;

  for (int i = 0; i < 2; ++i) {
    MOLayer a = start;
    a.id = i == 0 ? CopyId(m) : AfterimageId(m);
    // The previous picture's outgoing copy is overwritten: its picture goes back now.
    const MOLayer& there = LiveLayer(a.id);
    // An earlier afterimage on this id fails the group test: it only repeats a picture and must
    // not release one.
    if (previousCharacter_[m] && there.texture == previousCharacter_[m] && there.group == kGroupOutgoingCharacters) {
      g_textureControl.Release(previousCharacter_[m]);
      previousCharacter_[m] = MOTextureHandle{};
    }
    a.group = kGroupBlur;
    a.alpha = 0.5f;
    a.color[3] = 128;
    a.flags = kLayerDelayedStart | kLayerMove;
    // Both follow the same path half transparent, slightly late: in a move of 600 ms they start
    // after 20 and 60 ms.
    a.delay = static_cast<uint32_t>(i == 0 ? ms / 30 : ms / 10);
    g_layerControl.SetLayer(&a);
  }
}

void MOSysDrawEffect::ZoomCharacter(int position, float fx, float fy, float zoom, int32_t ms) {
  const int m = SlotOfPosition(position);
  if (m < 0 || !character_[m]) return;
  MOLayer& c = LiveLayer(CharacterLayerId(m));
  if (!c.inUse) return;
  const float r = zoom / ZoomOf(c);
  // The same arithmetic as ZoomSceneAt for a single character: from zoom 1 to 2 with fx -50, one
  // at x 100 goes to 150.
  const float tx = fx + r * c.x, ty = fy + r * c.y;
  StartZoom(c, zoom, ms, tx, ty);
  if (MOSaveSlot* record = Record()) {
    record->characterX[position] = Trunc(tx);
    record->characterY[position] = Trunc(ty);
    record->characterZoom[position] = zoom;
  }
}

// ---- cut-ins ---------------------------------------------------------------------

void MOSysDrawEffect::CutIn(MOLayer* record, const char* name) {
  // The caller's record supplies place, timing and animation, with an id counted from the first
  // cut-in layer. It is changed in place, and its id becomes the table's, so a record that was
  // shown must not be passed again with that id.
  if (!record) return;
  const int id = record->id + kLayerCutInFirst;
  MOLayer* there = g_layerControl.GetLayer(id);
  if (!there) return;
  // Loaded before the old cut-in is touched, so a missing picture leaves what stands there, and
  // the caller's record, unchanged.
  const MOTextureHandle texture = g_textureControl.Load(nullptr, name, 0, 1);
  if (!texture) return;  // no picture: nothing to show
  // A cut-in standing there (or freed and not yet given back) is replaced:
  // its picture goes back.
  if (there->group == kGroupScene && there->texture && (there->inUse || there->releaseTexture)) {
    g_textureControl.Release(there->texture);
    there->texture = MOTextureHandle{};
  }
  const plat::gfx::Texture* t = g_textureControl.GetTexture(texture);
  record->texture = texture;
  record->id = id;
  record->visible = 1;
  record->color[0] = record->color[1] = record->color[2] = record->color[3] = 255;
  record->sourceX = 0;
  record->sourceY = 1;  // one texel row down
  record->sourceWidth = t->Width();
  record->sourceHeight = t->Height();
  record->group = kGroupScene;
  // The integer division comes before the cast: a duration of 500 gives 62, not 62.5.
  record->fixedTickCount = static_cast<float>(record->duration / 8);
  g_layerControl.SetLayer(record);
}

void MOSysDrawEffect::CutOut(const MOLayer* record) {
  if (!record) return;
  // The id is again counted from the first cut-in layer, not the value CutIn wrote back.
  const MOLayer* live = g_layerControl.GetLayer(record->id + kLayerCutInFirst);
  if (!live || !live->inUse) return;
  MOLayer l = *live;
  l.x = l.targetX;  // where the cut-in went
  l.y = l.targetY;
  l.targetX = record->targetX;
  l.targetY = record->targetY;
  l.duration = record->duration;
  l.fixedTickCount = static_cast<float>(record->duration / 8);
  l.elapsedTicks = 0;  // the ticks of the cut-in's own move do not count
  l.flags = kLayerFading | kLayerFadeOut | kLayerMove;
  // This class keeps no handle for a cut-in, so the layer itself has to give the picture back when
  // the fade ends.
  l.releaseTexture = 1;
  l.targetAlpha = 0;
  g_layerControl.SetLayer(&l);
}

bool MOSysDrawEffect::IsBusy() const {
  // The mask group need not be asked: in a mask transition the outgoing group waits for the whole
  // duration. A running colour fill counts too, since it belongs to that group.
  return g_layerControl.IsGroupBusy(kGroupOutgoing) || g_layerControl.IsGroupBusy(kGroupOutgoingCharacters) ||
         g_layerControl.IsGroupBusy(kGroupScene) || g_layerControl.IsGroupBusy(kGroupBlur);
}

// ---- transitions -----------------------------------------------------------------

void MOSysDrawEffect::RunTransition(const MOTransition* t) {
  // Works on the scene as already set up: the old pictures must be in the outgoing group before
  // this call. A cut is a cross-fade of 10 ms that ignores the duration, and an unknown type
  // becomes a normal cross-fade.
  if (!t) return;
  const int32_t d = t->duration;
  switch (t->type) {
    case kTransCut: TransCrossFade(kCutMs); break;
    case kTransSlideDown: TransSlideDown(d); break;
    case kTransSlideUp: TransSlideUp(d); break;
    case kTransSlideRight: TransSlideRight(d); break;
    case kTransSlideLeft: TransSlideLeft(d); break;
    case kTransTilesRandomLarge: TransTilesRandomLarge(d); break;
    case kTransTilesRandom: TransTilesRandom(d); break;
    case kTransTilesRaster: TransTilesRaster(d); break;
    case kTransTilesSpiral: TransTilesSpiral(d); break;
    case kTransStripsLeftRight: TransStripsLeftRight(d); break;
    case kTransWipeLeftToRight: TransWipeLeftToRight(d); break;
    case kTransStripsTopBottom: TransStripsTopBottom(d); break;
    case kTransBoxOpen: TransBoxOpen(d); break;
    case kTransStripsZoom4: TransStripsZoom4(d); break;
    case kTransStripsZoom8: TransStripsZoom8(d); break;
    case kTransColorFill: ColorFill(d, t->red, t->green, t->blue, t->alphaStart, t->alphaEnd); break;
    case kTransRotate: TransRotate(d, t->angle); break;
    case kTransShake:
      if (t->shakeUnseeded == 0) ShakeSceneSeeded(t->shakeX, t->shakeY, d, t->shakeInterval);
      else ShakeScene(t->shakeX, t->shakeY, d, t->shakeInterval);
      break;
    default: TransCrossFade(d); break;
  }
}

void MOSysDrawEffect::TransCrossFade(int32_t ms) {
  // The new scene is whole after 10 ms, under the old one fading out.
  g_layerControl.FadeOutGroup(kGroupOutgoing, static_cast<uint32_t>(ms), 0, 0);
  g_layerControl.FadeInGroup(kGroupScene, kSceneFadeInMs);
}

void MOSysDrawEffect::TransSlideDown(int32_t ms) { Slide(ms, 0, 768); }
void MOSysDrawEffect::TransSlideUp(int32_t ms) { Slide(ms, 0, -770); }
void MOSysDrawEffect::TransSlideRight(int32_t ms) { Slide(ms, 1024, 0); }
void MOSysDrawEffect::TransSlideLeft(int32_t ms) { Slide(ms, -1024, 0); }

void MOSysDrawEffect::TransRotate(int32_t ms, float angle) {
  g_layerControl.RotateGroup(kGroupOutgoing, static_cast<uint32_t>(ms), angle);
  g_layerControl.FadeOutGroup(kGroupOutgoing, static_cast<uint32_t>(ms), 0, 0);
  // The new scene takes the full time here, so both scenes are seen blending during the turn.
  g_layerControl.FadeInGroup(kGroupScene, static_cast<uint32_t>(ms));
}

void MOSysDrawEffect::MaskTransition(int32_t ms) {
  // The old scene stands until ms has passed, then vanishes in one tick.
  g_layerControl.FadeOutGroupDelayed(kGroupOutgoing, static_cast<uint32_t>(ms), 0);
  // Masks are submitted before this. Each one that appears cuts a hole in the old scene, through
  // which the finished new scene shows. They are not freed here but by the next change of
  // background or character.
  g_layerControl.FadeInGroup(kGroupScene, kSceneFadeInMs);
}

void MOSysDrawEffect::TransTilesRandomLarge(int32_t ms) {
  const int32_t step = ms / 64;
  // Each tile draws on its own, so several may appear together. For 1000 ms the step is 15 and the
  // latest possible delay 63 x 15 = 945, inside the duration. Below 64 ms the step is 0 and all
  // appear at once.
  SubmitTiles(8, 8, [step](int, int) { return step * (plat::Random() % 64); });
  MaskTransition(ms);
}

void MOSysDrawEffect::TransTilesRandom(int32_t ms) {
  const int32_t step = ms / 256;
  SubmitTiles(16, 16, [step](int, int) { return step * (plat::Random() % 256); });
  MaskTransition(ms);
}

void MOSysDrawEffect::TransTilesRaster(int32_t ms) {
  // Rounding down keeps the last tile within the time: 1000 ms gives a step of 3, and tile 255
  // appears at 765.
  const int32_t step = ms / 256;
  SubmitTiles(16, 16, [step](int row, int col) { return step * (16 * row + col); });
  MaskTransition(ms);
}

void MOSysDrawEffect::TransTilesSpiral(int32_t ms) {
  // Built on the first use and then shared; being static, it needs no capture in the lambda.
  static const Spiral spiral;
  const int32_t step = ms / 256;
  SubmitTiles(16, 16, [step](int row, int col) { return step * spiral.order[row][col]; });
  MaskTransition(ms);
}

void MOSysDrawEffect::TransStripsLeftRight(int32_t ms) {
  const int32_t step = ms / 32;
  for (int k = 0; k < 16; ++k) {
    // The left series covers x 0, 64 up to 960, the right one 992, 928 down to 32, so the two pass
    // through each other and fill all 32 columns. With 960 ms the step is 30 and the last pair
    // appears at 450.
    SubmitMask(kLayerMaskFirst + 2 * k, 64.0f * k, 0, 32, 768, k * step);
    SubmitMask(kLayerMaskFirst + 1 + 2 * k, 992.0f - 64.0f * k, 0, 32, 768, k * step);
  }
  MaskTransition(ms);
}

void MOSysDrawEffect::TransWipeLeftToRight(int32_t ms) {
  const int32_t step = ms / 32;
  // With 960 ms the step is 30, and the last bar, at x 992, appears at 930.
  for (int b = 0; b < 32; ++b) SubmitMask(kLayerMaskFirst + b, 32.0f * b, 0, 32, 768, b * step);
  MaskTransition(ms);
}

void MOSysDrawEffect::TransStripsTopBottom(int32_t ms) {
  const int32_t step = ms / 24;
  for (int k = 0; k < 12; ++k) {
    // Strips from the top lie at y 0 to 704, those from the bottom at 736 down to 32, filling all
    // 24 rows. With 960 ms the last pair appears after 11 x 40 = 440.
    SubmitMask(kLayerMaskFirst + 2 * k, 0, 64.0f * k, 1024, 32, k * step);
    SubmitMask(kLayerMaskFirst + 1 + 2 * k, 0, 736.0f - 64.0f * k, 1024, 32, k * step);
  }
  MaskTransition(ms);
}

void MOSysDrawEffect::TransBoxOpen(int32_t ms) {
  const int32_t step = ms / 32;
  for (int b = 0; b < 32; ++b) {
    const int s = b + 1;
    // Each box is centred on (512, 384) and covers the one before: the first is 32 x 24 at (496,
    // 372), the last the whole canvas from (0, 0).
    SubmitMask(kLayerMaskFirst + b, 512.0f - 16.0f * s, 384.0f - 12.0f * s, 32u * s, 24u * s, b * step);
  }
  MaskTransition(ms);
}

void MOSysDrawEffect::TransStripsZoom4(int32_t ms) {
  // Bars 10 wide grow to 40 over a spacing of 36, so neighbours overlap and leave no gap. Bar 28,
  // at x 1008, already reaches past the right edge.
  for (int b = 0; b < 31; ++b) SubmitMask(kLayerMaskFirst + b, 36.0f * b, 0, 10, 768, 1, 4, ms);
  MaskTransition(ms);
}

void MOSysDrawEffect::TransStripsZoom8(int32_t ms) {
  const int32_t step = ms / 64;
  // Bars 9 wide grow to 72 over a spacing of 32, each starting a step later. With 640 ms the last
  // starts at 310 and is still growing when the old scene vanishes at 640.
  for (int b = 0; b < 32; ++b) SubmitMask(kLayerMaskFirst + b, 32.0f * b, 0, 9, 768, b * step, 8, ms);
  MaskTransition(ms);
}

void MOSysDrawEffect::ColorFill(int32_t ms, uint8_t red, uint8_t green, uint8_t blue, uint8_t from, uint8_t to) {
  MOLayer f;
  f.id = kLayerColorFill;
  f.group = kGroupOutgoing;  // removed with the old scene by the next transition
  f.width = static_cast<uint32_t>(kCanvasWidth);
  f.height = static_cast<uint32_t>(kCanvasHeight);
  f.visible = 1;
  f.color[0] = red;
  f.color[1] = green;
  f.color[2] = blue;
  // Without a duration the fill stands at its final opacity at once and needs no animation.
  if (ms == 0) {
    f.color[3] = to;
    f.alpha = f.targetAlpha = to / 255.0f;
  } else {
    f.color[3] = from;
    f.alpha = from / 255.0f;
    f.targetAlpha = to / 255.0f;
    // Equal opacities set no flag, so the fill just stands at that value.
    f.flags = to > from ? kLayerFading | kLayerFadeIn : to < from ? kLayerFading | kLayerFadeOut : 0;
    f.duration = static_cast<uint32_t>(ms);
  }
  g_layerControl.SetLayer(&f);
}

void MOSysDrawEffect::ShakeSceneSeeded(float amplitudeX, float amplitudeY, int32_t ticks, int32_t interval) {
  // One seed for every layer: the scene shakes as one. A seed of 0 would
  // mean the running sequence, so a clock reading 0 counts as 1.
  const uint32_t now = plat::TimeMs();
  Shake(amplitudeX, amplitudeY, ticks, interval, static_cast<int32_t>(now ? now : 1));
}

void MOSysDrawEffect::ShakeScene(float amplitudeX, float amplitudeY, int32_t ticks, int32_t interval) {
  // Seed 0 makes the layers draw from the running random sequence, so they need not shake alike.
  Shake(amplitudeX, amplitudeY, ticks, interval, 0);
}

void MOSysDrawEffect::Shake(float amplitudeX, float amplitudeY, int32_t ticks, int32_t interval, int32_t seed) {
  if (!background_) return;
  auto shake = [&](int id) {
    MOLayer& l = LiveLayer(id);
    if (!l.inUse) return;
    l.flags = kShakeFlags;  // other animations are dropped
    l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255;
    l.startTime = 0;
    l.duration = static_cast<uint32_t>(ticks);
    l.delay = 0;
    l.shakeAmplitudeX = amplitudeX;
    l.shakeAmplitudeY = amplitudeY;
    // The shake swings about the place the layer has now; a move cut off by the new flags is not
    // carried to its target.
    l.shakeBaseX = l.x;
    l.shakeBaseY = l.y;
    l.shakeDuration = static_cast<float>(ticks);
    l.shakeElapsed = 0;
    l.shakeStepsDone = 0;
    l.shakeTicksPerStep = interval;
    l.shakeSeed = seed;
    g_layerControl.SetLayer(&l);
  };
  shake(kLayerBackground);
  // Cut-ins are not shaken, just the background and the characters held.
  for (int m = 0; m < kPositionCount; ++m)
    if (character_[m]) shake(CharacterLayerId(m));
}
