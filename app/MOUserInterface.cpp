/*
 * Keeps a table of clickable parts and turns the hit test's result into looks, toggles and slider
 * or scrollbar values. Adding a part takes an entry, loads its sheet texture, submits a layer and
 * registers a hit rectangle under the part's id. Update then picks the sheet cell to show, and
 * OnClick changes toggles or moves a knob or thumb. A slider's or scrollbar's value is stored
 * nowhere: GetValue derives it from where the knob or thumb stands, and SetValue moves that. Layer
 * ids come from entry indexes, so entries are reused in place and never shifted.
 */
#include "app/MOUserInterface.h"

#include <cmath>
#include <cstring>

#include "app/MODisplayMode.h"
#include "app/MOInputControl.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"
#include "platform/SjisText.h"

namespace {

constexpr int32_t kLayerTopBandFirst = 5215;
constexpr int32_t kLayerPartsFirst = 2315;
// While the input control reports this key, Update passes the part under the cursor to OnClick on
// each call, so a knob or thumb follows the cursor.
constexpr int32_t kCodeDrag = 277;

// Copies at most size - 1 bytes, never splitting a double-byte character.
void CopyBounded(char* dst, size_t size, const char* src) {
  // Counts whole characters and stops when the next would leave no room for the NUL. With size 260
  // and n at 258, a double-byte character gives 260 and is dropped, while a single byte gives 259
  // and fits. A null src leaves an empty string; size must be at least 1.
  size_t n = 0;
  if (src) {
    const size_t len = std::strlen(src);
    while (n < len) {
      const size_t c = plat::SjisCharLen(src, n, len);
      if (n + c >= size) break;
      n += c;
    }
    std::memcpy(dst, src, n);
  }
  dst[n] = '\0';
}

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// A top-band part's layer: 5215 + entry index, stepping over the movie layer
// 5298 and the curtain 5299.
int32_t TopBandLayer(int32_t index) {
  // Index 82 gives 5297; index 83 would give 5298 and becomes 5300. Later indexes shift by the
  // same 2, so no two entries share a layer.
  int32_t id = kLayerTopBandFirst + index;
  return id >= kLayerMovieHigh ? id + 2 : id;
}

// Drawn size and source size are separate, so a scaled button stretches its sheet cell.
MOLayer MakeLayer(int32_t id, float x, float y, uint32_t width, uint32_t height, float sourceX, float sourceY,
                  uint32_t sourceWidth, uint32_t sourceHeight, MOTextureHandle texture) {
  MOLayer l;
  l.id = id;
  l.inUse = 1;
  l.visible = 1;
  l.group = MOUserInterface::kGroup;
  l.x = x;
  l.y = y;
  l.width = width;
  l.height = height;
  l.alpha = 1.0f;
  l.sourceX = static_cast<uint32_t>(Trunc(sourceX));
  l.sourceY = static_cast<uint32_t>(Trunc(sourceY));
  l.sourceWidth = sourceWidth;
  l.sourceHeight = sourceHeight;
  l.texture = texture;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255.0f;
  return l;
}

// 0 when the texture is not there, which makes AddButton lay its cells out side by side.
uint32_t TextureHeight(MOTextureHandle texture) {
  const plat::gfx::Texture* t = g_textureControl.GetTexture(texture);
  return t ? t->Height() : 0;
}

}  // namespace

MOUserInterface::MOUserInterface() { Init(); }

// Only forgets the entries; layers and textures are given back by Remove and RemoveAll.
void MOUserInterface::Init() {
  for (MOUIPart& p : entries_) ClearEntry(p);
  count_ = 0;
}

void MOUserInterface::ClearEntry(MOUIPart& part) { part = MOUIPart{}; }

