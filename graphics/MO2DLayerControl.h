// The table of 10,000 layers that everything on screen is made of. A layer's
// id is its index and its drawing order. Callers fill an MOLayer of their own
// and submit it; the table copies it, builds the quad and starts the
// animations its flags ask for, steps them once a frame by the frame ticks,
// and draws the layers in id order with the stencil rules of the mask
// transitions (masks 100 to 399 write the stencil, the outgoing scene
// 1000 to 1044 shows only where no mask was drawn).
//
// Operations that take an id ignore ids outside 0 to 9999. Everything runs on
// the user-interface thread except SignalMovieFrame.
#pragma once

#include <cstdint>

#include "graphics/MOLayer.h"
#include "graphics/MOLayerId.h"
#include "platform/GfxFrameSignal.h"

class MO2DLayerControl {
 public:
  MO2DLayerControl();
  virtual ~MO2DLayerControl();
  MO2DLayerControl(const MO2DLayerControl&) = delete;
  MO2DLayerControl& operator=(const MO2DLayerControl&) = delete;

  // --- submission ---
  // Copies the record into the table at its id (or, with auto-allocation and
  // the id taken, at a free id above it, written back into the record; -1 and
  // nothing submitted when no id is free), builds the quad from position,
  // size, scale, source rectangle and colour, and starts its animations.
  void SetLayer(MOLayer* layer);
  // The table's own record, for changing a live layer in place and then
  // submitting it again (SetLayer or StartAnimation); changes to in use,
  // visible, group and flags count from that submission. Null for a bad id.
  MOLayer* GetLayer(int id);
  // Steps and times of the flags of the table's record at the record's id.
  void StartAnimation(MOLayer* layer);
  // From start upwards the first id below 5300 not in use; else the highest
  // free id below 5300; -1 when 0 to 5299 are all in use.
  int FindFreeLayer(int start);
  // Not in use, not visible, no flags; the texture is kept.
  void FreeLayer(int id);
  // The layer forgets its texture without giving it back.
  void DetachTexture(int id);
  void FreeAllLayers();

  // --- one layer, and groups (in-use layers of the group unless said) ---
  void FadeOutLayer(int id, uint32_t ms, uint8_t releaseTexture);
  void FadeInLayer(int id, uint32_t ms);
  // alpha -1: only makes every record of the group visible.
  void SetGroupAlpha(int32_t group, float alpha);
  void MoveGroup(int32_t group, uint32_t ms, float dx, float dy);
  // Skips layers that are fading out.
  void FadeInGroup(int32_t group, uint32_t ms);
  // The delay has no effect.
  void FadeOutGroup(int32_t group, uint32_t ms, uint8_t releaseTexture, uint32_t delay);
  // Stands still for the delay, then vanishes in one tick and is freed.
  void FadeOutGroupDelayed(int32_t group, uint32_t delay, uint8_t releaseTexture);
  void RotateGroup(int32_t group, uint32_t ms, float degrees);
  // Frees the group's layers and gives their textures back; for the outgoing
  // scene (101) also the textures that freed records still hold.
  void FreeGroup(int32_t group);
  // Every record of the group, in use or not.
  void SetGroupVisible(int32_t group, uint8_t visible);
  // Any in-use layer of the group has a flag.
  bool IsGroupAnimating(int32_t group) const;
  // The same, not counting layers that only shake (no move) or whose only
  // animation left is an endless rotation.
  bool IsGroupBusy(int32_t group) const;

  // --- per frame ---
  void UpdateAndDraw();
  // Steps the animated layers 100 to 9999 by the frame ticks, gives back the
  // textures of layers that asked for it, and lists the layers to draw.
  void Update();
  void AnimateLayer(int id);
  // Draws the list. While a movie is open, drawing the movie layer first
  // waits at most 100 ms (platform clock) for a new frame.
  void Draw();
  // Any thread (the movie's): a new frame is in the movie texture.
  void SignalMovieFrame();
  // The frame-ready flag is up (a frame came that no drawing has waited for).
  bool IsMovieFrameReady() const { return movieFrame_.IsRaised(); }

  // The ids drawn by the last Draw would be these: ascending, ended by -1.
  const int32_t* GetDrawList() const { return drawList_; }

  // Tests: back to the constructed state.
  void ResetForTests();

 private:
  // The fields every scan reads, kept beside the records so that a scan over
  // all 10,000 touches 120 KB instead of the whole table. Refreshed from the
  // record by every operation that changes them.
  struct Hot {
    int32_t group;
    uint32_t flags;
    uint8_t inUse;
    uint8_t visible;
    uint8_t releaseTexture;
    uint8_t unused;
  };

  static bool ValidId(int id) { return id >= 0 && id < kLayerCount; }
  void Publish(int id);
  void BuildVertices(MOLayer& layer);
  // Submits the table's own record at its own id (even when it auto-allocates):
  // in use, quad built, animations started.
  void Resubmit(int id);
  void ReleaseLayerTexture(MOLayer& layer);

  MOLayer layers_[kLayerCount];
  Hot hot_[kLayerCount];
  int32_t drawList_[kLayerCount];
  plat::gfx::FrameSignal movieFrame_;
};

extern MO2DLayerControl g_layerControl;
