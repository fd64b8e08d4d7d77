// The stage manager: the curtain switch, the from-code rewriting, guarded
// calls on empty slots, the card-select target, refused loads, the wait
// deadline across the clock's wrap, loads whose story leaves at once, the thumbnail rule and the screen table.
#include "app/MOStageCard.h"
#include "game/MOStageFactory.h"
#include "support/MOStagePlaceholder.h"
#include "tests/app/StageTestSupport.h"

namespace stagetest {
namespace {

TEST_F(StageTest, InitBuildsTheScreenTableAndResetsEveryScreen) {
  for (int32_t id = 0; id < kStageCount + 2; ++id) {
    MOStage* s = g_sysMain.GetStage(id);
    EXPECT_EQ(s != nullptr, MOStageIdHasScreen(id)) << id;
    if (id == 23) {
      EXPECT_NE(dynamic_cast<MOStageCard*>(s), nullptr);
    }
  }
  EXPECT_EQ(g_sysMain.GetStage(-1), nullptr);
  EXPECT_EQ(g_sysMain.GetStageNo(), 0);
  EXPECT_EQ(g_sysMain.GetScreenWidth(), 1024);
  EXPECT_EQ(g_sysMain.GetScreenHeight(), 768);
  EXPECT_EQ(std::string(g_sysMain.GetBasePath()), dir.path() + "/");
  EXPECT_EQ(std::string(g_sysMain.GetDiscLabel()), "MORVELIN");
  EXPECT_EQ(std::string(g_sysMain.GetVoicePackName()), "morvelin_wave.pck");
  EXPECT_EQ(std::string(g_sysMain.GetTitle()).rfind("morvelin ", 0), 0u);
}

TEST_F(StageTest, CurtainSwitchEntersTheNewScreenInTheSwitchFrame) {
  RecStage* logo = Install(0);
  RecStage* title = Install(1);
  g_sysMain.ChangeStage(1, 0, false);
  const MOLayer& curtain = *g_layerControl.GetLayer(kLayerCurtain);
  EXPECT_TRUE(curtain.inUse);
  EXPECT_NE(curtain.flags, 0u);
  EXPECT_EQ(curtain.group, kGroupMenuPicture);
  int frames = FramesUntil([] { return g_sysMain.GetStageNo() == 1; });
  // 200 ms of 16 ms frames under the curtain, the old screen updating in each.
  EXPECT_GE(frames, 12);
  EXPECT_LE(frames, 16);
  EXPECT_EQ(logo->updates, frames);
  EXPECT_EQ(title->updates, 1);  // the frame repeated for the new screen
  EXPECT_EQ(logo->states, std::vector<int32_t>{0});
  EXPECT_EQ(title->GetPreviousStage(), 0);
  EXPECT_FALSE(g_layerControl.GetLayer(kLayerCurtain)->inUse);
}

TEST_F(StageTest, ASecondRequestReplacesThePendingOne) {
  Install(0);
  RecStage* title = Install(1);
  RecStage* art = Install(3);
  g_sysMain.ChangeStage(1, 0, false);
  FramesUntil([] { return false; }, 5);
  g_sysMain.ChangeStage(3, 0, false);
  FramesUntil([] { return g_sysMain.GetStageNo() != 0; });
  EXPECT_EQ(g_sysMain.GetStageNo(), 3);
  EXPECT_EQ(title->entries, 0);
  EXPECT_EQ(art->entries, 1);
}

TEST_F(StageTest, FromCodesAreRewrittenForTheEnteredScreen) {
  struct Case {
    int32_t from, told;
  };
  const Case cases[] = {{0, 0},   {1, 1},  {6, 6},  {7, 7},   {8, 6},   {9, 23},  {10, 10},
                        {11, 6},  {12, 23}, {13, 6}, {14, 6},  {15, 1},  {16, 6},  {17, 6},
                        {18, 1},  {19, 19}, {20, 20}, {21, 21}, {23, 23}, {24, 24}};
  RecStage* art = Install(3);
  for (const Case& c : cases) {
    g_sysMain.SetStageNo(c.from < kStageCount && g_sysMain.GetStage(c.from) ? c.from : 0);
    g_sysMain.ChangeStage(3, c.from, true);
    EXPECT_EQ(g_sysMain.GetStageNo(), 3) << c.from;
    EXPECT_EQ(art->GetPreviousStage(), c.told) << "from " << c.from;
    EXPECT_EQ(MOStageFromCodeRewrite(c.from), c.told) << c.from;
  }
}

TEST_F(StageTest, LeavingTellsTheOldScreenItsStateValue) {
  struct Case {
    int32_t from, to, state;  // state -1: the in-game screen's sub-state
    int32_t value;
  };
  const Case cases[] = {{0, 1, 0, 0},   {1, 6, 0, 0},   {3, 1, 0, 1},   {4, 1, 0, 1},  {5, 1, 0, 1},
                        {7, 6, 0, 0},   {10, 1, 0, 0},  {13, 6, 0, 0},  {16, 6, 0, 1}, {19, 1, 0, 1},
                        {24, 1, 0, 0},  {6, 1, -1, 0},  {6, 7, -1, 3}};
  for (const Case& c : cases) {
    RecStage* left = Install(c.from == 8 || c.from == 9 ? 7 : c.from);
    Install(c.to);
    g_sysMain.SetStageNo(c.from);
    g_sysMain.ChangeStage(c.to, c.from, true);
    const std::vector<int32_t>& got = c.state < 0 ? left->subStates : left->states;
    EXPECT_EQ(got, std::vector<int32_t>{c.value}) << c.from << " to " << c.to;
  }
}

TEST_F(StageTest, QuittingInsideAFrameTouchesNoEmptySlot) {
  RecStage* play = Install(6);
  g_sysMain.SetStageNo(6);
  play->mode = 13;
  play->onUpdate = [] {
    g_sysMain.ChangeStage(kStageQuit, 6, true);
    return true;  // asks for another pass: the quit slot must not get it
  };
  EXPECT_FALSE(g_sysMain.RunFrame());
  EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
  EXPECT_EQ(play->updates, 1);
  EXPECT_EQ(play->subStates, std::vector<int32_t>{3});
  EXPECT_FALSE(g_sysMain.RunFrame());
}

TEST_F(StageTest, EmptySlotsAreNeverCalled) {
  // Every id without a screen, as current stage and as switch target.
  for (int32_t id : {2, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 25}) {
    g_sysMain.SetStageNo(id);
    EXPECT_FALSE(g_sysMain.RunFrame()) << id;
    g_sysMain.SetStageNo(0);
    g_sysMain.ChangeStage(id, 0, true);
    EXPECT_EQ(g_sysMain.GetStageNo(), id);
  }
}

TEST_F(StageTest, CardSelectHandsBackToTheGame) {
  RecStage* play = Install(6);
  g_sysMain.SetStageNo(6);
  g_sysMain.ChangeStage(kStageCard, 6, false);
  FramesUntil([] { return g_sysMain.GetStageNo() == kStageCard; });
  ASSERT_EQ(g_sysMain.GetStageNo(), kStageCard);
  FramesUntil([] { return g_sysMain.GetStageNo() == kStagePlay; });
  ASSERT_EQ(g_sysMain.GetStageNo(), kStagePlay);
  // Left for the card select (3), then resumed by it (3).
  EXPECT_EQ(play->subStates, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(play->GetPreviousStage(), kStageCard);
  auto* card = dynamic_cast<MOStageCard*>(g_sysMain.GetStage(kStageCard));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetState(), 2);  // left for a screen other than save
  // Entered again through the save screen (code 9 becomes 23) it goes back too.
  g_sysMain.SetStageNo(7);
  g_sysMain.ChangeStage(kStageCard, 9, true);
  EXPECT_EQ(card->GetPreviousStage(), kStageCard);
  FramesUntil([] { return g_sysMain.GetStageNo() == kStagePlay; });
  EXPECT_EQ(g_sysMain.GetStageNo(), kStagePlay);
}

TEST_F(StageTest, ARefusedLoadStaysOnTheRequestingScreen) {
  for (int32_t screen : {kStageLoad, kStageFlow}) {
    RecStage* requester = Install(screen);
    RecStage* play = Install(6);
    RecStage* title = Install(1);
    requester->SetPreviousStage(1);
    g_sysMain.SetStageNo(screen);
    g_sysMain.SetPendingLoadSlot(42);  // an empty slot: the load is refused
    g_sysMain.ChangeStage(1, screen, true);
    EXPECT_EQ(g_sysMain.GetStageNo(), screen);
    EXPECT_EQ(g_sysMain.GetPendingLoadSlot(), -1);
    EXPECT_TRUE(play->subStates.empty()) << "no resume with an unrelated record";
    EXPECT_EQ(play->entries + title->entries, 0);
    EXPECT_EQ(requester->GetPreviousStage(), 1);  // still returns where it came from
    EXPECT_EQ(requester->states.size(), 1u);      // rebuilt from its entry state
  }
}

// A restore whose resumed story asks for another screen at once, as the
// interpreter does (the switch request, then the in-game screen leaving).
class LeavingRestore : public MOGameHost {
 public:
  bool LoadSlot(int32_t n) override {
    if (target < 0) return true;
    g_sysMain.ChangeStage(target, 6, false);
    g_sysMain.GetStage(6)->SetSubState(5);
    return true;
  }
  int32_t target = -1;
};

TEST_F(StageTest, AfterALoadTheResumedStorysOwnSwitchWins) {
  LeavingRestore restore;
  MOAppHost::Register(&restore);
  struct Case {
    int32_t screen, from, target, subState;
  };
  for (const Case& c : {Case{kStageLoad, 10, kStageEnding, 3}, Case{kStageLoad, 11, kStageMemory, 3},
                        Case{kStageLoad, 12, kStageCard, 3}, Case{kStageLoad, 10, kStageTitle, 0},
                        Case{kStageFlow, 20, kStageEnding, 3}}) {
    RecStage* requester = Install(c.screen);
    RecStage* play = Install(6);
    RecStage* entered = c.target == kStageCard ? nullptr : Install(c.target);
    g_sysMain.SetStageNo(c.screen);
    restore.target = c.target;
    g_sysMain.SetPendingLoadSlot(3);
    g_sysMain.ChangeStage(6, c.from, false);
    FramesUntil([&] { return g_sysMain.GetStageNo() != c.screen; });
    EXPECT_EQ(g_sysMain.GetStageNo(), c.target) << c.target;
    // Left as from the in-game screen: it resumes later (or starts afresh).
    EXPECT_EQ(play->subStates[1], c.subState) << c.target;
    EXPECT_EQ(requester->states.size(), 1u);
    if (c.target == kStageCard) {
      // Entered after a load, the card select hands back to the game resuming it.
      EXPECT_EQ(play->subStates.back(), kSubResumeLoad);
      FramesUntil([] { return g_sysMain.GetStageNo() == kStagePlay; });
      EXPECT_EQ(g_sysMain.GetStageNo(), kStagePlay);
    } else {
      EXPECT_EQ(play->subStates.size(), 2u);
      EXPECT_EQ(entered->GetPreviousStage(), 6);
      // The request was carried out with this switch: no curtain, no second switch.
      FramesUntil([] { return false; }, 20);
      EXPECT_EQ(g_sysMain.GetStageNo(), c.target);
      const MOLayer* curtain = g_layerControl.GetLayer(kLayerCurtain);
      EXPECT_TRUE(!curtain || !curtain->inUse);
    }

    // A load whose story waits resumes the game as usual.
    restore.target = -1;
    g_sysMain.SetStageNo(c.screen);
    g_sysMain.SetPendingLoadSlot(3);
    g_sysMain.ChangeStage(1, c.from, true);
    EXPECT_EQ(g_sysMain.GetStageNo(), kStagePlay);
    EXPECT_EQ(play->subStates.back(), kSubResumeLoad);
  }
  MOAppHost::Register(&g_gameHost);
}

TEST_F(StageTest, WithoutAPendingSlotTheLoadScreenLeavesAsAsked) {
  Install(kStageLoad);
  RecStage* title = Install(1);
  g_sysMain.SetStageNo(kStageLoad);
  g_sysMain.ChangeStage(1, kStageLoad, true);
  EXPECT_EQ(g_sysMain.GetStageNo(), 1);
  EXPECT_EQ(title->GetPreviousStage(), kStageLoad);
}

TEST_F(StageTest, WaitDeadlineHoldsAcrossTheClockWrap) {
  struct Case {
    uint32_t start, wait, later;
    bool before;
  };
  const Case cases[] = {
      {0xFFFFFF00u, 0x200, 0x1FF, true},  // the deadline lies past the wrap
      {0xFFFFFF00u, 0x200, 0x200, true},  // at the deadline
      {0xFFFFFF00u, 0x200, 0x201, false},
      {1000, 0, 0, true},
      {1000, 0, 1, false},
      {0x7FFFFFF0u, 0x20, 0x10, true},
  };
  for (const Case& c : cases) {
    plat::SetClock(c.start);
    g_sysMain.SetWaitDeadline(c.wait);
    plat::AdvanceClock(c.later);
    EXPECT_EQ(g_sysMain.IsBeforeDeadline(), c.before) << std::hex << c.start << " + " << c.wait << " at +" << c.later;
  }
}

TEST_F(StageTest, TheParkedThumbnailSurvivesOnlyBetweenSaveAndLoad) {
  for (int32_t id : {6, 7, 10}) Install(id);
  g_sysMain.SetStageNo(6);
  FramesUntil([] { return false; }, 1);  // a picture to capture
  g_sysMain.ChangeStage(7, 6, true);
  EXPECT_TRUE(g_sysMain.GetThumbnailTexture());  // captured when the save screen opens
  dir.Write("cg/pSaveThumbChange.png", "x");     // as a display-mode change parks it
  g_sysMain.ChangeStage(10, 8, true);
  g_sysMain.ChangeStage(7, 11, true);
  EXPECT_TRUE(dir.Exists("cg/pSaveThumbChange.png"));
  EXPECT_TRUE(g_sysMain.GetThumbnailTexture());
  g_sysMain.ChangeStage(6, 7, true);
  EXPECT_FALSE(dir.Exists("cg/pSaveThumbChange.png"));
  EXPECT_FALSE(g_sysMain.GetThumbnailTexture());
}

TEST_F(StageTest, DefaultFrameCounterCountsWholeTicksAndCapsAtSix) {
  struct Counter : MOStage {
    void Reset() override {}
  } s;
  plat::SetClock(100000);
  EXPECT_TRUE(s.Update());  // 100000 ms since the last tick (0): capped
  EXPECT_EQ(s.GetFrameTicks(), 6);
  struct Step {
    uint32_t advance;
    int ticks;
    bool passes;
  };
  // 100 ms gives 6, not 12; the part of a tick left over carries on.
  const Step steps[] = {{100, 6, true}, {7, 0, false}, {1, 1, true}, {12, 1, true}, {4, 1, true}, {48, 6, true}};
  for (const Step& st : steps) {
    const uint32_t before = plat::TimeMs();
    plat::AdvanceClock(st.advance);
    EXPECT_EQ(s.Update(), st.passes) << st.advance;
    if (st.passes) {
      EXPECT_EQ(s.GetFrameTicks(), st.ticks) << st.advance;
      EXPECT_EQ(g_graSystem.GetFrameTicks(), static_cast<float>(st.ticks));
    } else {
      EXPECT_EQ(plat::TimeMs(), before + st.advance + 1);  // slept 1 ms
    }
  }
  EXPECT_EQ(s.GetMode(), -1);
  EXPECT_EQ(s.GetSubState(), -1);
}

}  // namespace
}  // namespace stagetest
