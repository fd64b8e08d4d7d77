/*
 * Draws a chart larger than the window and lets the player pan it, zoom it and choose a point on
 * it. Update builds the screen once, then polls input in kIdle and in the two box states. A pan or
 * zoom goes first through ApplyChart, which clamps and places the chart layer, and then through
 * BuildScreen, which reads that layer's position back to place the buttons, so the order matters.
 * A choice in OnClick acts at once or waits behind a confirmation box, with state_ telling which
 * action the answer belongs to. A jump leaves its slot number pending and changes the stage.
 */
#include "screens/MOStageFlow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGlyphInfo.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextCode.h"
#include "platform/Window.h"
#include "scenario/MOSceSystem.h"
#include "screens/MOMenuScreen.h"
#include "screens/MOStageLoad.h"

namespace {

constexpr int32_t kLayerChart = 2301;
constexpr int32_t kLayerOverlay = 3099;
constexpr int32_t kGroupNodes = 123;
constexpr int32_t kCaptionSlot = 70;
// Added to a point number to get its button id and subtracted to get it back: point 101 is button
// 258, point 599 is button 756.
constexpr int32_t kNodeButtonBase = 157;
constexpr int32_t kFirstNode = 101, kLastNode = 599;
constexpr int32_t kAnimeSlot = 95;
constexpr int32_t kBoxReset = 9, kBoxJump = 10;
constexpr const char kAtlas[] = "pFlowChartButton";
constexpr float kTypeCellX[4] = {283, 316, 327, 426};
// "拡大・縮小は、カーソルの位置を基準にします。@nボタンでの拡大・縮小は画面の中心が基準になります。"
constexpr const char kHelpText[] =
    "\x8a\x67\x91\xe5\x81\x45\x8f\x6b\x8f\xac\x82\xcd\x81\x41\x83\x4a\x81\x5b\x83\x5c\x83\x8b\x82\xcc\x88\xca\x92\x75"
    "\x82\xf0\x8a\xee\x8f\x80\x82\xc9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x40\x6e\x83\x7b\x83\x5e\x83\x93\x82\xc5\x82\xcc"
    "\x8a\x67\x91\xe5\x81\x45\x8f\x6b\x8f\xac\x82\xcd\x89\xe6\x96\xca\x82\xcc\x92\x86\x90\x53\x82\xaa\x8a\xee\x8f\x80"
    "\x82\xc9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x81\x42";

// Node buttons: ids 258 to 757.
bool IsNodeButton(int32_t id) { return id >= 258 && id <= 757; }

MOSystemData& System() { return *g_sysMain.GetSystemData(); }

}  // namespace

void MOStageFlow::OnInput(int32_t code) {
  if (state_ != kLeaving) g_inputControl.SetKey(code);
}

void MOStageFlow::LoadNodes() {
  for (MOFlowNode& n : nodes_) n = MOFlowNode{};
  nodeCount_ = 0;
  const MOFlowPointEntry* points = g_sceSystem.GetFlowPoints();
  for (int i = 0; i < MOSceSystem::kMaxFlowPoints && nodeCount_ < kMaxNodes; ++i) {
    if (points[i].present != 1) continue;
    MOFlowNode& n = nodes_[nodeCount_++];
    n.type = points[i].type;
    n.nodeId = points[i].nodeId;
    n.x = points[i].x;
    n.y = points[i].y;
  }
}

// Keeps the chart's top left corner within the scroll range of the current zoom. At zoom 1.0 x
// runs from -1024 to 0 and y from -256 to 0; at 1.5 the lower ends are -2048 and -1280. ZoomTo
// holds the zoom at 1.0 or more, so the lower ends stay negative and the two pairs of tests cannot
// conflict.
void MOStageFlow::ClampScroll(float* x, float* y) const {
  const float minX = static_cast<float>(1024.0 - 2048.0 * zoom_);
  const float minY = static_cast<float>(1792.0 - 2048.0 * zoom_);
  if (*x < minX) *x = minX;
  if (*y < minY) *y = minY;
  if (*x > 0) *x = 0;
  if (*y > 0) *y = 0;
}

void MOStageFlow::ApplyChart(float x, float y) {
  ClampScroll(&x, &y);
  const uint32_t size = static_cast<uint32_t>(2048.0 * zoom_);
  momenu::ShowPicture(kLayerChart, momenu::kGroupMenu, "pFlowChart1", x, y, size, size, 0, 0);
  MOLayer* l = g_layerControl.GetLayer(kLayerChart);
  // The layer was given the zoomed size, so the source is set to the full 2048 square to have the
  // whole chart scaled into it.
  l->sourceWidth = l->sourceHeight = 2048;
  g_layerControl.SetLayer(l);
}