// The entry comes back cleared but not yet in use, so the caller must set inUse before the next
// call or the same entry is handed out again. A reused entry also brings back its old index and
// with it the layer id built from it.
int32_t MOUserInterface::AllocEntry() {
  for (int32_t i = 0; i < count_; ++i)
    if (!entries_[i].inUse) {
      ClearEntry(entries_[i]);
      return i;
    }
  if (count_ >= kEntryCount) return -1;
  ClearEntry(entries_[count_]);
  return count_++;
}

MOUIPart* MOUserInterface::Find(int32_t id) {
  const int32_t i = FindEntry(id);
  return i < 0 ? nullptr : &entries_[i];
}

// Locked entries are found too, so values and states can still be read and set on a locked screen.
// Sub-parts are passed over because their hitId stays 0 and could match a real id.
int32_t MOUserInterface::FindEntry(int32_t id) const {
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].inUse && !entries_[i].subPart && entries_[i].hitId == id) return i;
  return -1;
}

void MOUserInterface::AddButton(int32_t id, float x, float y, int32_t width, int32_t height, float sheetX,
                                float sheetY, const char* textureName, int32_t toggle, int32_t group,
                                int32_t parameter, const char* text, uint8_t topBand, double scale,
                                int32_t layerOffset) {
  const int32_t index = AllocEntry();
  if (index < 0) return;
  MOUIPart& p = entries_[index];
  p.kind = kKindButton;
  p.hitId = id;
  p.radioGroup = group;
  p.toggle = toggle;
  p.x = x;
  p.y = y;
  // The scale applies to the drawn size and the hit rectangle; the cells below are measured with
  // the unscaled size.
  p.width = Trunc(width * scale);
  p.height = Trunc(height * scale);
  p.layer = topBand ? TopBandLayer(index) : kLayerPartsFirst + layerOffset + index;
  p.inUse = 1;
  p.parameter = parameter;
  if (text) CopyBounded(p.text, sizeof p.text, text);
  CopyBounded(p.textureName, sizeof p.textureName, textureName);
  p.texture = g_textureControl.Load(nullptr, p.textureName, 0, 1);

  p.cells[0][0] = sheetX;
  p.cells[0][1] = sheetY;
  // Chooses between cells stacked downwards and cells in a row, 2 pixels apart either way. For a
  // 280 by 100 button at (2, 624) the texture must be taller than 624 + 200 + 2 = 826: then the
  // rows start at 624, 726 and 828, otherwise the columns start at 2, 284 and 566.
  if (static_cast<double>(TextureHeight(p.texture)) > double{sheetY} + 2.0 * height + 2.0) {
    p.cells[1][0] = sheetX;
    p.cells[1][1] = sheetY + static_cast<float>(height + 2);
    p.cells[2][0] = sheetX;
    p.cells[2][1] = sheetY + static_cast<float>(2 * height + 4);
  } else {
    p.cells[1][0] = sheetX + static_cast<float>(width + 2);
    p.cells[1][1] = sheetY;
    p.cells[2][0] = sheetX + static_cast<float>(2 * width + 4);
    p.cells[2][1] = sheetY;
  }

  MOLayer l = MakeLayer(p.layer, x, y, static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), sheetX,
                        sheetY, static_cast<uint32_t>(width), static_cast<uint32_t>(height), p.texture);
  g_layerControl.SetLayer(&l);
  // Hit rectangles are in screen coordinates, so x is converted from the canvas; y is used as it
  // is.
  g_inputControl.SetHitRect(id, Trunc(CanvasToScreenX(x)), Trunc(y), p.width, p.height);
}

