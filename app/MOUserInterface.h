// The clickable parts of every screen: sprite-sheet buttons (plain, toggle,
// radio), horizontal sliders with a knob and the backlog's vertical
// scrollbar. Each part is a layer cut from a sheet texture plus a hit
// rectangle of the input control.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/MOTextureHandle.h"

// One entry of the manager.
struct MOUIPart {
  static constexpr int kTextureNameSize = 260;
  static constexpr int kTextSize = 1000;

  int32_t kind = 0;        // 0 button, 1 slider track, 3 scrollbar track
  int32_t state = 0;       // 0 normal, 1 hover, 2 selected
  int32_t toggle = 0;      // -1 plain, 0 toggle off, 1 toggle on, -2 never hovered
  int32_t hitId = 0;
  int32_t radioGroup = 0;  // -1 none
  int32_t layer = 0;
  float x = 0, y = 0;      // canvas position (a scrollbar: top of its clickable run)
  int32_t width = 0, height = 0;
  char textureName[kTextureNameSize] = {};
  MOTextureHandle texture;
  float cells[3][2] = {};  // sheet positions of the normal, hover and selected looks
  uint8_t inUse = 0;
  uint8_t locked = 0;
  int32_t parameter = 0;
  int32_t linkedLayers[3] = {-1, -1, -1};  // knob; or thumb and the two end caps
  int32_t linkedEntry = -1;                // the knob's or thumb's entry
  int32_t steps = 0;
  uint8_t subPart = 0;     // 1 for knob, thumb and end caps
  int32_t trackLength = 0;
  char text[kTextSize] = {};
};

class MOUserInterface {
 public:
  static constexpr int kEntryCount = 800;
  static constexpr int32_t kGroup = 107;
  static constexpr int kKindButton = 0;
  static constexpr int kKindSlider = 1;
  static constexpr int kKindScrollBar = 3;

  MOUserInterface();
  virtual ~MOUserInterface() = default;

  // Clears all entries; count = 0.
  void Init();
  // The first free entry below count, or count (count grows by one); -1 when full.
  int32_t AllocEntry();

  void AddButton(int32_t id, float x, float y, int32_t width, int32_t height, float sheetX, float sheetY,
                 const char* textureName, int32_t toggle, int32_t group, int32_t parameter, const char* text,
                 uint8_t topBand, double scale, int32_t layerOffset);
  void AddSlider(int32_t id, float x, float y, int32_t width, int32_t height, float sheetX, float sheetY,
                 int32_t steps, const char* textureName, int32_t knobWidth, int32_t knobHeight, float knobSheetX,
                 float knobSheetY);
  void AddScrollBar(int32_t id, float x, float y, int32_t width, int32_t height, float sheetX, float sheetY,
                    int32_t steps, const char* textureName, int32_t trackLength, float trackOffset);

  // Per frame, with the hit test's result.
  void Update(int32_t hitId);
  // True when an entry with the id handled the click.
  bool OnClick(int32_t id);
  // State of the first entry with the id; -1 when there is none in use.
  int32_t GetState(int32_t id);
  bool IsEnabled(int32_t id);
  int32_t GetValue(int32_t id);
  void SetValue(int32_t id, int32_t value);
  void ScrollUp(int32_t id);
  void ScrollDown(int32_t id);
  // Every in-use entry is locked until it is removed and built again.
  void LockAll();
  void Remove(int32_t id);
  void RemoveAll();

  // The redraw of the backlog page while its scrollbar is dragged; the
  // message window registers it.
  using ScrollHook = std::function<void()>;
  void SetScrollHook(ScrollHook hook) { scrollHook_ = std::move(hook); }

  int32_t GetCount() const { return count_; }
  const MOUIPart& GetEntry(int32_t index) const { return entries_[index]; }
  // The first entry (not a sub-part) in use with the id, or -1.
  int32_t FindEntry(int32_t id) const;

 private:
  MOUIPart* Find(int32_t id);
  void ClearEntry(MOUIPart& part);
  // A slider's or scrollbar's track entry, its texture loaded and its layer
  // shown at (x, y); the entry's y is partY. The index, or -1 when full.
  int32_t AddTrack(int32_t kind, int32_t id, float x, float y, float partY, int32_t width, int32_t height,
                   float sheetX, float sheetY, int32_t steps, const char* textureName);
  // A knob, thumb or end cap entry on the track's texture; no layer yet. The
  // index, or -1 when full.
  int32_t AddSubPart(int32_t kind, float x, float y, int32_t width, int32_t height, MOTextureHandle texture);
  void UpdateLook(MOUIPart& part, int32_t hitId);
  void UpdateThumbLook(MOUIPart& part, int32_t hitId);
  void Resubmit(int32_t layerId, float sourceX, float sourceY);
  void ResubmitAt(int32_t layerId, float x, float y);

  int32_t count_ = 0;
  MOUIPart entries_[kEntryCount];
  ScrollHook scrollHook_;
};

extern MOUserInterface g_userInterface;
