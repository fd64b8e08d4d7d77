/*
 * Runs the logo and ending screens on a simulated clock and measures how long each phase lasts.
 * Both screens move through numbered phases, and a phase ends when its time is up or, where the
 * tests press a key, through input. The tests therefore step in 10 ms frames, read the phase after
 * each one, and check the pictures on known layers between waits. The random seed, the clock and
 * the game record must be set before a screen is installed or run.
 */
#include "platform/Random.h"
#include "screens/MOStageEnding.h"
#include "screens/MOStageLogo.h"
#include "tests/screens/MenuTestSupport.h"

namespace {

using menutest::MenuTest;

class TimedScreenTest : public MenuTest {
 protected:
  // Milliseconds, in 10 ms frames, until the phase is no longer `phase`.
  template <class T>
  uint32_t TimeInPhase(T* s, int32_t phase, uint32_t limit = 40000) {
    // Counts only from the call, so time already spent in the phase is missing from the result. A
    // phase that has already passed gives 0, which fails the lower bounds below, and the limit
    // ends the loop if the phase never changes.
    uint32_t t = 0;
    while (s->GetPhase() == phase && t < limit) {
      Run(s, 1, 10);
      t += 10;
    }
    return t;
  }
};

TEST_F(TimedScreenTest, LogoWaitsItsTimesAndShowsTheDrawnVariant) {
  for (uint32_t seed : {1u, 7u, 12345u}) {
    // Draws the expected variant first, then seeds again so the screen gets the same number. This
    // holds only while the variant is the first draw after seeding; another draw in between would
    // break the match.
    plat::SeedRandom(seed);
    const int expected = plat::Random() % 3;
    plat::SeedRandom(seed);
    auto* logo = Install<MOStageLogo>(kStageLogo);
    Run(logo);
    EXPECT_EQ(LayerName(2301), "pLogo");
    Run(logo);  // phase 0: the variant and its voice
    ASSERT_EQ(logo->GetPhase(), 1);
    EXPECT_EQ(logo->GetVariant(), expected);
    // Nothing plays here, so each wait is its time alone.
    const uint32_t logoMs = TimeInPhase(logo, 1);
    EXPECT_GE(logoMs, 3000u);
    // The extra 20 ms allow for two frames of rounding, since a wait can only end on a frame.
    EXPECT_LE(logoMs, 3020u);
    EXPECT_GE(TimeInPhase(logo, 2), 250u);
    const char* warnings[] = {"pWarnA", "pWarnB", "pWarnC"};
    const char* notices[] = {"pAttentionA", "pAttentionB", "pAttentionC"};
    EXPECT_EQ(LayerName(2302), warnings[expected]);
    EXPECT_GE(TimeInPhase(logo, 3), 6000u);
    TimeInPhase(logo, 4);
    EXPECT_EQ(LayerName(2303), notices[expected]);
    const uint32_t noticeMs = TimeInPhase(logo, 5);
    EXPECT_GE(noticeMs, 12500u);
    EXPECT_LE(noticeMs, 12520u);
    ClearSwitch();
    for (int i = 0; i < 100 && logo->GetState() != MOStageLogo::kLeft; ++i) Run(logo, 1, 10);
    EXPECT_EQ(Target(), kStageTitle);
    EXPECT_EQ(From(), kStageLogo);
    EXPECT_EQ(logo->GetState(), MOStageLogo::kLeft);
  }
}

TEST_F(TimedScreenTest, HeldInputSkipsExactlyTheCurrentWait) {
  auto* logo = Install<MOStageLogo>(kStageLogo);
  Run(logo, 2);
  ASSERT_EQ(logo->GetPhase(), 1);
  Run(logo, 5);
  logo->OnInput(1);  // held until the screen takes it
  Run(logo);
  EXPECT_EQ(logo->GetPhase(), 2);
  EXPECT_FALSE(g_inputControl.IsKeyDown());
  // One frame of the new wait is spent here to show that the press did not skip it too. That is
  // why the rest is checked against 240 and not the full 250.
  Run(logo);
  EXPECT_EQ(logo->GetPhase(), 2);  // the next wait is whole again
  EXPECT_GE(TimeInPhase(logo, 2), 240u);
}

TEST_F(TimedScreenTest, WaitsHoldAcrossTheClockWrap) {
  // The 32-bit clock wraps about one second into the 3000 ms wait. Elapsed time taken as an
  // unsigned difference stays right across the wrap, while comparing with a wrapped end time would
  // finish the wait at once. The ending is tested the same way, about halfway through its 10000
  // ms.
  plat::SetClock(0xFFFFFFFFu - 1000u);
  auto* logo = Install<MOStageLogo>(kStageLogo);
  Run(logo, 2);
  ASSERT_EQ(logo->GetPhase(), 1);
  const uint32_t ms = TimeInPhase(logo, 1, 5000);
  EXPECT_GE(ms, 3000u);
  EXPECT_LE(ms, 3020u);

  plat::SetClock(0xFFFFFFFFu - 5000u);
  auto* ending = Install<MOStageEnding>(kStageEnding);
  Run(ending, 2);
  ASSERT_EQ(ending->GetPhase(), 1);
  const uint32_t first = TimeInPhase(ending, 1, 12000);
  EXPECT_GE(first, 10000u);
  EXPECT_LE(first, 10020u);
}

TEST_F(TimedScreenTest, EndingRollsElevenPagesThenTheClosingPicture) {
  Record().scenarioIndex = 1;
  Record().localFlags[10] = 2;
  auto* ending = Install<MOStageEnding>(kStageEnding);
  Run(ending);
  EXPECT_EQ(LayerName(2301), "bgb");
  EXPECT_EQ(Layer(2303).color[3], 186.0f);
  EXPECT_EQ(Layer(2303).alpha, 0.8f);
  Run(ending);
  ASSERT_EQ(ending->GetPhase(), 1);
  EXPECT_GE(TimeInPhase(ending, 1), 10000u);
  // Page n sits on layer 2304 + n and rolls in phase 2. A pause in phase 1 comes between pages but
  // not after the eleventh, which goes to phase 3. The closing picture then takes over layer 2304
  // from the first page.
  for (int page = 0; page < 11; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "p_endrollB_t%02d", page + 1);
    EXPECT_EQ(LayerName(2304 + page), name);
    EXPECT_GE(TimeInPhase(ending, 2), 15500u) << page;
    if (page < 10) {
      EXPECT_GE(TimeInPhase(ending, 1), 1200u) << page;
    }
  }
  EXPECT_GE(TimeInPhase(ending, 3), 3000u);
  EXPECT_EQ(LayerName(2304), "p_endB2");
  EXPECT_EQ(ending->GetPhase(), 4);
  Run(ending, 100);
  EXPECT_EQ(ending->GetPhase(), 4);  // stays until input
  ending->OnInput(13);
  ClearSwitch();
  Run(ending);
  EXPECT_EQ(Target(), kStageTitle);
  EXPECT_EQ(From(), kStageEnding);
}