int32_t MOUserInterface::AddTrack(int32_t kind, int32_t id, float x, float y, float partY, int32_t width,
                                  int32_t height, float sheetX, float sheetY, int32_t steps, const char* textureName) {
  const int32_t index = AllocEntry();
  if (index < 0) return -1;
  MOUIPart& t = entries_[index];
  t.kind = kind;
  // A track is neither a toggle nor in a radio group; 0, the field's default, would mean a toggle
  // that is off.
  t.toggle = -1;
  t.radioGroup = -1;
  t.hitId = id;
  t.x = x;
  t.y = partY;
  t.width = width;
  t.height = height;
  t.layer = kLayerPartsFirst + index;
  t.inUse = 1;
  t.steps = steps;
  CopyBounded(t.textureName, sizeof t.textureName, textureName);
  t.texture = g_textureControl.Load(nullptr, t.textureName, 0, 1);
  MOLayer l = MakeLayer(t.layer, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height), sheetX, sheetY,
                        static_cast<uint32_t>(width), static_cast<uint32_t>(height), t.texture);
  g_layerControl.SetLayer(&l);
  return index;
}

// The sub-part borrows the track's texture handle without another Load, so only the track's own
// handle is released on removal.
int32_t MOUserInterface::AddSubPart(int32_t kind, float x, float y, int32_t width, int32_t height,
                                    MOTextureHandle texture) {
  const int32_t index = AllocEntry();
  if (index < 0) return -1;
  MOUIPart& p = entries_[index];
  p.kind = kind;
  p.toggle = -1;
  p.radioGroup = -1;
  p.subPart = 1;
  p.inUse = 1;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.layer = kLayerPartsFirst + index;
  p.texture = texture;
  return index;
}

void MOUserInterface::AddSlider(int32_t id, float x, float y, int32_t width, int32_t height, float sheetX,
                                float sheetY, int32_t steps, const char* textureName, int32_t knobWidth,
                                int32_t knobHeight, float knobSheetX, float knobSheetY) {
  const int32_t index = AddTrack(kKindSlider, id, x, y, y, width, height, sheetX, sheetY, steps, textureName);
  if (index < 0) return;
  MOUIPart& t = entries_[index];
  t.cells[0][0] = t.cells[1][0] = t.cells[2][0] = sheetX;
  t.cells[0][1] = sheetY;
  t.cells[1][1] = sheetY + static_cast<float>(height + 2);
  t.cells[2][1] = sheetY + static_cast<float>(2 * height + 4);
  // Widened by half a knob on both sides so the knob can still be grabbed at the ends: a knob 21
  // wide starts the rectangle 10 pixels further left and adds 20 to its width.
  g_inputControl.SetHitRect(id, Trunc(CanvasToScreenX(x)) - (knobWidth - 1) / 2, Trunc(y), width + knobWidth - 1,
                            height);

  // The knob starts with its left edge on the track's, which GetValue reads as half a knob, not 0,
  // until SetValue places it. If the table is full the track stays without a knob, and its value
  // reads 0 and cannot be set.
  const int32_t knobIndex = AddSubPart(kKindSlider, x, y, knobWidth, knobHeight, t.texture);
  if (knobIndex < 0) return;
  MOUIPart& k = entries_[knobIndex];
  k.cells[0][0] = k.cells[1][0] = k.cells[2][0] = knobSheetX;
  k.cells[0][1] = knobSheetY;
  k.cells[1][1] = knobSheetY + static_cast<float>(knobHeight + 2);
  k.cells[2][1] = knobSheetY;
  MOLayer kl = MakeLayer(k.layer, x, y, static_cast<uint32_t>(knobWidth), static_cast<uint32_t>(knobHeight),
                         knobSheetX, knobSheetY, static_cast<uint32_t>(knobWidth), static_cast<uint32_t>(knobHeight),
                         t.texture);
  g_layerControl.SetLayer(&kl);
  t.linkedLayers[0] = k.layer;
  t.linkedEntry = knobIndex;
}

