// A stand-in screen for tests.
#include "support/MOStagePlaceholder.h"

#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayerGroup.h"

namespace {
constexpr int32_t kPictureLayer = 2301;
}  // namespace

MOStagePlaceholder::MOStagePlaceholder(int32_t id) : id_(id) {}

// Leaves the layer and subState_ as they are. The next Update sets the picture again under the
// same layer id.
void MOStagePlaceholder::Reset() {
  state_ = kEntering;
  updates_ = 0;
}

// The value is ignored: any call frees the picture and goes back to kEntering, so the next Update
// shows it again.
void MOStagePlaceholder::SetState(int32_t value) {
  g_layerControl.FreeLayer(kPictureLayer);
  state_ = kEntering;
}

void MOStagePlaceholder::SetSubState(int32_t value) {
  subState_ = value;
  SetState(0);
}

bool MOStagePlaceholder::Update() {
  ++updates_;
  if (state_ == kEntering) {
    // A plain picture in a shade of the id, so switches show.
    MOLayer picture;
    picture.id = kPictureLayer;
    picture.group = kGroupMenuPicture;
    picture.inUse = 1;
    picture.visible = 1;
    picture.alpha = 1.0f;
    picture.width = MOSysMain::kCanvasWidth;
    picture.height = MOSysMain::kCanvasHeight;
    picture.sourceWidth = MOSysMain::kCanvasWidth;
    picture.sourceHeight = MOSysMain::kCanvasHeight;
    // For ids from zero up each channel stays within 32 to 127. Id 3 gives 32 + 111 % 96 = 47,
    // then 32 + 159 % 96 = 95, then 32 + 213 % 96 = 53.
    picture.color[0] = static_cast<float>(32 + (id_ * 37) % 96);
    picture.color[1] = static_cast<float>(32 + (id_ * 53) % 96);
    picture.color[2] = static_cast<float>(32 + (id_ * 71) % 96);
    picture.color[3] = 255.0f;
    g_layerControl.SetLayer(&picture);
    state_ = kShown;
  }
  return false;
}

void MOStagePlaceholder::OnInput(int32_t code) {
  // The code goes through the key-repeat throttle like every screen's.
  g_inputControl.SetKey(code);
  g_inputControl.Update();
  const int32_t key = g_inputControl.GetKey();
  // Keys are dropped before the first Update and once a switch has begun, so one visit cannot ask
  // for two stage changes. The throttle has seen the code either way.
  if (state_ != kShown || key == 0) return;
  if (key == 'E' || key == 'F' || key == 'W') {
    g_inputControl.ClearKey();
    if (key == 'E') g_sysMain.SetWideFullScreen(false);
    if (key == 'F') g_sysMain.SetFullScreen(false);
    if (key == 'W') g_sysMain.SetWindowed(false);
  } else if (key == kInputLeft || key == kInputEnter) {
    g_inputControl.ClearKey();
    // Set before ChangeStage: a SetState made during that call puts kEntering back, and setting
    // kLeaving afterwards would overwrite it and keep the picture from returning.
    state_ = kLeaving;
    g_sysMain.ChangeStage(id_ == kStageLogo ? kStageTitle : id_ == kStageTitle ? kStagePlay : kStageTitle, id_,
                          false);
  } else if (key == kInputRight || key == kInputEsc) {
    g_inputControl.ClearKey();
    state_ = kLeaving;
    if (id_ == kStageLogo || id_ == kStageTitle)
      g_sysMain.ChangeStage(kStageQuit, id_, true);
    else
      g_sysMain.ChangeStage(kStageTitle, id_, false);
  }
}