bool MOStageFlow::Update() {
  switch (state_) {
    case kBuild: case kBuild1: {
      // BuildScreen places its controls only in kBuild1 or kIdle, so the state has to change
      // before it is called.
      state_ = kBuild1;
      // Forces the first Caption call to draw, since no text pointer equals null.
      captionShown_ = nullptr;
      zoom_ = previousZoom_ = 1.0;
      LoadNodes();
      std::snprintf(overlay_, sizeof overlay_, "pFlowChart");
      ApplyChart(0, 0);
      momenu::ShowFullScreen(kLayerOverlay, overlay_);
      momenu::Curtain();
      BuildScreen();
      // The first BuildScreen left the current point's position here, or zeros if it has no
      // button. The chart is moved to bring that point to the window's middle: a marker at (1200,
      // 500) gives offsets 688 and 116 and lands on (512, 384). The clamp may stop it short near
      // an edge.
      if (scrollTargetX_ != 0 && scrollTargetY_ != 0) {
        const float sx = scrollTargetX_ >= 512 ? scrollTargetX_ - 512 : 0;
        const float sy = scrollTargetY_ >= 384 ? scrollTargetY_ - 384 : 0;
        const MOLayer* l = g_layerControl.GetLayer(kLayerChart);
        ApplyChart(l->x - sx, l->y - sy);
        // The buttons and the marker stand at window positions, so they are placed again after the
        // chart has moved.
        BuildScreen();
      }
      focus_ = -1;
      state_ = kIdle;
      return false;
    }
    case kIdle:
      PollInput();
      // The poll may have opened a box or left the screen, so the state is tested again before the
      // caption is drawn.
      if (state_ == kIdle) Caption();
      return false;
    case kJumpBox: case kResetBox:
      BoxKeys();
      return false;
    default:
      return false;
  }
}

void MOStageFlow::BuildScreen() {
  scrollTargetX_ = scrollTargetY_ = 0;
  nonJumpableCount_ = 0;
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  g_layerControl.FreeGroup(kGroupNodes);
  const MOLayer* chart = g_layerControl.GetLayer(kLayerChart);
  const float ox = std::trunc(chart->x), oy = std::trunc(chart->y);
  // In the box and leaving states the screen stays without controls, so a caller closing a box
  // must set kIdle before it rebuilds.
  if (state_ != kBuild1 && state_ != kIdle) return;
  struct Control { int32_t id; float x, y; int32_t w, h; float sx, sy; };
  const Control controls[] = {{0, 815, 611, 55, 31, 2, 200}, {2, 872, 611, 55, 31, 59, 200},
                              {1, 929, 611, 55, 31, 116, 200}, {3, 812, 654, 175, 31, 2, 101},
                              {4, 812, 697, 175, 31, 2, 2}};
  for (const Control& c : controls)
    g_userInterface.AddButton(c.id, c.x, c.y, c.w, c.h, c.sx, c.sy, kAtlas, -1, -1, -1, nullptr, 1, 1.0, 0);
  const MOSaveSlot* record = g_sysMain.GetGameRecord();
  // Going by point number gives each number at most one button; if two nodes share a number, the
  // first one loaded is used.
  for (int32_t id = kFirstNode; id <= kLastNode; ++id) {
    const MOFlowNode* node = nullptr;
    for (int i = 0; i < nodeCount_ && !node; ++i)
      if (nodes_[i].nodeId == id) node = &nodes_[i];
    if (!node || System().globalFlags[id] <= 0) continue;
    // A type outside the atlas has no cell to show.
    if (node->type < 0 || node->type > 3) continue;
    // Chart position to window position: a node at x 600, with zoom 1.5 and the chart at -406,
    // stands at 494.
    const float x = static_cast<float>(node->x * zoom_ + ox);
    const float y = static_cast<float>(node->y * zoom_ + oy);
    g_userInterface.AddButton(id + kNodeButtonBase, x, y, 9, 9, kTypeCellX[node->type], 3, kAtlas, -1, -1, -1,
                              nullptr, 1, zoom_, 0);
    // Points of type 3 are shown, but OnClick ignores them. The numbers 101 to 599 make at most
    // 499 entries, which fits the array.
    if (node->type == 3 && nonJumpableCount_ < kMaxNonJumpable) nonJumpable_[nonJumpableCount_++] = id + kNodeButtonBase;
    if (record->localFlags[90] == id) {
      g_sysAnime.Start(node->type == 1 ? "FlowAnimeSel" : "FlowAnime", x, y, 9, 9, kAnimeSlot, 0, zoom_);
      scrollTargetX_ = x;
      scrollTargetY_ = y;
    }
  }
}