void MOUserInterface::AddScrollBar(int32_t id, float x, float y, int32_t width, int32_t height, float sheetX,
                                   float sheetY, int32_t steps, const char* textureName, int32_t trackLength,
                                   float trackOffset) {
  // Steps is a divisor here and in the value arithmetic, so it may not be 0.
  if (steps < 1) steps = 1;
  // The entry's y is the top of the thumb's run, trackOffset below the bar's drawn top; the layer
  // and the hit rectangle keep the full bar.
  const int32_t index = AddTrack(kKindScrollBar, id, x, y, static_cast<float>(Trunc(trackOffset)) + y, width,
                                 height, sheetX, sheetY, steps, textureName);
  if (index < 0) return;
  MOUIPart& t = entries_[index];
  t.trackLength = trackLength;
  t.cells[0][0] = sheetX;
  t.cells[1][0] = sheetX + static_cast<float>(width + 2);
  t.cells[2][0] = sheetX + static_cast<float>(2 * width + 4);
  t.cells[0][1] = t.cells[1][1] = t.cells[2][1] = sheetY;
  g_inputControl.SetHitRect(id, Trunc(CanvasToScreenX(x)), Trunc(y), width, height);

  // One step's share of the run; the thumb is 2 pixels shorter. A run of 400 with 8 steps gives 50
  // and a thumb of 48.
  const int32_t unit = trackLength / steps;
  const int32_t thumbIndex = AddSubPart(kKindScrollBar, x, y, width, unit - 2 > 0 ? unit - 2 : 0, t.texture);
  if (thumbIndex < 0) return;
  MOUIPart& th = entries_[thumbIndex];
  // The thumb is cut from the middle of the bar's second column: with height 420 and unit 50 it
  // starts 185 below sheetY. A single step takes it from the top of the run instead.
  const float thumbSourceY = steps > 1 ? sheetY + static_cast<float>(static_cast<uint32_t>(height - unit) >> 1)
                                       : sheetY + static_cast<float>(Trunc(trackOffset));
  th.cells[0][0] = sheetX + static_cast<float>(width + 2);
  th.cells[0][1] = thumbSourceY;
  MOLayer tl = MakeLayer(th.layer, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(th.height),
                         th.cells[0][0], thumbSourceY, static_cast<uint32_t>(width),
                         static_cast<uint32_t>(unit > 0 ? unit : 0), t.texture);
  g_layerControl.SetLayer(&tl);
  t.linkedLayers[0] = th.layer;
  t.linkedEntry = thumbIndex;

  // Cap 0 belongs above the thumb and cap 1 below it, and SetValue relies on that order in
  // linkedLayers. Both start at the bar's top until SetValue places them; a cap that found no
  // entry keeps its link at -1.
  for (int cap = 0; cap < 2; ++cap) {
    const int32_t capIndex = AddSubPart(kKindScrollBar, x + 5, y - 3, 30, 3, t.texture);
    if (capIndex < 0) return;
    const MOUIPart& c = entries_[capIndex];
    MOLayer cl = MakeLayer(c.layer, c.x, c.y, 30, 3, 2, cap == 0 ? 761.0f : 766.0f, 30, 3, t.texture);
    g_layerControl.SetLayer(&cl);
    entries_[index].linkedLayers[1 + cap] = c.layer;
  }
}

void MOUserInterface::Resubmit(int32_t layerId, float sourceX, float sourceY) {
  MOLayer* l = g_layerControl.GetLayer(layerId);
  if (!l) return;
  const uint32_t sx = static_cast<uint32_t>(Trunc(sourceX)), sy = static_cast<uint32_t>(Trunc(sourceY));
  // Update comes here for each unlocked part, so a layer already showing this cell at full opacity
  // is not submitted again.
  if (l->sourceX == sx && l->sourceY == sy && l->color[3] == 255.0f) return;
  l->sourceX = sx;
  l->sourceY = sy;
  l->color[0] = l->color[1] = l->color[2] = l->color[3] = 255.0f;
  g_layerControl.SetLayer(l);
}

void MOUserInterface::ResubmitAt(int32_t layerId, float x, float y) {
  MOLayer* l = g_layerControl.GetLayer(layerId);
  if (!l) return;
  l->x = x;
  l->y = y;
  l->color[0] = l->color[1] = l->color[2] = l->color[3] = 255.0f;
  g_layerControl.SetLayer(l);
}

