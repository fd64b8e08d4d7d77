// Picture, effect and animation instructions: background and characters,
// blurred copies, moves, zooms and the camera, cut-ins, transitions and
// shakes, weather and sprite-sheet animations.
#include <cmath>
#include <cstring>

#include "graphics/MOSysDrawEffect.h"
#include "scenario/MOSceOpcode.h"
#include "scenario/MOSceRunContext.h"

namespace {

// Decodes one picture, effect or animation instruction at a time from the scenario code and passes
// the result to the host, which does the drawing. MOSceRunPicture is the entry: MOSceExecute calls
// it after the flow and text groups, and it either handles the opcode or declines it. Operands are
// read from the shared cursor in the order they are stored, and only then does Acts() decide
// whether anything happens, so an instruction that is passed over still leaves the cursor on the
// next opcode. Camera, fill, shake, weather and low-numbered animations are also written to the
// game record alongside the host calls.
constexpr int kPositionCount = MOSysDrawEffect::kPositionCount;
constexpr int kCutInCount = 45;        // cut-in n uses layer 2150 + n
// Slots 0 to 9 have a place in the game record; slots 10 to 99 can play but are not recorded.
constexpr int kRecordedAnimeSlots = 10;
constexpr int kAnimeSlots = 100;

// Consumes exactly eight operands, so it must be called even when the instruction does not act.
// The three offsets lie on one line at one, two and three times distance * strength, with angle 0
// pointing along dy. Operands 90, 50 and 20 give strength 0.5 and distance 20, so dx is 10, 20 and
// 30 while dy stays about 0.
MOBlurParams ReadBlur(MOSceRunContext& c) {
  int32_t o[8];
  for (int32_t& v : o) v = c.sce.ReadOperand();
  MOBlurParams blur;
  blur.angle = o[0] * 0.017453292384743690;
  blur.strength = static_cast<float>(o[1]) / 100.0f;
  blur.distance = static_cast<float>(o[2]);
  for (int k = 1; k <= 3; ++k) {
    const float length = static_cast<float>(k) * blur.distance * blur.strength;
    blur.offsets[k - 1].dx = std::sin(blur.angle) * length;
    blur.offsets[k - 1].dy = std::cos(blur.angle) * length;
  }
  blur.durations[0] = o[3];
  blur.durations[1] = o[4];
  blur.durations[2] = o[5];
  blur.rotate = o[6];
  blur.degrees = static_cast<float>(o[7]) / 100.0f;
  return blur;
}

// Scales are stored in thousandths: 1500 becomes 1.5.
float Scale(uint32_t scale) { return static_cast<float>(static_cast<double>(scale) / 1000.0); }

// Changes the game record only; the visible move comes from the caller's own ZoomSceneAt call.
void SetCamera(MOSceRunContext& c, uint8_t on, float x, float y, uint32_t scale, uint32_t ms) {
  c.record->cameraZoomActive = on;
  c.record->cameraFocusX = x;
  c.record->cameraFocusY = y;
  c.record->cameraScale1000 = static_cast<int32_t>(scale);
  c.record->cameraZoomMs = static_cast<int32_t>(ms);
}

// Every operand is read before the range test, so a cut-in number of 45 or more is ignored without
// losing the place in the code.
void CutIn(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  const uint8_t n = sce.ReadU8();
  const uint16_t width = sce.ReadU16();
  const uint16_t height = sce.ReadU16();
  int32_t v[5];
  for (int32_t& x : v) x = sce.ReadOperand();
  const uint8_t fade = sce.ReadU8();
  const char* name = c.Text();
  if (!c.Acts() || n >= kCutInCount) return;
  MOLayer l;
  l.id = n;
  l.width = width;
  l.height = height;
  l.x = static_cast<float>(v[0]);
  l.y = static_cast<float>(v[1]);
  l.targetX = static_cast<float>(v[2]);
  l.targetY = static_cast<float>(v[3]);
  // A duration of 0 is replaced by 8.
  l.duration = v[4] == 0 ? 8u : static_cast<uint32_t>(v[4]);
  l.flags = 0x1;
  l.alpha = 1.0f;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255.0f;
  // With a fade the layer starts fully transparent and heads for alpha 1; without one it is opaque
  // from the start.
  if (fade == 1) {
    l.flags = 0x10000003;
    l.alpha = 0.0f;
    l.targetAlpha = 1.0f;
    l.color[3] = 0.0f;
  }
  c.host.CutIn(&l, name);
}

// Takes three operands where CutIn takes five, and no size or name: the layer is found by its
// number alone. The alpha target is set only when a fade is asked for.
void CutOut(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  const uint8_t n = sce.ReadU8();
  int32_t v[3];
  for (int32_t& x : v) x = sce.ReadOperand();
  const uint8_t fade = sce.ReadU8();
  if (!c.Acts() || n >= kCutInCount) return;
  MOLayer l;
  l.id = n;
  l.targetX = static_cast<float>(v[0]);
  l.targetY = static_cast<float>(v[1]);
  l.duration = v[2] == 0 ? 8u : static_cast<uint32_t>(v[2]);
  l.flags = 0x1;
  if (fade == 1) {
    l.flags = 0x10000005;
    l.targetAlpha = 0.0f;
  }
  c.host.CutOut(&l);
}

// Effect and EffectNowait: the transition with the effect speed and the skip
// mode applied to its type and duration.
void Transition(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  MOTransition t;
  t.type = sce.ReadU8();
  t.duration = c.ReadI32();
  const bool instant = c.system->effectSpeed == 2;
  // Skipping counts only when the instruction acts, and is not asked for when the effect speed
  // already makes transitions instant.
  const bool skipping = c.Acts() && !instant && c.Skipping();
  if (instant || skipping) t.duration = 0;
  // The type byte decides which operands follow, so it must keep its stored value until they are
  // read. Changing it to a cut before this switch would leave the operands of a fill, rotation or
  // shake unread, and the next step would take them for opcodes.
  switch (t.type) {
    case kTransColorFill:
      t.red = sce.ReadU8();
      t.green = sce.ReadU8();
      t.blue = sce.ReadU8();
      t.alphaStart = sce.ReadU8();
      t.alphaEnd = sce.ReadU8();
      break;
    case kTransRotate:
      t.angle = static_cast<float>(c.ReadI32()) / 1000.0f;
      break;
    case kTransShake:
      t.shakeInterval = c.ReadI32();
      t.shakeX = static_cast<float>(c.ReadI32());
      t.shakeY = static_cast<float>(c.ReadI32());
      t.shakeUnseeded = c.ReadI32();
      break;
    default:
      // Only types without operands of their own turn into a cut; fills, rotations and shakes keep
      // their type and just get duration 0.
      if (instant || skipping) t.type = kTransCut;
      break;
  }
  if (!c.Acts()) return;
  if (t.type == kTransColorFill) {
    c.record->fill[0] = t.red;
    c.record->fill[1] = t.green;
    c.record->fill[2] = t.blue;
    // The record keeps the alpha the fill ends on, not the one it starts from.
    c.record->fill[3] = t.alphaEnd;
  }
  if (t.type == kTransShake) c.record->shake = t;
  c.host.RunTransition(&t);
  // Mode 8 is one of the modes in which Step ends the pass, so the script waits for the effect;
  // EffectNowait runs straight on.
  if (c.opcode == kOpEffect) c.Request(8);
}

void AnimeStart(MOSceRunContext& c) {
  const char* name = c.Text();
  const int32_t slot = c.ReadI32();
  const int32_t x = c.ReadI32();
  const int32_t y = c.ReadI32();
  const int32_t width = c.ReadI32();
  const int32_t height = c.ReadI32();
  if (!c.Acts() || slot < 0 || slot >= kAnimeSlots) return;
  const uint8_t back = c.opcode == kOpAnimeStartBack ? 1 : 0;
  c.host.StartAnime(name, static_cast<float>(x), static_cast<float>(y), width, height, slot, back, 1.0);
  if (slot >= kRecordedAnimeSlots) return;
  MOSceCopyText(c.record->anime[slot], sizeof c.record->anime[slot], name);
  c.record->animeX[slot] = x;
  c.record->animeY[slot] = y;
  c.record->animeWidth[slot] = width;
  c.record->animeHeight[slot] = height;
  c.record->animeLowBand = back;
}

}  // namespace