TEST_F(TimedScreenTest, EndingNamesByScenarioAndFlag) {
  struct Case { uint32_t scenario; int32_t flag; const char* first; const char* closing; };
  const Case cases[] = {
      {0, 1, "p_endroll_t01", "p_end01"}, {0, 3, "p_endroll_t01", "p_end03"}, {2, 0, "p_endrollC_t01", "p_endC1"},
      {1, 7, "p_endrollB_t01", "p_endB1"},
      // Any other scenario keeps the names set last (scenario 2 before any roll).
      {5, 2, "p_endrollC_t01", "p_endC1"},
  };
  // Every row installs a new ending, so names do not carry over: scenario 5 expects the C names
  // although the row before it set the B names. Indexes 0 to 10 are the pages and 11 is the
  // closing picture.
  for (const Case& c : cases) {
    Record().scenarioIndex = c.scenario;
    Record().localFlags[10] = c.flag;
    auto* ending = Install<MOStageEnding>(kStageEnding);
    Run(ending, 2);
    EXPECT_STREQ(ending->GetName(0), c.first) << c.scenario << " " << c.flag;
    EXPECT_STREQ(ending->GetName(11), c.closing) << c.scenario << " " << c.flag;
  }
}

TEST_F(TimedScreenTest, AClickInTheFirstSecondsLeavesAndLaterInputIsIgnored) {
  auto* ending = Install<MOStageEnding>(kStageEnding);
  Run(ending, 5);
  ending->OnInput(1);
  // The key slot is emptied before the next frame and the screen still leaves, so the ending must
  // note the click inside OnInput instead of reading the slot later.
  g_inputControl.ClearKey();
  ClearSwitch();
  Run(ending);
  EXPECT_EQ(Target(), kStageTitle);
  EXPECT_EQ(ending->GetState(), MOStageEnding::kLeft);
  ending->OnInput(1);
  EXPECT_FALSE(g_inputControl.IsKeyDown());
  g_inputControl.ClearKey();
}

}  // namespace
