// The gallery (stage 3): one thumbnail per CG group or per movie, twelve to
// a page, filtered by category; a full-screen viewer steps through the
// unlocked CGs and an unlocked movie plays looped until a key.
#pragma once

#include <cstdint>

#include "screens/MOMenuPages.h"

class MOStageArt : public MOMenuPages {
 public:
  enum : int32_t {
    kStateEntered = 0,
    kStateSetUp = 1,
    kStateLeaving = 3,
    kStateOpenViewer = 4,
    kStateViewer = 5,
    kStateStartMovie = 6,
    kStateMovie = 7,
    kStateList = 10,
  };
  static constexpr int32_t kSlots = 12;
  static constexpr int32_t kSlotFirst = 12;
  static constexpr int32_t kFilterFirst = 32;
  static constexpr int32_t kModeCg = 39;
  static constexpr int32_t kModeMovie = 40;
  static constexpr int32_t kBack = 41;
  static constexpr int32_t kMaxTabs = 12;
  static constexpr int32_t kMovieMarks = 200;
  static constexpr int32_t kViewerLayer = 5298;
  static constexpr int32_t kViewerGroup = 114;
  static constexpr int32_t kCounterLayer = 2701;
  static constexpr int32_t kCounterGroup = 115;
  static constexpr int32_t kHoverLayer = 5258;
  static constexpr int32_t kHoverGroup = 116;
  static constexpr int32_t kThumbGroup = 122;

  MOStageArt();
  ~MOStageArt() override;

  bool Update() override;
  void BuildScreen() override;
  void OnInput(int32_t code) override;

  // CG i begins a group: i is 0, or CG i-1 has a name whose first four bytes
  // differ from CG i's (case ignored).
  bool IsGroupStart(int32_t i) const;
  // Unlock marks: non-zero is unlocked; movies from 200 on are locked.
  static bool IsCgUnlocked(int32_t i);
  static bool IsMovieUnlocked(int32_t i);
  // Unlocked CGs x 100 / all CGs; 0 with no CGs.
  static int32_t CompletionPercent();

  int32_t GetArtMode() const { return mode_; }
  int32_t GetViewerIndex() const { return viewerIndex_; }
  int32_t GetSlotMovie(int32_t s) const { return slotMovie_[s]; }
  bool IsSlotUsed(int32_t s) const { return slotUsed_[s] != 0; }
  const char* GetSlotAtlas(int32_t s) const { return atlas_[s].name; }
  int32_t GetSlotCell(int32_t s) const { return atlas_[s].index; }

 private:
  struct Atlas {
    char name[260];
    int32_t index;
  };

  void SetUp();
  void BuildCgButtons();
  void BuildMovieButtons();
  void AddCommonButtons();
  void ActivateItem(int32_t id) override;
  bool PassesCg(int32_t i) const;
  bool PassesMovie(int32_t i) const;
  bool IsListed(int32_t i, bool count);
  void NextCg();
  void PrevCg();
  void NextMovie();
  void PrevMovie();
  void ShowCg();
  void StartMovie();
  void ShowHoverFrame();
  void CloseViewer();
  void CloseMovie();
  void DrawCounterDigit(int32_t digit, float x, float y);
  void DrawGroupCounter(int32_t unlocked, int32_t total, float x, float y);
  void DrawCompletion();
  int32_t MoveSelection(int32_t s, int32_t key) const override;

  int32_t viewerIndex_ = -1;
  int32_t shownItem_ = 0;
  int32_t mode_ = 0;
  int32_t counterDigit_ = 0;
  char pictureName_[260] = {};
  int32_t groupOrdinal_ = 0;
  Atlas atlas_[20] = {};
  int32_t slotUsed_[kSlots] = {};
  int32_t slotMovie_[kSlots] = {};
};
