// Sprite-sheet animations: named frame animations cut from one picture, up
// to 100 running at once, each in a numbered slot that owns one layer and
// shows one cell of the sheet at a time. The definitions come from the
// definitions file. One start can be deferred until the message text has
// finished appearing.
//
// Slot s draws on layer 503 + s in the low band, else 2200 + s (s below 90)
// or 3000 + s. The system uses slots 90 (skip/auto mark), 91 (click-wait
// cursor) and 95 (flow-chart marker); the scenario the others. Slots outside
// 0 to 99 are ignored.
#pragma once

#include <cstdint>

#include "graphics/MOAnimeDef.h"
#include "graphics/MOTextureHandle.h"

class MOSysAnime {
 public:
  static constexpr int kSlotCount = 100;
  static constexpr int kDefinitionCount = 1071;
  static constexpr int kDeferredNameSize = 160;

  MOSysAnime();
  virtual ~MOSysAnime();
  MOSysAnime(const MOSysAnime&) = delete;
  MOSysAnime& operator=(const MOSysAnime&) = delete;

  // Appends a copy, in file order; false (and nothing kept) once the table
  // holds 1,071 definitions.
  bool AddDefinition(const MOAnimeDef* def);

  // Starts the first definition of that name (letter case aside) in a slot,
  // replacing what runs there, at (x, y) with the size width x height times
  // scale. Nothing happens for an unknown name; a definition with no frames
  // or whose sheet does not load leaves the slot stopped. The frame count
  // is held to 0..499 and the frames always end with -1; cells are held to
  // the sheet's size.
  void Start(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot, uint8_t lowBand,
             double scale);
  // Ends it at once: the sheet goes back and the slot's layer is freed
  // (unless the layer went with its group already, sheet and all, or another
  // user has taken its id).
  void Stop(int32_t slot);
  // Once a frame before the layer update: the deferred start, then each
  // active slot whose next step is due steps one frame (catching up one
  // step per frame) and shows it, or ends at its loop limit.
  void Update();

  // One deferred start (a second request replaces the first), made when the
  // message text (layer group 0) is no longer busy, at scale 1. A name longer
  // than 159 bytes does not fit: nothing is requested.
  void RequestDeferred(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot,
                       uint8_t lowBand);
  void ProcessDeferred();
  void CancelDeferred();
  bool IsDeferredPending() const { return deferred_.pending != 0; }

  // Inspection (tests, tools).
  bool IsActive(int32_t slot) const;
  int32_t GetLayerId(int32_t slot) const;
  int32_t GetFrameIndex(int32_t slot) const;
  int32_t GetLoopsDone(int32_t slot) const;
  MOTextureHandle GetTexture(int32_t slot) const;
  int32_t GetDefinitionCount() const { return definitionCount_; }

  // Tests: no definitions, every slot stopped (sheets not given back), no
  // deferred request.
  void ResetForTests();

 private:
  struct Slot {
    int32_t sheetX, sheetY, cellWidth, cellHeight;
    float x, y;
    int32_t width, height;  // before scaling
    double scale;
    MOTextureHandle texture;
    uint32_t pause, randomPause;
    int32_t frameInterval;
    uint32_t nextStepTime;
    uint8_t active;
    int32_t loopLimit;
    int32_t frameIndex;
    int32_t frameCount;
    int32_t frames[MOAnimeDef::kFrameSlots];
    int32_t loopsDone;
    int32_t layout;
    int32_t layerId;
  };
  struct Deferred {
    char name[kDeferredNameSize];
    float x, y;
    int32_t width, height, slot;
    uint8_t lowBand;
    uint8_t pending;
  };

  static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
  const MOAnimeDef* Find(const char* name) const;
  // The pause of a new cycle, with its random part.
  uint32_t Pause(const Slot& s) const;
  void CreateLayer(int32_t slot);
  void SetCell(int32_t slot);

  Slot slots_[kSlotCount];
  MOAnimeDef definitions_[kDefinitionCount];
  int32_t definitionCount_ = 0;
  Deferred deferred_;
};

extern MOSysAnime g_sysAnime;