void MOUserInterface::UpdateLook(MOUIPart& p, int32_t hitId) {
  MOUIPart* knob = p.kind == kKindSlider && p.linkedEntry >= 0 ? &entries_[p.linkedEntry] : nullptr;
  int cell;
  // Hover wins over selected, so a toggle that is on shows its hover cell while under the cursor.
  // With toggle -2 the look is left as it was.
  if (p.hitId == hitId) {
    if (p.toggle == -2) return;
    cell = 1;
  } else {
    cell = p.toggle == 1 ? 2 : 0;
  }
  p.state = cell;
  Resubmit(p.layer, p.cells[cell][0], p.cells[cell][1]);
  if (knob && cell != 2) {
    knob->state = cell;
    Resubmit(knob->layer, knob->cells[cell][0], knob->cells[cell][1]);
  }
}

// Only the thumb changes its look, by moving its source column and keeping its row. The offsets 42
// and 84 are the second and third columns of a bar 40 wide (width + 2 and 2 * width + 4).
void MOUserInterface::UpdateThumbLook(MOUIPart& p, int32_t hitId) {
  if (p.linkedEntry < 0) return;
  MOUIPart& thumb = entries_[p.linkedEntry];
  MOLayer* l = g_layerControl.GetLayer(thumb.layer);
  if (!l) return;
  if (p.hitId == hitId) {
    if (p.toggle == -2) return;
    p.state = 1;
    Resubmit(thumb.layer, static_cast<float>(Trunc(p.cells[0][0] + 84)), static_cast<float>(l->sourceY));
  } else if (p.toggle == 1) {
    p.state = 2;
  } else {
    p.state = 0;
    Resubmit(thumb.layer, static_cast<float>(Trunc(p.cells[0][0] + 42)), static_cast<float>(l->sourceY));
  }
}

void MOUserInterface::Update(int32_t hitId) {
  for (int32_t i = 0; i < count_; ++i) {
    MOUIPart& p = entries_[i];
    // Locked parts keep their last look and ignore drags.
    if (!p.inUse || p.locked || p.subPart) continue;
    switch (p.kind) {
      case kKindButton:
        UpdateLook(p, hitId);
        break;
      case kKindSlider:
        UpdateLook(p, hitId);
        if (g_inputControl.GetKey() == kCodeDrag && hitId == p.hitId) OnClick(p.hitId);
        break;
      case kKindScrollBar:
        UpdateThumbLook(p, hitId);
        if (g_inputControl.GetKey() == kCodeDrag && hitId == p.hitId) {
          OnClick(p.hitId);
          // Runs after OnClick has moved the thumb, so the hook reads the new value.
          if (scrollHook_) scrollHook_();
        }
        break;
      default:
        break;
    }
  }
}

