// The scene replay list (stage 4): eight thumbnails a page of the defined
// scenes, filtered by category, with the unlocked and total counts and the
// title of the scene under the cursor; an unlocked scene starts its replay
// on the in-game screen.
#pragma once

#include <cstdint>
#include <memory>

#include "screens/MOMenuPages.h"

struct MOGlyphInfo;

class MOStageMemory : public MOMenuPages {
 public:
  enum : int32_t {
    kStateEntered = 0,
    kStateSetUp = 1,
    kStateLeaving = 3,
    kStateList = 4,
  };
  static constexpr int32_t kSlots = 8;
  static constexpr int32_t kSlotFirst = 13;
  static constexpr int32_t kFilterFirst = 21;
  static constexpr int32_t kBack = 28;
  static constexpr int32_t kMaxTabs = 13;
  // Scene numbers run from 1; the unlock marks hold 200 entries.
  static constexpr int32_t kLastScene = 199;
  static constexpr int32_t kTitleSlot = 70;
  static constexpr int32_t kHoverLayer = 5245;
  static constexpr int32_t kHoverGroup = 116;

  MOStageMemory();
  ~MOStageMemory() override;

  bool Update() override;
  void BuildScreen() override;
  void OnInput(int32_t code) override;

  static bool IsSceneUnlocked(int32_t n);
  // The scene is defined and passes the filter.
  bool IsListed(int32_t n) const;
  // Defined scenes 1..199, and those of them unlocked.
  static int32_t SceneTotal();
  static int32_t SceneUnlockedCount();

  int32_t GetShownScene(int32_t s) const { return shownScenes_[s]; }

 private:
  void SetUp();
  void DrawCounters();
  void ShowHoverFrame();
  void ShowSceneTitle(int32_t n);
  void ActivateItem(int32_t id) override;
  void StartReplay(int32_t n);
  int32_t MoveSelection(int32_t s, int32_t key) const override;

  char pictureName_[260] = {};
  int32_t shownScenes_[100] = {};
  // The scene whose title is drawn: none while no slot has the focus, and
  // unknown before the first frame of the list.
  static constexpr int32_t kNoTitle = -1, kTitleUnknown = INT32_MIN;
  int32_t titleScene_ = kTitleUnknown;
  std::unique_ptr<MOGlyphInfo[]> glyphInfos_;
};