void MOStageFlow::OnDisplayModeChanged() {
  BuildScreen();
  g_inputControl.ResetCursor();
  g_userInterface.Update(focus_);
}

// Changes the zoom around a fixed point, the window's middle or the cursor.
void MOStageFlow::ZoomTo(double zoom, bool centre) {
  previousZoom_ = zoom_;
  zoom_ = zoom < 1.0 ? 1.0 : zoom;
  int32_t px = 512, py = 384;
  if (!centre) MOInputControl::GetCursor(nullptr, &px, &py);
  const MOLayer* l = g_layerControl.GetLayer(kLayerChart);
  const double r = zoom_ / previousZoom_;
  // Solves for the corner that keeps the chart point under (px, py) in place. From zoom 1.0 to 1.5
  // around x 512, a chart at -100 moves to -150 - 256 = -406; the chart point there, 612 before
  // and 918 after scaling, is still at 512. The clamp can shift it near an edge.
  ApplyChart(static_cast<float>(l->x * r + px * (1 - r)), static_cast<float>(l->y * r + py * (1 - r)));
  BuildScreen();
  g_inputControl.ClearKey();
}

void MOStageFlow::Zoom(double step, bool centre) { ZoomTo(zoom_ + step, centre); }

// Callers take false as leave to act at once, which is the result whenever the confirmations
// option is not 1.
bool MOStageFlow::Confirm(int32_t box, int32_t state) {
  if (System().confirmations != 1) return false;
  return AskConfirm(box, state);
}

void MOStageFlow::ResetProgress() {
  // 101 to 109 are the player's auto-saves: only the chart's own slots go.
  for (int32_t n = 110; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
  g_sysSave.Save();
  for (int32_t n = kFirstNode; n <= kLastNode; ++n) System().globalFlags[n] = 0;
}

void MOStageFlow::Leave() {
  const int32_t previous = GetPreviousStage();
  g_sysMain.ChangeStage(previous, previous == kStageTitle ? kFromFlowOfTitle : kFromFlowOfPlay, false);
  state_ = kLeaving;
  focus_ = selection_ = -1;
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
}

void MOStageFlow::Jump() {
  // Only a slot the save file holds can be loaded.
  if (!MOStageLoad::SlotOnDisk(jumpTarget_)) {
    MOStageLoad::ReportNotLoadable();
    g_inputControl.ClearKey();
    return;
  }
  g_sysMain.SetPendingLoadSlot(jumpTarget_);
  Leave();
}

void MOStageFlow::OnClick() {
  if (!g_userInterface.OnClick(focus_)) return;
  g_userInterface.Update(-1);
  const int32_t id = focus_;
  if (IsNodeButton(id)) {
    // A point that cannot be jumped to drops the key and does nothing else.
    for (int i = 0; i < nonJumpableCount_; ++i)
      if (nonJumpable_[i] == id) {
        g_inputControl.ClearKey();
        return;
      }
    jumpTarget_ = id - kNodeButtonBase;
    if (!Confirm(kBoxJump, kJumpBox)) Jump();
    return;
  }
  switch (id) {
    case 4: Leave(); break;
    case 0: Zoom(0.5, true); g_inputControl.ResetCursor(); break;
    case 1: Zoom(-0.5, true); g_inputControl.ResetCursor(); break;
    case 3:
      if (!Confirm(kBoxReset, kResetBox)) ResetProgress();
      break;
    case 2:
      ZoomTo(1.0, true);
      g_inputControl.ResetCursor();
      break;
    case MOSystemMessageBox::kYes:
      g_systemMessageBox.Close();
      // The state tells which question was answered, so it is read before it goes back to kIdle.
      if (state_ == kJumpBox) {
        state_ = kIdle;
        Refresh();
        Jump();
      } else if (state_ == kResetBox) {
        state_ = kIdle;
        ResetProgress();
        Refresh();
      }
      break;
    case MOSystemMessageBox::kNo:
      g_systemMessageBox.Close();
      state_ = kIdle;
      Refresh();
      break;
    default:
      break;
  }
}

// Moves the chart by the cursor's travel since the last step. The first step of a drag only sets
// drag_, because PollInput has just stored the current cursor position; from then on PollInput
// leaves that position alone, so going from (500, 300) to (520, 310) moves the chart by 20 and 10.
void MOStageFlow::DragStep() {
  drag_ = 0;
  const int32_t key = g_inputControl.GetKey();
  if (key != 1 && key != kInputDrag) return;
  // A drag does not begin on a point or on the button that leaves the screen.
  if (IsNodeButton(focus_) || focus_ == 4) return;
  drag_ = 1;
  int32_t cx, cy;
  MOInputControl::GetCursor(nullptr, &cx, &cy);
  if (cx == lastCursorX_ && cy == lastCursorY_) return;
  const MOLayer* l = g_layerControl.GetLayer(kLayerChart);
  const float x = l->x + static_cast<float>(cx - lastCursorX_), y = l->y + static_cast<float>(cy - lastCursorY_);
  lastCursorX_ = cx;
  lastCursorY_ = cy;
  ApplyChart(x, y);
  BuildScreen();
}

void MOStageFlow::PollInput() {
  g_inputControl.Update();
  void* window = g_sysMain.GetWindow();
  if (g_inputControl.HasCursorMoved(window)) {
    // During a drag the focus is kept, so buttons passing under the cursor do not take it and stop
    // the drag.
    if (!drag_) {
      focus_ = selection_ = g_inputControl.HitTest(window);
      MOInputControl::GetCursor(nullptr, &lastCursorX_, &lastCursorY_);
    }
    g_userInterface.Update(focus_);
    DragStep();
    return;
  }
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case 1: case 13: {
      const bool ctrl = plat::IsKeyHeld(kInputCtrl), alt = plat::IsKeyHeld(18), space = plat::IsKeyHeld(kInputSpace);
      if (ctrl && space) Zoom(1.0, false);
      else if (alt && space) Zoom(-1.0, false);
      else if (!ctrl && !alt) OnClick();
      break;
    }
    case 2: case 27: Leave(); break;
    case 37: case 38: case 39: case 40: focus_ = selection_; break;
    case kInputWheelUp: Zoom(0.5, false); break;
    case kInputWheelDown: Zoom(-0.5, false); break;
    case 107: Zoom(0.1, false); break;
    case 109: Zoom(-0.1, false); break;
    default:
      if (!momenu::DisplayModeKey(key) && key != 0 && selection_ < 0)
        focus_ = selection_ = g_inputControl.HitTest(window);
      break;
  }
}