bool MOUserInterface::OnClick(int32_t id) {
  MOUIPart* found = nullptr;
  for (int32_t i = 0; i < count_ && !found; ++i) {
    MOUIPart& p = entries_[i];
    if (p.inUse && !p.locked && !p.subPart && p.hitId == id) found = &p;
  }
  if (!found) return false;
  MOUIPart& p = *found;
  int32_t cx, cy;
  switch (p.kind) {
    case kKindButton:
      // A plain button has nothing to change; true only tells the caller that an unlocked part has
      // this id.
      if (p.toggle < 0) return true;
      if (p.toggle == 1) {
        // A selected radio button stays selected; only choosing another of its group turns it off.
        if (p.radioGroup >= 0) return true;
        p.state = 1;
        p.toggle = 0;
        return true;
      }
      // The whole group is switched off before this one is switched on, so at most one is on. The
      // others change their look at the next Update.
      if (p.radioGroup >= 0)
        for (int32_t i = 0; i < count_; ++i)
          if (entries_[i].radioGroup == p.radioGroup && !entries_[i].subPart) entries_[i].toggle = 0;
      p.state = 2;
      p.toggle = 1;
      return true;
    case kKindSlider: {
      if (p.linkedEntry < 0) return true;
      MOUIPart& knob = entries_[p.linkedEntry];
      MOInputControl::GetCursor(nullptr, &cx, &cy);
      const int32_t left = Trunc(CanvasToScreenX(0) + p.x);
      const int32_t right = left + p.width;
      // The cursor is held within the track, ends included, and the knob centred on it. On a track
      // 200 wide the value therefore runs from 0 to 200.
      const int32_t px = cx < left ? left : cx > right ? right : cx;
      knob.x = ScreenToCanvasX(static_cast<float>(px - (knob.width - 1) / 2));
      ResubmitAt(knob.layer, knob.x, knob.y);
      return true;
    }
    case kKindScrollBar: {
      if (p.trackLength <= 0) return true;
      MOInputControl::GetCursor(nullptr, &cx, &cy);
      const double top = p.y, bottom = p.y + p.trackLength - 1;
      const double py = cy < top ? top : cy > bottom ? bottom : cy;
      // Steps count from 1 at the top, while values count from 0 at the bottom. On a run of 400
      // with 8 steps, a cursor 120 below the top gives 2.4, so n = 3 and the value is 5. Holding
      // the cursor to the run's last pixel keeps n at 8 and the value at 0.
      const int32_t n = Trunc((py - top) * p.steps / p.trackLength) + 1;
      SetValue(id, p.steps - n);
      return true;
    }
    default:
      return false;
  }
}

int32_t MOUserInterface::GetState(int32_t id) {
  const MOUIPart* p = Find(id);
  return p ? p->state : -1;
}

// Unlike Find, this looks on past a locked entry to an unlocked one with the same id.
bool MOUserInterface::IsEnabled(int32_t id) {
  for (int32_t i = 0; i < count_; ++i) {
    const MOUIPart& p = entries_[i];
    if (p.inUse && !p.subPart && !p.locked && p.hitId == id) return true;
  }
  return false;
}

// 0 also stands for an unknown id or a part without knob or thumb.
int32_t MOUserInterface::GetValue(int32_t id) {
  const MOUIPart* p = Find(id);
  if (!p || p->linkedEntry < 0) return 0;
  const MOUIPart& linked = entries_[p->linkedEntry];
  if (p->kind == kKindSlider) {
    // The knob centre's offset from the track's left edge, in pixels.
    return static_cast<int32_t>(std::lround((linked.width - 1) / 2 + linked.x - p->x));
  }
  if (p->kind == kKindScrollBar && p->trackLength > 0) {
    // Multiplied before dividing, so whole positions stay whole.
    return p->steps - (Trunc((double{linked.y} - p->y) * p->steps / p->trackLength) + 1);
  }
  return 0;
}

void MOUserInterface::SetValue(int32_t id, int32_t value) {
  MOUIPart* p = Find(id);
  if (!p || p->linkedEntry < 0) return;
  MOUIPart& linked = entries_[p->linkedEntry];
  if (p->kind == kKindSlider) {
    // Uses the same whole-number half knob as GetValue, so a value set is read back unchanged.
    linked.x = p->x + static_cast<float>(value - (linked.width - 1) / 2);
    ResubmitAt(linked.layer, linked.x, linked.y);
  } else if (p->kind == kKindScrollBar && p->steps > 0) {
    // The extra 1 puts the thumb just past its step's border, so GetValue's truncation finds the
    // same step. With a run of 400, 7 steps and value 5, the thumb stands at 58 and reads back 5;
    // at 57 it would read 6. The value is not clamped, so callers keep it within 0..steps - 1.
    const double span = (static_cast<double>(value) + 1) * p->trackLength / p->steps;
    linked.y = static_cast<float>(Trunc(p->trackLength + double{p->y} + 1 - span));
    ResubmitAt(linked.layer, linked.x, linked.y);
    if (p->linkedLayers[1] >= 0) {
      MOLayer* cap = g_layerControl.GetLayer(p->linkedLayers[1]);
      if (cap) ResubmitAt(cap->id, cap->x, linked.y - 3);
    }
    if (p->linkedLayers[2] >= 0) {
      MOLayer* cap = g_layerControl.GetLayer(p->linkedLayers[2]);
      if (cap) ResubmitAt(cap->id, cap->x, linked.y + static_cast<float>(linked.height));
    }
  }
}