// Marks the picture as seen and saves the system data only the first time. MOSceFindCG returns -1
// for a name not in the list and stays below the size of the seen table otherwise; an unlisted
// picture is still shown, just not marked.
bool MOSceMain::ShowFullCG(const char* name) {
  MOSceHost& host = MOSceHost::Get();
  const int32_t i = MOSceFindCG(host, name);
  MOSystemData* system = host.GetSystemData();
  if (i >= 0 && system && system->pictureSeen[i] == 0) {
    system->pictureSeen[i] = 1;
    host.SaveSystemData();
  }
  host.SetBackground(name, false, nullptr);
  return true;
}

// A null name is how kOpCgMidClear empties a position. The position is not checked here, so
// callers must keep it below kPositionCount.
bool MOSceMain::ShowCharacter(int32_t position, const char* name) {
  MOSceHost::Get().SetCharacter(name, position, false);
  return true;
}

bool MOSceMain::ReplaceCharacter(int32_t position, const char* name) {
  MOSceHost::Get().ReplaceCharacter(name, MOSysDrawEffect::SlotOfPosition(position), position);
  return true;
}

// Returns true once the opcode belongs to this group, even if nothing was done because Acts() was
// false or a number was out of range. False means no operand was read, so MOSceExecute can offer
// the opcode to the next group.
bool MOSceRunPicture(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  switch (c.opcode) {
    case kOpCgFull: {
      const char* name = c.Text();
      if (c.Acts()) sce.ShowFullCG(name);
      return true;
    }
    case kOpCgFullRep: {
      const char* name = c.Text();
      // Does not go through ShowFullCG, so this instruction sets no seen mark itself.
      if (c.Acts()) c.host.ReplaceBackground(name);
      return true;
    }
    case kOpCgFullMove: {
      const uint8_t n = sce.ReadU8();
      const int32_t x = sce.ReadOperand();
      const int32_t y = sce.ReadOperand();
      const uint8_t atOnce = sce.ReadU8();
      const int32_t ms = sce.ReadOperand();
      // Only layer 501 holds the background; other offsets reach other users' layers.
      if (c.Acts() && n == 0) c.host.MoveBackground(n, static_cast<float>(x), static_cast<float>(y), atOnce, ms);
      return true;
    }
    case kOpCgFullBokashi: {
      const char* name = c.Text();
      const MOBlurParams blur = ReadBlur(c);
      if (c.Acts()) c.host.SetBackground(name, false, &blur);
      return true;
    }
    case kOpCgMidAuto:
    case kOpCgMidReplace: {
      const uint8_t position = sce.ReadU8();
      const char* name = c.Text();
      if (!c.Acts() || position >= kPositionCount) return true;
      if (c.opcode == kOpCgMidAuto) {
        sce.ShowCharacter(position, name);
      } else {
        sce.ReplaceCharacter(position, name);
      }
      return true;
    }
    case kOpCgMidClear: {
      const uint8_t position = sce.ReadU8();
      if (c.Acts() && position < kPositionCount) sce.ShowCharacter(position, nullptr);
      return true;
    }
    case kOpCgMidShow:
      if (c.Acts()) c.Request(8);
      return true;
    case kOpCgMidMove:
    case kOpCgMidMoveBR: {
      const uint8_t position = sce.ReadU8();
      const int32_t x = sce.ReadOperand();
      const int32_t y = sce.ReadOperand();
      const uint8_t atOnce = sce.ReadU8();
      const bool afterimages = c.opcode == kOpCgMidMoveBR;
      // The two forms store the time differently: the afterimage form as a bare 32-bit value, the
      // plain one as an operand led by a kind byte. Reading one as the other would shift every
      // later instruction.
      const int32_t ms = afterimages ? c.ReadI32() : sce.ReadOperand();
      if (c.Acts() && position < kPositionCount) {
        c.host.MoveCharacter(position, static_cast<float>(x), static_cast<float>(y), atOnce, ms, afterimages ? 1 : 0);
      }
      return true;
    }
    case kOpCgMidBokashi: {
      const uint8_t position = sce.ReadU8();
      const char* name = c.Text();
      // Read only to move the cursor past the eight operands; the character is set without them.
      ReadBlur(c);
      if (c.Acts() && position < kPositionCount) c.host.SetCharacter(name, position, false);
      return true;
    }
    case kOpZoom: {
      const uint32_t scale = sce.ReadU32();
      const int32_t ms = c.ReadI32();
      if (!c.Acts()) return true;
      // While skipping, the zoom takes 0 ms, but mode 8 is requested all the same.
      c.host.ZoomScene(Scale(scale), c.Skipping() ? 0 : ms);
      c.Request(8);
      return true;
    }
    case kOpSizeMid: {
      const int32_t position = c.ReadI32();
      const int32_t x = c.ReadI32();
      const int32_t y = c.ReadI32();
      const uint32_t scale = sce.ReadU32();
      const int32_t ms = c.ReadI32();
      // The position is a signed 32-bit value here, so it needs the lower bound that the
      // byte-sized positions do without.
      if (c.Acts() && position >= 0 && position < kPositionCount) {
        c.host.ZoomCharacter(position, static_cast<float>(x), static_cast<float>(y), Scale(scale),
                             c.Skipping() ? 0 : ms);
      }
      return true;
    }
    case kOpMoveAll:
    case kOpZoomIn:
    case kOpMoveAllEnd: {
      const int32_t x = c.ReadI32();
      const int32_t y = c.ReadI32();
      const uint32_t scale = sce.ReadU32();
      const uint32_t ms = sce.ReadU32();
      if (!c.Acts()) return true;
      const float z = Scale(scale);
      float fx = static_cast<float>(x);
      float fy = static_cast<float>(y);
      if (c.opcode == kOpZoomIn) {
        // Turns a point of the 1024 by 768 screen into an offset: half of the growth in size,
        // minus the scaled point. With scale 2000 and the point (100, 50), z is 2, fx is 512 - 200
        // = 312 and fy is 384 - 100 = 284. The other two opcodes pass x and y on unchanged.
        fx = (z * 1024.0f - 1024.0f) / 2.0f - static_cast<float>(x) * z;
        fy = (z * 768.0f - 768.0f) / 2.0f - static_cast<float>(y) * z;
      }
      if (c.opcode == kOpMoveAllEnd) {
        // The end form clears the recorded camera but still moves the scene to its own target
        // below.
        SetCamera(c, 0, 0.0f, 0.0f, 0, 0);
      } else {
        // The script's own duration is recorded even when skipping makes the move immediate.
        SetCamera(c, 1, fx, fy, scale, ms);
      }
      c.host.ZoomSceneAt(fx, fy, z, c.Skipping() ? 0 : static_cast<int32_t>(ms));
      return true;
    }
    case kOpCutIn:
      CutIn(c);
      return true;
    case kOpCutOut:
      CutOut(c);
      return true;
    case kOpEffect:
    case kOpEffectNowait:
      Transition(c);
      return true;
    case kOpEffectShakeStop:
      if (c.Acts()) {
        // The recorded shake goes back to defaults along with the running one, so the record no
        // longer names a shake that has been stopped.
        c.record->shake = MOTransition{};
        MOTransition stop;
        stop.type = kTransShake;
        c.host.RunTransition(&stop);
      }
      return true;
    case kOpEffectBokashi: {
      const uint32_t a = sce.ReadU32();
      const uint32_t b = sce.ReadU32();
      const uint32_t d = sce.ReadU32();
      if (!c.Acts()) return true;
      // Three durations serve thirteen layers: the third is for layer 505 alone, while the others
      // alternate between the first two. With 100, 200 and 300, layer 503 gets 100, 504 gets 200,
      // 505 gets 300, 640 gets 100 and 641 gets 200.
      const struct {
        int32_t id;
        uint32_t ms;
      } fades[] = {{503, a}, {504, b}, {505, d}, {640, a}, {641, b}, {644, a}, {645, b},
                   {648, a}, {649, b}, {652, a}, {653, b}, {656, a}, {657, b}};
      for (const auto& f : fades) c.host.FadeOutLayer(f.id, f.ms, 0);
      return true;
    }
    case kOpColorFill:
    case kOpDark:
    case kOpLight: {
      const uint8_t r = sce.ReadU8();
      const uint8_t g = sce.ReadU8();
      const uint8_t b = sce.ReadU8();
      if (c.Acts()) sce.FillScreen(r, g, b);
      return true;
    }
    case kOpEnv: {
      const int32_t weather = c.ReadI32();
      // Only the record changes here; no host call is made.
      if (c.Acts()) c.record->weather = weather;
      return true;
    }
    case kOpEnvStop:
      if (c.Acts()) {
        c.record->weather = 0;
        c.host.StopWeather();
      }
      return true;
    // Unlike kOpEnvStop, this clears the record without telling the host to stop the weather.
    case kOpEnvStopNoRemove:
      if (c.Acts()) c.record->weather = 0;
      return true;
    case kOpAnimeStart:
    case kOpAnimeStartBack:
      AnimeStart(c);
      return true;
    case kOpAnimeStop: {
      const int32_t slot = c.ReadI32();
      if (!c.Acts() || slot < 0 || slot >= kAnimeSlots) return true;
      c.host.StopAnime(slot);
      // An empty name marks a recorded slot as unused; the slot's position and size may stay as
      // they were.
      if (slot < kRecordedAnimeSlots) c.record->anime[slot][0] = '\0';
      return true;
    }
    default:
      return false;
  }
}
