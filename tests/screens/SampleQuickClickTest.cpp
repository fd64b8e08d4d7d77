// Quick clicks on the sample game, headless on the driven clock: a press
// whose release comes before the same frame (a tap, a remote desktop's click,
// xdotool) acts once, on the logo, on a message and on a choice, and two of
// them act twice.
#include "app/MOInputControl.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOSaveSlot.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "screens/MOStageLogo.h"
#include "screens/SamplePlay.h"

namespace {

class SampleQuickClick : public SamplePlay {
 protected:
  void TearDown() override {
    if (MOGetWindow()) {
      g_sysMain.StopBgmAndAmbient();
      MOShutDown();
    }
    SamplePlay::TearDown();
  }
  // Down and up of the left button at (x, y), both before one loop pass.
  static void QuickClick(PlayHarness& h, int frame, int x, int y) {
    h.At(frame, [x, y] {
      plat::headless::InjectMouseMove(x, y, 0);
      plat::headless::InjectButtonDown(1, x, y);
      plat::headless::InjectButtonUp(1, x, y);
    });
  }
  static MOStage* Play() { return g_sysMain.GetStage(kStagePlay); }
  static bool TextWaits() {
    return On(kStagePlay) && Play()->GetMode() == 1 && !g_layerControl.IsGroupAnimating(kGroupMessageText);
  }
};

TEST_F(SampleQuickClick, OnTheLogoEachSkipsOneWait) {
  PlayHarness h(16, 100000, false);
  g_sysMain.SetBasePath(dir.path().c_str());
  MOSetHeadlessFrameTime(16);
  int code = -1;
  ASSERT_TRUE(MOStartUp(nullptr, nullptr, "", 1, &code)) << code;
  h.UseWindow(MOGetWindow());
  const auto* logo = static_cast<MOStageLogo*>(g_sysMain.GetStage(kStageLogo));
  ASSERT_TRUE(RunTo(h, 100, [&] { return logo->GetPhase() == 1; }));
  // The logo's 3 s go at the click, then its 250 ms fade: the warning.
  QuickClick(h, h.FrameNumber(), 500, 400);
  ASSERT_TRUE(RunTo(h, 30, [&] { return logo->GetPhase() == 3; }));
  // A second one, within the key repeat's 400 ms of the first: the warning's
  // 6 s and the fade after it go; the notice stays for its 12.5 s.
  QuickClick(h, h.FrameNumber() + 2, 500, 400);
  Settle(h, 40);
  EXPECT_EQ(logo->GetPhase(), 5);
  EXPECT_TRUE(On(kStageLogo));
}

TEST_F(SampleQuickClick, OnAMessageAndAChoiceEachActsOnce) {
  PlayHarness h(16, 100000, false);
  Start(h);
  // A new game, past the opening movie, to the first line shown in full.
  ASSERT_TRUE(ClickTo(h, 221, 69, 1500, [] { return On(kStagePlay) && Play()->GetMode() == 1; }));
  ASSERT_TRUE(RunTo(h, 300, TextWaits));
  const std::string first = g_sysMessage.GetCurrentMessage();
  QuickClick(h, h.FrameNumber(), 500, 300);
  ASSERT_TRUE(RunTo(h, 300, TextWaits));
  const std::string second = g_sysMessage.GetCurrentMessage();
  EXPECT_NE(second, first);
  Settle(h, 20);
  EXPECT_EQ(g_sysMessage.GetCurrentMessage(), second) << "one click, one line";

  // Two: the next line, then its fade-in cut short; the line after waits.
  QuickClick(h, h.FrameNumber(), 500, 300);
  QuickClick(h, h.FrameNumber() + 3, 500, 300);
  ASSERT_TRUE(RunTo(h, 4, [&] { return g_sysMessage.GetCurrentMessage() != second; }));
  const std::string third = g_sysMessage.GetCurrentMessage();
  EXPECT_TRUE(RunTo(h, 4, TextWaits)) << "the second click completed the line";
  Settle(h, 60);
  EXPECT_EQ(g_sysMessage.GetCurrentMessage(), third);

  // On to the first choice; a quick click on its first case takes it.
  ASSERT_TRUE(ClickTo(h, 500, 300, 3000, [] {
    return On(kStagePlay) && (Play()->GetMode() == 5 || Play()->GetMode() == 6);
  }));
  Settle(h, 30);
  const MOHitRect& firstCase = g_inputControl.GetHitRect(MOSysSelect::kFirstButtonId);
  ASSERT_EQ(firstCase.enabled, 1);
  QuickClick(h, h.FrameNumber(), firstCase.x + firstCase.width / 2, firstCase.y + firstCase.height / 2);
  ASSERT_TRUE(RunTo(h, 600, TextWaits));
  EXPECT_EQ(g_sysSave.GetGameData()->localFlags[11], 1);
  const std::string branch = g_sysMessage.GetCurrentMessage();
  Settle(h, 60);
  EXPECT_EQ(g_sysMessage.GetCurrentMessage(), branch) << "the choice's click went no further";
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