void MOUserInterface::ScrollUp(int32_t id) {
  const MOUIPart* p = Find(id);
  if (!p || p->kind != kKindScrollBar || p->linkedEntry < 0 || p->trackLength <= 0) return;
  // t is the number of whole steps above the thumb, so the present value is steps - 1 - t and
  // steps - t is one higher. At the top t is raised to 1, which leaves the highest value in place.
  // The scroll hook is not run from here.
  int32_t t = Trunc((double{entries_[p->linkedEntry].y} - p->y) * p->steps / p->trackLength);
  if (t <= 0) t = 1;
  SetValue(id, p->steps - t);
}

void MOUserInterface::ScrollDown(int32_t id) {
  const MOUIPart* p = Find(id);
  if (!p || p->kind != kKindScrollBar || p->linkedEntry < 0 || p->trackLength <= 0) return;
  const int32_t t = Trunc((double{entries_[p->linkedEntry].y} - p->y) * p->steps / p->trackLength);
  // One lower than the present value: with 8 steps and value 5, t is 2, c is 4 and the value
  // becomes 4. At the bottom t is 7 and c would be 9; cut back to 8, it keeps the value at 0.
  int32_t c = t + 2;
  if (c > p->steps) c -= 1;
  SetValue(id, p->steps - c);
}

// Parts added afterwards start unlocked, which is how the message box's buttons work over a locked
// screen: it locks first and adds them after.
void MOUserInterface::LockAll() {
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].inUse) entries_[i].locked = 1;
}

void MOUserInterface::RemoveAll() {
  for (int32_t i = 0; i < count_; ++i) {
    MOUIPart& p = entries_[i];
    // Sub-parts are skipped because their layers are freed through the track's links. Their
    // entries may stay marked in use beyond count_, which does no harm as AllocEntry clears an
    // entry before handing it out.
    if (!p.inUse || p.subPart) continue;
    g_layerControl.FreeLayer(p.layer);
    g_textureControl.Release(p.texture);
    for (int32_t linked : p.linkedLayers)
      if (linked >= 0) g_layerControl.FreeLayer(linked);
    ClearEntry(p);
  }
  count_ = 0;
}

// Removes each part with the id, not just the first. count_ does not shrink; the gaps are filled
// by AllocEntry.
void MOUserInterface::Remove(int32_t id) {
  for (int32_t i = 0; i < count_; ++i) {
    MOUIPart& p = entries_[i];
    if (!p.inUse || p.subPart || p.hitId != id) continue;
    g_inputControl.DisableHitRect(id);
    g_layerControl.FreeLayer(p.layer);
    g_textureControl.Release(p.texture);
    // The links are followed by layer id because end caps have no entry index stored in the track.
    // The track itself is cleared last, since clearing it wipes these links.
    for (int32_t linked : p.linkedLayers)
      if (linked >= 0) g_layerControl.FreeLayer(linked);
    // A slider's or scrollbar's sub-parts go with it, so their entries are reused.
    for (int32_t linked : p.linkedLayers)
      for (int32_t s = 0; linked >= 0 && s < count_; ++s)
        if (entries_[s].subPart && entries_[s].inUse && entries_[s].layer == linked) ClearEntry(entries_[s]);
    ClearEntry(p);
  }
}
