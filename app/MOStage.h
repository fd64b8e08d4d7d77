// The abstract screen. The stage manager owns one per screen id, drives the
// current one every frame, tells screens when they are left (SetState) and
// entered (SetPreviousStage), and the window procedure hands them input.
#pragma once

#include <cstdint>

// Index of a screen in the stage manager's table.
enum MOStageId : int32_t {
  kStageLogo = 0,
  kStageTitle = 1,
  kStageArt = 3,       // gallery: pictures and movies
  kStageMemory = 4,    // scene replay list
  kStageMusic = 5,
  kStagePlay = 6,      // in-game
  kStageSave = 7,
  kStageLoad = 10,
  kStageConfig = 13,
  kStageSound = 16,    // sound volumes
  kStageFlow = 19,
  kStageCard = 23,     // card select, requested by the scenario
  kStageEnding = 24,
  kStageQuit = 25,     // never a screen
  kStageCount = 26,
};

// The screen being left, or a variant telling where that screen had itself
// been opened from. The switch rewrites the variants (see RewriteFromCode).
enum MOStageFromCode : int32_t {
  kFromSaveOfPlay = 8,
  kFromSaveOfCard = 9,
  kFromLoadOfPlay = 11,
  kFromLoadOfCard = 12,
  kFromConfig = 13,
  kFromConfigToSoundOfPlay = 14,
  kFromConfigToSoundOfTitle = 15,
  kFromSound = 16,
  kFromSoundToConfigOfPlay = 17,
  kFromSoundToConfigOfTitle = 18,
  kFromFlowOfPlay = 20,
  kFromFlowOfTitle = 21,
};

// The code a from-code is handed on as to the entered screen.
int32_t MOStageFromCodeRewrite(int32_t from);

// Input passed to a screen: 1 left click, 2 right click, 3 to 254 virtual-key
// codes, 275 wheel up, 276 wheel down (or a zero step), 277 drag.
enum MOInputCode : int32_t {
  kInputNone = 0,
  kInputLeft = 1,
  kInputRight = 2,
  kInputEnter = 13,
  kInputShift = 16,
  kInputCtrl = 17,
  kInputEsc = 27,
  kInputSpace = 32,
  kInputPageUp = 33,
  kInputPageDown = 34,
  kInputLeftArrow = 37,
  kInputUp = 38,
  kInputRightArrow = 39,
  kInputDown = 40,
  kInputWheelUp = 275,
  kInputWheelDown = 276,
  kInputDrag = 277,
};

// The in-game screen's sub-state.
enum MOPlaySubState : int32_t {
  kSubStart = 0,
  kSubRebuild = 1,
  kSubRunning = 2,
  kSubResumeMenu = 3,
  kSubLeaving = 5,
  kSubResumeLoad = 7,
  kSubBacklogList = 13,
  kSubBacklogListLoop = 14,
  kSubBacklogPage = 16,
  kSubExitBox = 17,
  kSubTitleBox = 18,
};

class MOStage {
 public:
  MOStage();
  virtual ~MOStage();

  virtual void Reset() = 0;
  virtual void Reserved2() {}
  // Default: the frame counter. True asks for another pass in this frame.
  virtual bool Update();
  virtual int32_t GetMode() { return -1; }
  virtual int32_t GetSubState() { return -1; }
  virtual void SetSubState(int32_t value) {}
  virtual void SetState(int32_t value) {}
  virtual void Reserved8(int32_t value) {}
  virtual void Reserved9() {}
  virtual void Reserved10(int32_t value) {}
  virtual void Reserved11(int32_t value) {}
  virtual void Reserved12(int32_t a, int32_t b) {}
  virtual void SetPreviousStage(int32_t code) { previousStage_ = code; }
  virtual void BuildScreen() {}
  virtual void OnDisplayModeChanged() {}
  virtual void PollInput() {}
  virtual void OnMouseMove() {}
  virtual void OnInput(int32_t code) {}
  virtual void OnRelease() {}

  // Frees the yes/no box's layers, rebuilds the screen, resets the cursor.
  void Refresh();
  // Stores state as the screen's confirmation state, then opens yes/no box
  // `box` when confirmations are on (true). False: no box, the caller acts.
  bool AskConfirm(int32_t box, int32_t state);

  int32_t GetPreviousStage() const { return previousStage_; }
  int8_t GetFrameTicks() const { return frameTicks_; }

 protected:
  // Where AskConfirm keeps the state: the state change by default.
  virtual void StoreConfirmState(int32_t state) { SetState(state); }

  int8_t frameTicks_ = 0;
  uint32_t now_ = 0;
  uint32_t lastTick_ = 0;
  int32_t previousStage_ = 0;
};
