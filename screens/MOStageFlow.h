// The flow chart (stage 19): the scenario's branch points on a zoomable,
// draggable 2048 x 2048 chart; the points passed are buttons, the current
// one carries an animated marker, and deciding one loads the save slot of
// its number.
#pragma once

#include <cstdint>

#include "app/MOStage.h"

struct MOFlowNode {
  int32_t type = 0;  // 0 to 3
  int32_t nodeId = -1;
  int32_t x = 0, y = 0;
  int32_t unused[4] = {};
};

class MOStageFlow : public MOStage {
 public:
  static constexpr int kMaxNodes = 758;
  static constexpr int kMaxNonJumpable = 500;
  static constexpr int kNameSize = 260;
  enum : int32_t { kBuild = 0, kBuild1 = 1, kLeaving = 2, kJumpBox = 3, kResetBox = 4, kIdle = 5 };

  MOStageFlow() = default;

  void Reset() override { state_ = kBuild; }
  bool Update() override;
  void SetState(int32_t value) override { state_ = value; }
  void BuildScreen() override;
  void OnDisplayModeChanged() override;
  void PollInput() override;
  // The screen stores its own input codes, read back by the poll.
  void OnInput(int32_t code) override;

  void LoadNodes();
  void ClampScroll(float* x, float* y) const;
  void Zoom(double step, bool centre);
  void OnClick();
  bool Confirm(int32_t box, int32_t state);
  void ResetProgress();

  int32_t GetState() const { return state_; }
  int32_t GetFocus() const { return focus_; }
  double GetZoom() const { return zoom_; }
  int32_t GetNodeCount() const { return nodeCount_; }
  int32_t GetJumpTarget() const { return jumpTarget_; }
  void SetFocus(int32_t id) { focus_ = selection_ = id; }

 private:
  void ApplyChart(float x, float y);
  void BoxKeys();
  void DragStep();
  void Caption();
  void Leave();
  void Jump();
  void ZoomTo(double zoom, bool centre);

  int32_t state_ = kBuild;
  int32_t focus_ = -1;
  int32_t selection_ = -1;
  int32_t drag_ = 0;
  double zoom_ = 1.0;
  double previousZoom_ = 1.0;
  MOFlowNode nodes_[kMaxNodes];
  int32_t nodeCount_ = 0;
  char overlay_[kNameSize] = {};
  const char* captionShown_ = nullptr;  // the caption or help text drawn
  int32_t lastCursorX_ = -1, lastCursorY_ = -1;
  int32_t jumpTarget_ = -1;
  float scrollTargetX_ = 0, scrollTargetY_ = 0;
  int32_t nonJumpable_[kMaxNonJumpable] = {};
  int32_t nonJumpableCount_ = 0;
};