void MOStageFlow::BoxKeys() {
  g_inputControl.Update();
  void* window = g_sysMain.GetWindow();
  if (g_inputControl.HasCursorMoved(window)) {
    focus_ = selection_ = g_inputControl.HitTest(window);
    g_userInterface.Update(focus_);
    return;
  }
  const int32_t key = g_inputControl.GetKey();
  switch (key) {
    case 1: case 13: OnClick(); g_inputControl.ClearKey(); break;
    case 2: case 27:
      g_systemMessageBox.Close();
      state_ = kIdle;
      Refresh();
      g_inputControl.ClearKey();
      break;
    case 37: case 39:
      // With neither answer focused, the first press goes to Yes.
      focus_ = selection_ = focus_ == MOSystemMessageBox::kYes ? MOSystemMessageBox::kNo : MOSystemMessageBox::kYes;
      g_userInterface.Update(focus_);
      g_inputControl.ClearKey();
      break;
    default:
      if (!momenu::DisplayModeKey(key) && key != 0 && selection_ < 0)
        focus_ = selection_ = g_inputControl.HitTest(window);
      break;
  }
}

void MOStageFlow::Caption() {
  const char* text = kHelpText;
  if (IsNodeButton(focus_)) {
    const int32_t n = focus_ - kNodeButtonBase;
    text = n < MOSceSystem::kMaxFlowTexts ? g_sceSystem.GetFlowTexts()[n] : "";
  }
  // Drawn again only when another text is due.
  if (text == captionShown_) return;
  // Texts are compared by address, not by content. Storing the pointer before the empty test means
  // an empty caption clears the old one just once.
  captionShown_ = text;
  g_fontControl.ReleaseTextSlot(10);
  g_fontControl.ReleaseTextSlot(kCaptionSlot);
  g_layerControl.FreeGroup(kCaptionSlot);
  if (text[0] == '\0') return;
  // The work buffers are kept between calls, so the glyph vector is allocated only on the first
  // drawing.
  static uint16_t codes[kMaxTextCodes];
  static char glyphs[MOFontControl::kMaxGlyphBytes + 2];
  static std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  g_fontControl.ParseText(text, codes, glyphs, 0);
  MOTextStyle style;
  g_fontControl.MakeTextStyle(&style, 0xFFFFFFFF, 0xFF000000, 1, 40, 639, 740, 160, 0, 0, 12, 24, 0);
  g_fontControl.DrawText(&style, codes, kCaptionSlot, glyphs, infos.data(), 740, 3500, 12, 24, System().fontFace, 0,
                         0, 0, 0, 0, 0);
}
