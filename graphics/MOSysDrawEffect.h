// The scene composer: one background, up to five characters at fixed
// positions, cut-ins, zooms of the scene or of one character, blurred copies
// of a new background, and the transitions between an old and a new scene.
//
// A scene change is prepared first: the new background and characters are
// submitted invisible in group 100, the old ones are moved into the outgoing
// band (group 101, ids 1000 to 1044); a transition then fades, slides or
// masks the old scene away while the new one fades in. What is composed is
// written into the running game's record so that a loaded game can rebuild
// it with the same operations.
//
// Textures: the composer holds one reference for each current and each
// previous picture (the previous ones belong to the outgoing layers). Layers
// that only repeat a picture (blur copies, afterimages) hold no reference of
// their own and draw nothing once the picture is given back.
//
// Character positions 0 to 4 (left to right on the screen) map to slots:
//
//   position  slot  centre x  layer  copy/afterimage  afterimage  outgoing
//   0         0     128       639    640              641         1035
//   1         4     328       655    656              657         1039
//   2         2     512       647    648              649         1037
//   3         3     738       651    652              653         1038
//   4         1     896       643    644              645         1036
//
// Positions and slots outside 0 to 4 are ignored.
#pragma once

#include <cstdint>

#include "graphics/MOBlurParams.h"
#include "graphics/MOLayer.h"
#include "graphics/MOTextureHandle.h"
#include "graphics/MOTransition.h"

class MOSysDrawEffect {
 public:
  static constexpr int kPositionCount = 5;

  MOSysDrawEffect();
  // Clear.
  virtual ~MOSysDrawEffect();
  MOSysDrawEffect(const MOSysDrawEffect&) = delete;
  MOSysDrawEffect& operator=(const MOSysDrawEffect&) = delete;

  // The slot of a character position, -1 outside 0 to 4.
  static int SlotOfPosition(int position);
  // Centre x of a slot (0 outside 0 to 4).
  static float CentreX(int slot);
  static int CharacterLayerId(int slot) { return 639 + 4 * slot; }

  // Frees the scene's layer groups (101, 100, 110) and gives back every
  // picture the composer still holds.
  void Clear();

  // --- background ---
  // A new background, submitted invisible for the next transition; the old
  // background and characters go to the outgoing band. Unless no-save, the
  // record gets the name and the position (0, 0). A picture that does not
  // load leaves no background.
  void SetBackground(const char* name, bool noSave, const MOBlurParams* blur);
  // Swaps the background's picture at once, without a transition.
  void ReplaceBackground(const char* name);
  // Moves layer 501 + n to (x, y), at once or over ms (0 while skipping).
  void MoveBackground(int n, float x, float y, uint8_t atOnce, int32_t ms);
  // Zooms the background about (512, a quarter of its height), the
  // characters standing on its bottom edge.
  void ZoomScene(float zoom, int32_t ms);
  // Zooms the background and every character towards fx + zoom x position.
  void ZoomSceneAt(float fx, float fy, float zoom, int32_t ms);

  // --- characters ---
  // Shows a character at a position (fading in over 200 ms), cross-fades the
  // one standing there, or with a null name removes it.
  void SetCharacter(const char* name, int position, bool noSave);
  // Cross-fades the picture of a slot; the centre stays.
  void ReplaceCharacter(const char* name, int slot, int position);
  // Moves a character's centre to x and its top to y, at once or over ms
  // (0 while skipping); with afterimages two translucent copies follow.
  void MoveCharacter(int position, float x, float y, uint8_t atOnce, int32_t ms, uint8_t afterimages);
  void ZoomCharacter(int position, float fx, float fy, float zoom, int32_t ms);

  // --- cut-ins: the record's id is the cut-in number n (layer 2150 + n) ---
  // Loads the picture into the record and submits it; the record's id
  // becomes the layer id. Nothing is shown when the picture does not load.
  void CutIn(MOLayer* record, const char* name);
  // Moves the cut-in on to the record's target while it fades out; it is
  // freed with its picture at the end.
  void CutOut(const MOLayer* record);

  // A transition, a scene move or a zoom is still running (groups 100, 101,
  // 102 and 110; shakes and endless rotations do not count).
  bool IsBusy() const;

  // --- transitions ---
  void RunTransition(const MOTransition* transition);
  void TransCrossFade(int32_t ms);
  void TransSlideDown(int32_t ms);
  void TransSlideUp(int32_t ms);
  void TransSlideRight(int32_t ms);
  void TransSlideLeft(int32_t ms);
  void TransRotate(int32_t ms, float angle);
  void TransTilesRandomLarge(int32_t ms);
  void TransTilesRandom(int32_t ms);
  void TransTilesRaster(int32_t ms);
  void TransTilesSpiral(int32_t ms);
  void TransStripsLeftRight(int32_t ms);
  void TransWipeLeftToRight(int32_t ms);
  void TransStripsTopBottom(int32_t ms);
  void TransBoxOpen(int32_t ms);
  void TransStripsZoom4(int32_t ms);
  void TransStripsZoom8(int32_t ms);
  // Layer 1499 over the scene, from alpha `from` to `to` (0 to 255) over ms;
  // with ms 0 at once at `to`.
  void ColorFill(int32_t ms, uint8_t red, uint8_t green, uint8_t blue, uint8_t from, uint8_t to);
  // Shakes the background and the characters for `ticks` 8 ms ticks, a new
  // offset every `interval` ticks: seeded, all layers by the same offsets;
  // unseeded, each layer by its own.
  void ShakeSceneSeeded(float amplitudeX, float amplitudeY, int32_t ticks, int32_t interval);
  void ShakeScene(float amplitudeX, float amplitudeY, int32_t ticks, int32_t interval);

  // The pictures held (for tests and tools).
  MOTextureHandle GetBackgroundTexture() const { return background_; }
  MOTextureHandle GetPreviousBackgroundTexture() const { return previousBackground_; }
  MOTextureHandle GetCharacterTexture(int slot) const;
  MOTextureHandle GetPreviousCharacterTexture(int slot) const;

  // Tests: forgets every picture without touching the layers.
  void ResetForTests();

 private:
  void PrepareCharacterTransition(int position);
  // Takes a running move and zoom of the live layer at their end state.
  void SyncLayerState(MOLayer* record);
  // Only the zoom part of SyncLayerState.
  void SyncLayerZoom(MOLayer* record);
  void Shake(float amplitudeX, float amplitudeY, int32_t ticks, int32_t interval, int32_t seed);
  void MaskTransition(int32_t ms);

  MOTextureHandle background_;
  MOTextureHandle previousBackground_;
  MOTextureHandle character_[kPositionCount];
  MOTextureHandle previousCharacter_[kPositionCount];
};

extern MOSysDrawEffect g_sysDrawEffect;
